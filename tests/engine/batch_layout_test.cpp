// Output layout and run policies of batch runs through the driver: keeping
// the folder tree, name templates, conflict policies, file dates, the record
// of every row and the dry run.

#include <gtest/gtest.h>

#include <filesystem>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/conflict_policy.h"
#include "engine/convert_driver.h"
#include "engine/dry_run.h"
#include "engine/engine_fixtures.h"
#include "engine/file_finder.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/run_report.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// Fixture for batch runs. Each test gets a temporary folder with empty in and out folders, PNG
// output sent to out, and one job unless the test sets more. The log, progress and row report are
// members, so tests inspect them after Run.
class BatchLayout : public ::testing::Test {
 protected:
  BatchLayout() {
    // Startup defaults come first, so the settings below replace them rather than being replaced
    // by them.
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    m_vars.OutputFormat = 2;  // PNG
    m_vars.OutputSameAsInput = false;
    m_vars.OutputFolder = m_dir.File("out");
    m_vars.Jobs = 1;
    fs::create_directories(m_dir.File("in"));
    fs::create_directories(m_dir.File("out"));
  }

  // Writes a gradient under in, creating any folders the relative path names, and returns the full
  // path; the format follows the extension. A failed save is only an expectation failure, so the
  // test carries on.
  std::string WriteBmp(const std::string& relative, int width = 6, int height = 4) {
    const std::string path = m_dir.File("in/" + relative);
    fs::create_directories(fs::path(path).parent_path());
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, width, height);
    TImgIO io(&bitmap);
    EXPECT_TRUE(io.SaveImageFile(path));
    return path;
  }
  // Adds the files under in by searching the folder, unlike AddFile;
  // FilesAddedOnTheirOwnGoStraightIntoTheOutputFolder shows how rows added one by one differ.
  void SearchInputs() {
    FileFinder finder;
    m_list.SearchFolder(m_dir.File("in"), finder);
  }
  // The third member is false, the slot the driver test names keepSourceImage; passing the report
  // makes the driver record the rows in m_report.
  ConvertStats Run() { return ConvertFiles(m_list, m_vars, {m_source, m_dest, false}, m_log, m_progress, &m_report); }
  std::string Out(const std::string& relative) const { return m_dir.File("out/" + relative); }
  // Every file below the output folder, relative to it.
  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.File("out")))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), m_dir.File("out")).string());
    // Sorting removes directory order from the result. Byte order puts a/b/img.png before
    // a/img.png, and img(1).png before img.png, because '(' sorts before '.'.
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
  InputList m_list;
  TImgView m_source;
  TImageVect m_dest;
  test::RecordingLog m_log;
  test::RecordingProgress m_progress;
  RunReport m_report;
};

// Runs the tree tests with one job and with three, so rows converted side by side must reach the
// same names.
class KeepTree : public BatchLayout, public ::testing::WithParamInterface<int> {};

// Twenty files of one name in twenty folders is what users meet; three show it.
TEST_P(KeepTree, RecreatesTheFoldersBelowTheOutputFolder) {
  m_vars.Jobs = GetParam();
  WriteBmp("img.bmp");
  WriteBmp("a/img.bmp");
  WriteBmp("a/b/img.bmp");
  SearchInputs();
  m_vars.KeepFolderTree = true;
  EXPECT_EQ(Run().converted, 3);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"a/b/img.png", "a/img.png", "img.png"}));
}

TEST_P(KeepTree, WithoutItTheNamesAreNumbered) {
  m_vars.Jobs = GetParam();
  WriteBmp("img.bmp");
  WriteBmp("a/img.bmp");
  WriteBmp("a/b/img.bmp");
  SearchInputs();
  // Without the tree all three map to out/img.png: one keeps the plain name and the others get (1)
  // and (2).
  EXPECT_EQ(Run().converted, 3);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"img(1).png", "img(2).png", "img.png"}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, KeepTree, ::testing::Values(1, 3));

// A file added alone has no searched root to be relative to, so keeping the tree adds no
// subfolders, although it lies two folders deep.
TEST_F(BatchLayout, FilesAddedOnTheirOwnGoStraightIntoTheOutputFolder) {
  m_list.AddFile(WriteBmp("a/b/solo.bmp"));
  m_vars.KeepFolderTree = true;
  EXPECT_EQ(Run().converted, 1);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"solo.png"}));
}

class Templates : public BatchLayout, public ::testing::WithParamInterface<int> {};

// Names that need the image (its output size) still collide and number
// as the list order gives, also with rows converted at once.
TEST_P(Templates, FillNumbersSizesAndFolders) {
  // At 50 percent, 8x4 becomes 4x2 and 10x6 becomes 5x3; {folder} gives x or y, so both x files
  // want x_4x2.png.
  m_vars.Jobs = GetParam();
  WriteBmp("x/a.bmp", 8, 4);
  WriteBmp("x/b.bmp", 8, 4);
  WriteBmp("y/c.bmp", 10, 6);
  SearchInputs();
  m_vars.ResizeEnabled = true;
  m_vars.ResizeInPixels = false;
  m_vars.ResizeInPercentage = true;
  m_vars.ResizePercentage = 50;
  m_vars.OutputNameTemplate = "{folder}_{w}x{h}";
  EXPECT_EQ(Run().converted, 3);
  // The folder search lists in directory order; whichever x file is first
  // gets the plain name.
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"x_4x2(1).png", "x_4x2.png", "y_5x3.png"}));
  // Out is emptied before the second template, so names from the first run cannot force numbering.
  m_vars.OutputNameTemplate = "{n:3}-{name}.{ext}";
  fs::remove_all(m_dir.File("out"));
  fs::create_directories(m_dir.File("out"));
  EXPECT_EQ(Run().converted, 3);
  std::vector<std::string> expected;
  // The names follow list order: with three rows, {n:3} pads 1 to 3 as 001 to 003, matching "00"
  // plus the one-based index.
  for (int i = 0; i < m_list.Count(); ++i)
    expected.push_back("00" + std::to_string(i + 1) + "-" + m_list.Row(i).fileName + ".png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OutputFiles(), expected);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Templates, ::testing::Values(1, 3));

// One row of the conflict table: the policy name, the existing output's date against the source's,
// and what the run must do.
struct ConflictCase {
  const char* policy;
  bool outputIsNewer;  // than the source
  bool replaced;       // the existing output was replaced
  const char* extra;   // a new file written beside it, or ""
  // Whether the stats count the row as skipped and the report gives it kSkipped rather than
  // kConverted.
  bool skipped;
};

class Conflicts : public BatchLayout, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(Conflicts, PolicyDecidesWhatHappensToAnExistingOutput) {
  const ConflictCase& c = GetParam();
  const std::string input = WriteBmp("s.bmp");
  m_list.AddFile(input);
  const std::string existing = Out("s.png");
  test::WriteFileBytes(existing, "old");
  const auto sourceTime = fs::last_write_time(input);
  // An hour on either side of the source's date decides the newer policy, which replaces only an
  // output older than its source.
  fs::last_write_time(existing, c.outputIsNewer ? sourceTime + std::chrono::hours(1)
                                                : sourceTime - std::chrono::hours(1));
  // Each case's name must parse, since the result is dereferenced; the next check makes sure the
  // stored policy reads back unchanged.
  SetConflictPolicy(m_vars, *ParseConflictPolicy(c.policy));
  EXPECT_EQ(ConflictPolicyOf(m_vars), *ParseConflictPolicy(c.policy));
  const ConvertStats stats = Run();
  EXPECT_EQ(stats.skipped, c.skipped ? 1 : 0);
  EXPECT_EQ(test::ReadFileBytes(existing) != "old", c.replaced);
  std::vector<std::string> expected{"s.png"};
  if (*c.extra) expected.insert(expected.begin(), c.extra);
  EXPECT_EQ(OutputFiles(), expected);
  ASSERT_EQ(m_report.Rows().size(), 1u);
  EXPECT_EQ(m_report.Rows()[0].status, c.skipped ? RowStatus::kSkipped : RowStatus::kConverted);
}

// Number writes s(1).png beside the old file, overwrite replaces it, skip leaves it at either
// date, and newer replaces only an older output.
INSTANTIATE_TEST_SUITE_P(Policies, Conflicts,
                         ::testing::Values(ConflictCase{"number", true, false, "s(1).png", false},
                                           ConflictCase{"overwrite", true, true, "", false},
                                           ConflictCase{"skip", false, false, "", true},
                                           ConflictCase{"skip", true, false, "", true},
                                           ConflictCase{"newer", false, true, "", false},
                                           ConflictCase{"newer", true, false, "", true}));

TEST_F(BatchLayout, KeepDatesGivesTheOutputTheSourceTime) {
  const std::string input = WriteBmp("dated.bmp");
  const auto past = fs::last_write_time(input) - std::chrono::hours(24 * 400);
  fs::last_write_time(input, past);
  m_list.AddFile(input);
  m_vars.KeepFileDates = true;
  EXPECT_EQ(Run().converted, 1);
  EXPECT_EQ(fs::last_write_time(Out("dated.png")), past);
  m_vars.KeepFileDates = false;
  // With dates no longer kept, overwriting makes the second run write dated.png again rather than
  // a numbered copy, so its date is the time of that write.
  m_vars.OverwriteFile = true;
  EXPECT_EQ(Run().converted, 1);
  EXPECT_GT(fs::last_write_time(Out("dated.png")), past);
}

// Cancels the run once the first row has finished.
class CancelAfterFirst final : public IRunProgress {
 public:
  void Start(int) override {}
  // The first position report sets the flag for good; from then on CancelRequested answers true.
  void SetPosition(int) override { m_done = true; }
  void Finish() override {}
  bool CancelRequested() const override { return m_done; }

 private:
  bool m_done = false;
};

// The rows cover three outcomes: a converted file, a file that starts like a bitmap but cannot be
// read, and one skipped because skip.png exists.
TEST_F(BatchLayout, RecordsEveryRowWithItsStatus) {
  const std::string good = WriteBmp("good.bmp", 7, 5);
  const std::string bad = m_dir.File("in/bad.bmp");
  test::WriteFileBytes(bad, "BM not really");
  const std::string skipped = WriteBmp("skip.bmp");
  test::WriteFileBytes(Out("skip.png"), "there");
  m_list.AddFiles({good, bad, skipped});
  m_vars.SkipIfOutputExists = true;
  Run();
  const std::vector<RowRecord>& rows = m_report.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].source, good);
  EXPECT_EQ(rows[0].status, RowStatus::kConverted);
  EXPECT_EQ(rows[0].output, Out("good.png"));
  EXPECT_EQ(rows[0].bytesIn, fs::file_size(good));
  EXPECT_EQ(rows[0].bytesOut, fs::file_size(Out("good.png")));
  EXPECT_EQ(rows[1].status, RowStatus::kFailed);
  EXPECT_FALSE(rows[1].reason.empty());
  EXPECT_EQ(rows[2].status, RowStatus::kSkipped);
  EXPECT_EQ(rows[2].reason, Out("skip.png") + " exists");

  // A second run with its own report and a cancelling progress; with skipping off, the third row
  // would otherwise convert. Unreached rows are still recorded, as kCancelled.
  RunReport cancelled;
  CancelAfterFirst progress;
  m_vars.SkipIfOutputExists = false;
  ConvertFiles(m_list, m_vars, {m_source, m_dest, false}, m_log, progress, &cancelled);
  ASSERT_EQ(cancelled.Rows().size(), 3u);
  EXPECT_EQ(cancelled.Rows()[1].status, RowStatus::kCancelled);
  EXPECT_EQ(cancelled.Rows()[2].status, RowStatus::kCancelled);
}

// Both x.bmp files map to x.png, which a file already holds, so the plan numbers them x(1).png and
// x(2).png in list order. Planning writes nothing.
TEST_F(BatchLayout, DryRunTellsCollisionsAndWritesNothing) {
  WriteBmp("p/x.bmp");
  WriteBmp("q/x.bmp");
  SearchInputs();
  test::WriteFileBytes(Out("x.png"), "existing");
  m_vars.OutputFolder = Out("");
  const std::vector<DryRunRow> rows = PlanDryRun(m_list, m_vars);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].output, Out("x(1).png"));
  EXPECT_EQ(rows[0].note, Out("x.png") + " is taken by a file, numbered");
  EXPECT_EQ(rows[1].output, Out("x(2).png"));
  EXPECT_EQ(rows[1].note, Out("x.png") + " is taken by a file, numbered");
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"x.png"}));

  // With overwriting, both rows target x.png: the first replaces the existing file, the second the
  // first row's planned output.
  m_vars.OverwriteFile = true;
  const std::vector<DryRunRow> overwriting = PlanDryRun(m_list, m_vars);
  EXPECT_EQ(overwriting[0].note, "replaces the existing file");
  EXPECT_EQ(overwriting[1].note, "replaces the output of " + m_list.Row(0).FullPath());

  SetConflictPolicy(m_vars, ConflictPolicy::kSkip);
  const std::vector<DryRunRow> skipping = PlanDryRun(m_list, m_vars);
  EXPECT_EQ(skipping[0].action, DryRunRow::Action::kSkip);
  EXPECT_EQ(skipping[1].action, DryRunRow::Action::kSkip);
  EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"x.png"}));
}

// One row of the loss table: source depth, EXIF and ICC presence, target format and colour index,
// and the exact losses. metadataMode and profile have defaults, so earlier rows omit them.
struct LossCase {
  int samplesPerPixel;
  int bitsPerSample;
  bool exif;
  int outputFormat;
  int colourIndex;  // BMPColorIndex or GIFColorIndex
  std::vector<std::string> losses;
  int metadataMode = 0;
  bool profile = false;
};

class OutputLossTable : public ::testing::TestWithParam<LossCase> {};

TEST_P(OutputLossTable, NamesWhatTheFormatLoses) {
  const LossCase& c = GetParam();
  TImgIOParams params;
  params.SamplesPerPixel = c.samplesPerPixel;
  params.BitsPerSample = c.bitsPerSample;
  if (c.exif) params.ExifData = {'E', 'x', 'i', 'f', 0, 0};
  if (c.profile) params.IccProfile = {1, 2, 3, 4};
  TGlobalVars vars;
  vars.OutputFormat = c.outputFormat;
  vars.MetadataMode = c.metadataMode;
  // Both indexes get the case's value, so one field serves the BMP and the GIF rows.
  vars.BMPColorIndex = vars.GIFColorIndex = c.colourIndex;
  EXPECT_EQ(OutputLosses(params, vars), c.losses);
}

// Each list is compared whole, so the wording and order of the losses count; an empty list expects
// no loss.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputLossTable,
    ::testing::Values(LossCase{4, 8, false, 1, 0, {"alpha flattened"}},                 // RGBA to JPEG
                      LossCase{4, 8, false, 2, 0, {}},                                  // RGBA to PNG
                      LossCase{3, 8, false, 4, 0, {"colours reduced to 256 colours"}},  // RGB to GIF
                      LossCase{1, 8, false, 4, 0, {}},                                  // grey to GIF
                      LossCase{3, 8, false, 0, 4, {"colours reduced to black and white"}},
                      LossCase{3, 16, false, 2, 0, {"colours reduced to 8 bits per channel"}},
                      // Metadata: what the format cannot hold of what the setting keeps.
                      LossCase{3, 8, true, 2, 0, {}},                           // PNG holds EXIF
                      LossCase{3, 8, true, 7, 0, {}, 0, true},                  // so does WebP, and profiles
                      LossCase{3, 8, true, 9, 0, {}, 0, true},                  // and JPEG XL
                      LossCase{3, 8, false, 2, 0, {}, 0, true},                 // profile to PNG
                      LossCase{3, 8, false, 0, 0, {"metadata dropped (ICC profile)"}, 0, true},  // to BMP
                      LossCase{3, 8, false, 0, 0, {}, 1, true}));                    // stripped by choice

}  // namespace
}  // namespace rasterra
