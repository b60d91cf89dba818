/*
 * Tests ConvertFiles, the batch driver, and WriteOutputFile. Each fixture test writes source
 * images into a temporary folder, adds them to an InputList and runs the driver with a recording
 * log and progress. It then checks the log lines and details, the counts in ConvertStats, and the
 * bytes or parameters of the written files. The cases cover failed reads, effects and writes, name
 * escaping in the log, state carried from one row to the next, parallel runs sharing one output
 * folder, and replacement of existing files.
 */
#include "engine/convert_driver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_naming.h"
#include "engine/output_writer.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

class ConvertDriver : public ::testing::Test {
 protected:
  // Tests that set no output folder get results beside the source, as the photo(1).bmp of
  // LogsEveryStepOfAWrittenFile shows.
  ConvertDriver() {
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    m_vars.OutputFormat = 0;  // BMP
  }

  // Copies a corpus file into the temporary folder, replacing an earlier copy with the same name.
  std::string CopyIn(const std::string& corpusPath, const std::string& name) {
    std::string target = m_dir.File(name);
    fs::copy_file(test::CorpusFile(corpusPath), target, fs::copy_options::overwrite_existing);
    return target;
  }
  /// Saves `bitmap` in the folder, in the format `name`'s extension selects.
  std::string WriteImage(const std::string& name, TImgBitmap& bitmap) {
    TImgIO io(&bitmap);
    std::string path = m_dir.File(name);
    EXPECT_TRUE(io.SaveImageFile(path));
    return path;
  }
  std::string WriteBmp(const std::string& name, int width, int height) {
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, width, height);
    return WriteImage(name, bitmap);
  }
  // Only the log lines are cleared before a run; details pile up, so tests that check details run
  // the driver once. The third member of the image parameters is not given here.
  ConvertStats Run() {
    m_log.lines.clear();
    return ConvertFiles(m_list, m_vars, {m_source, m_dest}, m_log, m_progress);
  }
  // Returns up to count lines starting at first, cut short at the end of the log; first itself
  // must lie within the log.
  std::vector<std::string> Lines(std::size_t first, std::size_t count) const {
    return {m_log.lines.begin() + static_cast<std::ptrdiff_t>(first),
            m_log.lines.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, m_log.lines.size()))};
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
  InputList m_list;
  TImgView m_source;
  TImageVect m_dest;
  test::RecordingLog m_log;
  test::RecordingProgress m_progress;
};

TEST_F(ConvertDriver, LogsEveryStepOfAWrittenFile) {
  std::string input = WriteBmp("photo.bmp", 5, 3);
  m_vars.OutputFormat = 0;
  m_vars.BMPColorIndex = 0;
  m_list.AddFile(input);
  ConvertStats stats = Run();
  EXPECT_EQ(stats.converted, 1);
  // The source photo.bmp already holds the plain name in that folder, so the BMP output is
  // numbered photo(1).bmp.
  std::string output = m_dir.File("photo(1).bmp");
  EXPECT_TRUE(fs::exists(output));
  EXPECT_EQ(m_log.lines, (std::vector<std::string>{"Reading " + input + " ...",
                                                   "Converting to 24 bit  ...",
                                                   "Writing " + output + " ...",
                                                   "File written sucessfully ...",
                                                   "FileType: Windows Bitmap (BMP) ver.3 ...",
                                                   "Dimensions: 5 x 3 pixels ...",
                                                   "DPI: 300 ...",
                                                   "Color: 16 Million colors ...",
                                                   "BitsPerSample: 8 ...",
                                                   "SamplesPerPixel: 3 ...",
                                                   "ColorMapCount: 0 ...",
                                                   ""}));
  // Start receives 0 for this one-row list and 1 for the two-row list of
  // UnsupportedAndVanishedFiles; a position is reported for the written row.
  EXPECT_EQ(m_progress.calls, (std::vector<std::string>{"start 0", "pos 0", "finish"}));
}

// A file name with line breaks cannot forge log lines: every line and
// detail of its run shows them escaped.
TEST_F(ConvertDriver, ControlCharactersInNamesAreEscapedInTheLog) {
  const std::string good = WriteBmp("x.bmp\nFile written sucessfully ...\nq.bmp", 3, 2);
  const std::string vanished = WriteBmp("y\x1b[2J.bmp", 3, 2);
  m_list.AddFile(good);
  m_list.AddFile(vanished);
  fs::remove(vanished);  // its read fails, so its name reaches an error detail
  Run();
  ASSERT_GE(m_log.lines.size(), 3u);
  // The line breaks appear as backslash-n, so the name stays on one log line and cannot add a
  // second success line.
  EXPECT_EQ(m_log.lines[0], "Reading " + m_dir.File("x.bmp\\nFile written sucessfully ...\\nq.bmp") + " ...");
  EXPECT_EQ(m_log.lines[2], "Writing " + m_dir.File("x.bmp\\nFile written sucessfully ...\\nq(1).bmp") + " ...");
  EXPECT_EQ(std::count(m_log.lines.begin(), m_log.lines.end(), "File written sucessfully ..."), 1);
  for (const std::string& line : m_log.lines) EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
  ASSERT_FALSE(m_log.details.empty());
  for (const std::string& detail : m_log.details) {
    EXPECT_EQ(detail.find_first_of("\n\x1b"), std::string::npos) << detail;
    EXPECT_NE(detail.find("y\\x1b[2J.bmp"), std::string::npos) << detail;
  }
}

TEST_F(ConvertDriver, UnsupportedAndVanishedFiles) {
  std::string avi = m_dir.File("clip.avi");
  // The AVI row logs its read, a read error and the unsupported-type line; in these expectations
  // each logged row ends with an empty line.
  test::WriteFileBytes(avi, "RIFF....AVI ");
  std::string gone = WriteBmp("gone.bmp", 2, 2);
  m_list.AddFile(avi);
  m_list.AddFile(gone);
  fs::remove(gone);
  ConvertStats stats = Run();
  EXPECT_EQ(stats.converted, 0);
  EXPECT_EQ(stats.failed, 2);
  EXPECT_EQ(m_log.lines, (std::vector<std::string>{"Reading " + avi + " ...", "Error reading clip.avi ...",
                                                   ".AVI files are not supported ...", ""}));
  // The vanished file makes no log line, but its reason goes with the details.
  EXPECT_EQ(m_log.details, (std::vector<std::string>{gone + ": cannot be read: No such file or directory"}));
  // No position is reported here, since neither row reaches a write.
  EXPECT_EQ(m_progress.calls, (std::vector<std::string>{"start 1", "finish"}));
}

// What one file's write leaves in the parameters never reaches the next
// file: an opaque image after a transparent one is written as it is alone.
TEST_F(ConvertDriver, EarlierFilesLeaveNothingInTheNextOutput) {
  TImgBitmap clear;
  test::MakeGradient(clear, 6, 6);
  // Zeroing the alpha of one pixel gives clear.png transparency to carry into its GIF write.
  clear.AlphaChannel().ScanLine(0)[0] = 0;
  const std::string clearPath = WriteImage("clear.png", clear);
  const std::string opaque = WriteBmp("opaque.bmp", 7, 5);
  m_vars.OutputFormat = 4;  // GIF
  m_vars.Jobs = 1;
  m_vars.OutputSameAsInput = false;
  // Converts the given inputs into a fresh folder and returns the bytes of its opaque.gif. Equal
  // bytes alone and after clear.png show that nothing of the transparent write reached the next
  // row.
  auto opaqueOutputAfter = [&](const std::vector<std::string>& inputs, const std::string& folder) {
    m_vars.OutputFolder = m_dir.File(folder);
    fs::create_directory(m_vars.OutputFolder);
    m_list.RemoveAll();
    m_list.AddFiles(inputs);
    EXPECT_EQ(Run().converted, static_cast<int>(inputs.size()));
    return test::ReadFileBytes(m_dir.File(folder + "/opaque.gif"));
  };
  const std::string alone = opaqueOutputAfter({opaque}, "alone");
  EXPECT_FALSE(alone.empty());
  EXPECT_TRUE(opaqueOutputAfter({clearPath, opaque}, "after") == alone);
}

TEST_F(ConvertDriver, FailedReadWritesNothingAndTheRunGoesOn) {
  std::string bad = m_dir.File("bad.bmp");
  // The bad row comes first, so the good row after it shows the run continuing past a failed read.
  test::WriteFileBytes(bad, "BM this is not a bitmap at all");
  std::string good = WriteBmp("good.bmp", 4, 4);
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("out");
  fs::create_directory(m_vars.OutputFolder);
  m_list.AddFile(bad);
  m_list.AddFile(good);
  ConvertStats stats = Run();
  EXPECT_EQ(stats.converted, 1);
  EXPECT_EQ(stats.failed, 1);
  EXPECT_EQ(Lines(0, 3), (std::vector<std::string>{"Reading " + bad + " ...", "Error reading bad.bmp ...", ""}));
  EXPECT_FALSE(fs::exists(m_dir.File("out/bad.bmp")));
  EXPECT_TRUE(fs::exists(m_dir.File("out/good.bmp")));
  ASSERT_EQ(m_log.details.size(), 1u);
  EXPECT_NE(m_log.details[0].find("bad.bmp"), std::string::npos);
}

TEST_F(ConvertDriver, ErrorInAnEffectIsLoggedForThatRowOnly) {
  std::string first = WriteBmp("a.bmp", 4, 4);
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("out");
  fs::create_directory(m_vars.OutputFolder);
  m_vars.ResizeEnabled = true;
  m_vars.ResizeInPixels = true;
  // 2^30 by 2^30 is 2^60 pixels, so the resize step fails and the row ends before anything is
  // written.
  m_vars.NewWidth = 1 << 30;  // a raster no memory holds
  m_vars.NewHeight = 1 << 30;
  m_list.AddFile(first);
  ConvertStats stats = Run();
  EXPECT_EQ(stats.failed, 1);
  ASSERT_GE(m_log.lines.size(), 3u);
  // rfind at position 0 only tests that the line begins with this prefix; the error text after it
  // varies.
  EXPECT_EQ(m_log.lines[1].rfind("Error converting a.bmp: ", 0), 0u) << m_log.lines[1];
  EXPECT_EQ(m_log.lines.back(), "");
  EXPECT_FALSE(fs::exists(m_dir.File("out/a.bmp")));
}

TEST_F(ConvertDriver, EarlierOutputsDoNotChangeTheDepthOfLaterOnes) {
  std::string input = WriteBmp("src.bmp", 6, 6);
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("out");
  fs::create_directory(m_vars.OutputFolder);
  m_list.AddFile(input);
  m_vars.BMPColorIndex = 3;  // 16 colours
  Run();
  m_vars.BMPColorIndex = 1;  // "65536": the image keeps its colours, written as 24 bits
  Run();
  TImgIO io;
  // The first run already wrote out/src.bmp, so the second run's output is numbered src(1).bmp;
  // that is the file checked for 24 bits.
  ASSERT_TRUE(io.LoadFileParams(m_dir.File("out/src(1).bmp")));
  EXPECT_EQ(io.Params.BitsPerSample * io.Params.SamplesPerPixel, 24);
  EXPECT_NE(std::find(m_log.lines.begin(), m_log.lines.end(), "Converting to 65536 colors ..."), m_log.lines.end());
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a preview the driver moves each image into the destination and
// reads the next file while the current one is converted; nothing of that
// may show in the log or in the files, whatever the rows hold.
TEST_F(ConvertDriver, MovingAndReadingAheadWriteTheSameBytesAndLog) {
  // Six rows: three convertible bitmaps and three failures (a junk bitmap, an AVI and a removed
  // file), so reading ahead meets failures between good rows.
  std::vector<std::string> inputs = {WriteBmp("first.bmp", 37, 21), m_dir.File("bad.bmp"), m_dir.File("clip.avi"),
                                     WriteBmp("gone.bmp", 3, 3), WriteBmp("second.bmp", 20, 9),
                                     WriteBmp("third.bmp", 11, 40)};
  test::WriteFileBytes(inputs[1], "BM this is not a bitmap at all");
  test::WriteFileBytes(inputs[2], "RIFF....AVI ");
  for (const std::string& input : inputs) m_list.AddFile(input);
  fs::remove(inputs[3]);
  m_vars.OutputSameAsInput = false;
  m_vars.ResizeEnabled = true;
  m_vars.ResizeInPercentage = true;
  m_vars.ResizeInPixels = false;
  m_vars.ResizePercentage = 50;

  // Runs the list into folder and returns the log with that folder's path replaced by OUT, so logs
  // written to two folders compare line by line. The flag fills the keepSourceImage slot of the
  // image parameters.
  auto runInto = [&](const std::string& folder, bool keepSourceImage) {
    m_vars.OutputFolder = m_dir.File(folder);
    fs::create_directory(m_vars.OutputFolder);
    m_log.lines.clear();
    ConvertStats stats = ConvertFiles(m_list, m_vars, {m_source, m_dest, keepSourceImage}, m_log, m_progress);
    EXPECT_EQ(stats.converted, 3);
    EXPECT_EQ(stats.failed, 3);
    std::vector<std::string> lines = m_log.lines;
    for (std::string& line : lines) {
      const auto at = line.find(m_vars.OutputFolder);
      if (at != std::string::npos) line.replace(at, m_vars.OutputFolder.size(), "OUT");
    }
    return lines;
  };
  const std::vector<std::string> copied = runInto("copied", true);
  const std::vector<std::string> moved = runInto("moved", false);
  EXPECT_EQ(moved, copied);
  // At 50 percent the 37x21 source becomes 18x10: the halves 18.5 and 10.5 are cut down.
  EXPECT_NE(std::find(moved.begin(), moved.end(), "Dimensions: 18 x 10 pixels ..."), moved.end());
  for (const char* name : {"first.bmp", "second.bmp", "third.bmp"})
    EXPECT_EQ(FileBytes(m_dir.File(std::string("moved/") + name)), FileBytes(m_dir.File(std::string("copied/") + name)))
        << name;
}

// A row whose input an earlier row of the run has replaced is skipped with
// a log line: the run never converts its own output again.
TEST_F(ConvertDriver, InputWrittenByAnEarlierRowIsSkipped) {
  // Writes an 8x8 image of one colour, as a checker whose two colours are the same.
  auto writeSolid = [&](const std::string& name, TRGB colour) {
    TImgBitmap bitmap;
    test::MakeChecker(bitmap, 8, 8, 8, colour, colour);
    return WriteImage(name, bitmap);
  };
  m_list.AddFile(writeSolid("pic.png", TRGB{255, 0, 0}));
  const std::string replaced = writeSolid("pic.bmp", TRGB{0, 0, 255});
  m_list.AddFile(replaced);
  m_vars.OutputFormat = 0;  // BMP next to the source: pic.png becomes pic.bmp
  m_vars.OverwriteFile = true;
  for (int jobs : {1, 2}) {
    m_vars.Jobs = jobs;
    // Restores the blue pic.bmp before each pass, since the previous pass replaced it with red.
    writeSolid("pic.bmp", TRGB{0, 0, 255});
    ConvertStats stats = ConvertFiles(m_list, m_vars, {m_source, m_dest, false}, m_log, m_progress);
    EXPECT_EQ(stats.converted, 1);
    EXPECT_EQ(stats.skipped, 1);
    EXPECT_EQ(stats.failed, 0);
    // The log is not cleared between passes, so the last two lines are read from its end.
    EXPECT_EQ(Lines(m_log.lines.size() - 2, 2),
              (std::vector<std::string>{"Skipping " + replaced + ": written by this run ...", ""}));
    TImgBitmap result;
    TImgIO io(&result);
    ASSERT_TRUE(io.LoadImageFile(replaced));
    // Red at the centre shows pic.bmp holds the conversion of pic.png, not a second conversion of
    // the blue file.
    EXPECT_EQ(test::GetPixel24(result, 4, 4), (TRGB{255, 0, 0}));
  }
}

// Two runs resuming one batch side by side: the output another live run has
// claimed is that run's to write. The row skips instead of writing a numbered
// copy beside it, whether the name was planned or needed the image first.
TEST_F(ConvertDriver, OutputClaimedByAnotherLiveRunIsSkipped) {
  // With the empty template the name is planned before reading; {name}_{w} needs the image width,
  // 6, so that name is claimed_6.bmp.
  for (const char* templateName : {"", "{name}_{w}"}) {
    SCOPED_TRACE(templateName);
    m_list.RemoveAll();
    m_vars.SkipExisting = true;
    m_vars.OutputNameTemplate = templateName;
    const std::string input = WriteBmp("claimed.png", 6, 4);
    m_list.AddFile(input);
    const std::string output = m_dir.File(*templateName ? "claimed_6.bmp" : "claimed.bmp");
    // Plays the other run; its claim is held in otherRun until this iteration ends, so it stays
    // live during Run.
    auto otherRun = ClaimOutputName(m_vars, output);
    ASSERT_TRUE(otherRun && otherRun->Placeholder());

    ConvertStats stats = Run();
    EXPECT_EQ(stats.skipped, 1);
    EXPECT_EQ(stats.converted, 0);
    EXPECT_EQ(m_log.lines.at(m_log.lines.size() - 2),
              "Skipping " + input + ": " + output + " is being written by another run ...");
    EXPECT_TRUE(fs::exists(output)) << "the other run's claim was removed";
    // Turns claimed.bmp into claimed(1).bmp, the name numbering would give.
    const std::string numbered = output.substr(0, output.size() - 4) + "(1).bmp";
    EXPECT_FALSE(fs::exists(numbered)) << "a numbered copy was written beside a live claim";
  }
}

// Four runs resuming one batch at the same time, as on several machines
// sharing a folder: every output is written once, by one of them, and none
// takes a numbered name because another run claimed the plain one between
// looking at it and claiming it.
TEST_F(ConvertDriver, RunsResumingOneBatchSideBySideWriteEachOutputOnce) {
  constexpr int kFiles = 150, kRuns = 4;
  fs::create_directories(m_dir.File("in"));
  for (int i = 0; i < kFiles; ++i) m_list.AddFile(WriteBmp("in/p" + std::to_string(i) + ".bmp", 8, 8));
  m_vars.SkipExisting = true;
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("out") + "/";
  m_vars.Jobs = 1;
  // Three rounds, each starting from an empty out folder, repeat the race.
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(m_dir.File("out"));
    fs::create_directories(m_dir.File("out"));
    // Each thread writes only its own slot of the pre-sized vector and has its own view,
    // destination, log and progress; the list and settings are shared.
    std::vector<ConvertStats> stats(kRuns);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r)
      runs.emplace_back([&, r] {
        TImgView source;
        TImageVect dest;
        test::RecordingLog log;
        test::RecordingProgress progress;
        stats[static_cast<std::size_t>(r)] = ConvertFiles(m_list, m_vars, {source, dest, false}, log, progress);
      });
    for (std::thread& run : runs) run.join();
    int converted = 0, failed = 0;
    for (const ConvertStats& s : stats) {
      converted += s.converted;
      failed += s.failed;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(converted, kFiles) << "round " << round;
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(m_dir.File("out"))) {
      ++outputs;
      // A '(' in a name would mean a run numbered its output after losing the plain name to
      // another run.
      EXPECT_EQ(entry.path().filename().string().find('('), std::string::npos) << entry.path();
    }
    EXPECT_EQ(outputs, kFiles);
  }
}

// Caps the size of any file this process writes, so a write fails even for
// root; a write past the cap fails with EFBIG instead of a signal.
class FileSizeCap {
 public:
  // Saves the current limits and SIGXFSZ handler for the destructor, then lowers only the soft
  // limit. The hard limit is kept, so the destructor can raise the soft limit back without
  // privileges.
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = m_saved;
    cap.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }

 private:
  rlimit m_saved{};
  void (*m_handler)(int) = nullptr;
};

TEST_F(ConvertDriver, FailedWriteOverTheInputKeepsItAndIsNotCountedAsWritten) {
  const std::string input = WriteBmp("same.bmp", 64, 64);
  const std::string before = FileBytes(input);
  m_vars.OutputSameAsInput = true;
  m_vars.OverwriteFile = true;
  m_list.AddFile(input);
  ConvertStats stats;
  {
    // 64 by 64 pixels at 3 bytes each is 12288 bytes of pixel data, three times the cap; the block
    // lifts the cap before the checks run.
    FileSizeCap cap(4096);  // the 12 KB output cannot be written
    stats = Run();
  }
  EXPECT_EQ(stats.converted, 0);
  EXPECT_EQ(stats.failed, 1);
  const auto writing = std::find(m_log.lines.begin(), m_log.lines.end(), "Writing " + input + " ...");
  ASSERT_NE(writing, m_log.lines.end());
  EXPECT_EQ(*(writing + 1), "Error writing file ...");
  EXPECT_EQ(std::find(m_log.lines.begin(), m_log.lines.end(), "File written sucessfully ..."), m_log.lines.end());
  EXPECT_EQ(FileBytes(input), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 1)
      << "a partial or temporary file was left behind";
}

// A grey watermark file must not make colour photos grey, nor a grey logo
// make TIFF output palette-based: the watermark is read through its own
// parameter record.
TEST_F(ConvertDriver, GreyWatermarkKeepsColourOutputInColour) {
  TImgBitmap logo;
  test::MakeGradient(logo, 8, 8, pf8g);
  TImgIO logoIo(&logo);
  const std::string logoPath = m_dir.File("logo.jpg");
  ASSERT_TRUE(logoIo.SaveImageFile(logoPath));
  const std::string input = WriteBmp("photo.bmp", 32, 24);
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = m_dir.File("out");
  fs::create_directory(m_vars.OutputFolder);
  m_vars.WatermarkImageEnabled = true;
  m_vars.WatermarkImageFile = logoPath;
  m_vars.WatermarkImageWidth = 8;
  m_vars.WatermarkImageHeight = 8;
  m_list.AddFile(input);
  for (int format : {1, 3}) {  // JPG, TIF
    m_vars.OutputFormat = format;
    ConvertStats stats = Run();
    ASSERT_EQ(stats.converted, 1) << format;
    TImgIO written;
    // The output keeps the source's base name with the extension of the format under test; three
    // samples and no colour map mean it stayed RGB.
    ASSERT_TRUE(written.LoadFileParams(m_dir.File("out/photo" + OutputExtensionOf(format))));
    EXPECT_EQ(written.Params.SamplesPerPixel, 3) << format;
    EXPECT_EQ(written.Params.ColorMapCount(), 0) << format;
  }
}

TEST(OutputWriter, FailedWriteKeepsTheExistingFileAndLeavesNoPartialFile) {
  test::TempDir dir;
  std::string path = dir.File("keep.bmp");
  test::WriteFileBytes(path, "original bytes");
  TImgBitmap empty;  // nothing to write: the writer fails
  TImgIO io(&empty);
  // The write must fail without touching the existing file; the single entry counted below shows
  // no temporary file stayed behind.
  EXPECT_FALSE(WriteOutputFile(io, path));
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "original bytes");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(OutputWriter, SuccessfulWriteReplacesTheFile) {
  test::TempDir dir;
  std::string path = dir.File("out.bmp");
  test::WriteFileBytes(path, "old");
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 3);
  TImgIO io(&bitmap);
  ASSERT_TRUE(WriteOutputFile(io, path));
  // A size above 54 bytes, the usual BMP header size, shows pixel data replaced the three old
  // bytes; afterwards Params records the written path.
  EXPECT_GT(fs::file_size(path), 54u);
  EXPECT_EQ(io.Params.FileType, 5);
  EXPECT_EQ(io.Params.FileName, path);
}

}  // namespace
}  // namespace rasterra
