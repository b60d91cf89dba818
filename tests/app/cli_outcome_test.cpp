// What rasterra-cli convert does with files it must not replace, and what its
// summary, messages and exit status say.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/cli_tool.h"
#include "engine/globals.h"
#include "imaging/format_detect.h"
#include "imaging/io_params.h"
#include "support/temp_dir.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

// A plain substring test, used to check messages inside the longer stderr text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own temporary folder. Photo copies the same 32 x 32 corpus PNG to a relative
// path, creating its parent folders first, so several inputs can differ in name and place but
// share the same content.
class ConvertOutcome : public ::testing::Test {
 protected:
  std::string Photo(const std::string& relative) {
    const fs::path path = m_dir.Path() / relative;
    fs::create_directories(path.parent_path());
    // With default options, copy_file throws if the target already exists, so each relative path
    // may be used only once per test.
    fs::copy_file(CorpusFile("pngsuite/basn2c08.png"), path);
    return path.string();
  }
  std::string File(const std::string& relative) const { return m_dir.File(relative); }

  TempDir m_dir;
};

TEST_F(ConvertOutcome, OverwritingKeepsPermissionBitsAndLeavesReadOnlyFiles) {
  Photo("a.png");
  Photo("b.png");
  WriteFileBytes(File("a.jpg"), "old");
  // a.jpg stays writable while b.jpg is read-only. With --overwrite, the first is replaced by a
  // real JPEG and keeps mode 0600; the second keeps its old bytes and mode, and counts as failed.
  chmod(File("a.jpg").c_str(), 0600);
  WriteFileBytes(File("b.jpg"), "old");
  chmod(File("b.jpg").c_str(), 0444);
  ToolRun run = RunTool({"convert", "-q", "--overwrite", File("a.png"), File("b.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1 converted, 1 failed\n");
  EXPECT_TRUE(Contains(run.err, "b.jpg: it is read-only")) << run.err;
  EXPECT_EQ(DetectFileFormat(File("a.jpg"), true), rasterra::ftJPEG);
  EXPECT_EQ(FileMode(File("a.jpg")), 0600u);
  EXPECT_EQ(ReadFileBytes(File("b.jpg")), "old");
  EXPECT_EQ(FileMode(File("b.jpg")), 0444u);
}

TEST_F(ConvertOutcome, ASecondRunDoesNotConvertTheFirstRunsOutputs) {
  Photo("in/a.png");
  Photo("in/sub/b.png");
  // Both passes must report 2 converted, so the JPEGs written into in/out by the first pass are
  // not taken as input by the second. The second pass writes a(1).jpg rather than replacing a.jpg,
  // and no a(2).jpg appears.
  for (int pass = 0; pass < 2; ++pass) {
    ToolRun run = RunTool({"convert", "-q", "-o", File("in/out"), File("in")});
    EXPECT_EQ(run.out, "2 converted, 0 failed\n") << "pass " << pass;
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_TRUE(fs::exists(File("in/out/a(1).jpg")));
  EXPECT_FALSE(fs::exists(File("in/out/a(2).jpg")));
}

TEST_F(ConvertOutcome, UnreadableFoldersAreReportedAndCountAsFailed) {
  Photo("in/ok.png");
  Photo("in/locked/hidden.png");
  fs::create_directory(File("out"));
  // The temporary root and the output folder are opened up so the unprivileged run can reach and
  // write them. Mode 0 on in/locked then fails only that subfolder: one file is converted and one
  // is counted as failed.
  chmod(m_dir.Path().c_str(), 0755);
  chmod(File("out").c_str(), 0777);
  chmod(File("in/locked").c_str(), 0);
  ToolStart asNobody;
  asNobody.unprivileged = true;
  ToolRun run = RunTool({"convert", "-q", "-o", File("out"), File("in")}, asNobody);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1 converted, 1 failed\n");
  EXPECT_TRUE(Contains(run.err, File("in/locked") + ": cannot read folder: Permission denied")) << run.err;

  // Now the input folder itself cannot be read. Modes are restored afterwards so the temporary
  // folder can be removed.
  chmod(File("in").c_str(), 0);
  run = RunTool({"convert", "-q", "-o", File("out"), File("in")}, asNobody);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, File("in") + ": cannot read folder: Permission denied")) << run.err;
  chmod(File("in").c_str(), 0755);
  chmod(File("in/locked").c_str(), 0755);
}

TEST_F(ConvertOutcome, NothingToConvertIsAFailure) {
  fs::create_directory(File("empty"));
  fs::create_directory(File("notes"));
  WriteFileBytes(File("notes/readme.txt"), "text");
  // Both an empty folder and a folder holding only text yield 0 converted, 0 failed, yet still
  // exit with 1 and explain why.
  for (const std::string& input : {File("empty"), File("notes")}) {
    ToolRun run = RunTool({"convert", "-o", File("out"), input});
    EXPECT_EQ(run.status, 1) << input;
    EXPECT_EQ(run.out, "0 converted, 0 failed\n") << input;
    EXPECT_TRUE(Contains(run.err, "no image files found")) << run.err;
  }
}

TEST_F(ConvertOutcome, AnOutputFolderThatIsAFileIsExplainedAndSummed) {
  Photo("a.png");
  Photo("b.png");
  // `taken` is a regular file, so taken/sub cannot be created; both inputs fail, and the message
  // names the path component that is in the way.
  WriteFileBytes(File("taken"), "a file");
  ToolRun run = RunTool({"convert", "-o", File("taken/sub"), File("a.png"), File("b.png")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "0 converted, 2 failed\n");
  EXPECT_TRUE(Contains(run.err, File("taken") + " is a file, not a folder")) << run.err;
  EXPECT_TRUE(Contains(run.err, "Fail to create directory!")) << run.err;
}

TEST_F(ConvertOutcome, SettingsIndicesOutsideTheirListsFallBackWithAWarning) {
  Photo("a.png");
  // OutputFormat is one past the last valid index and JPGQualityIndex is below zero, so each falls
  // back with a warning (to 1 and 22). PNGCompressionIndex=4 is accepted silently.
  WriteFileBytes(File("s.dat"), "[System]\nOutputFormat=" + std::to_string(kOutputFormatCount) +
                                    "\nJPGQualityIndex=-1\nPNGCompressionIndex=4\n");
  ToolRun run = RunTool({"convert", "-q", "--settings", File("s.dat"), "-o", File("out"), File("a.png")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 converted, 0 failed\n");
  EXPECT_TRUE(Contains(run.err, "OutputFormat=" + std::to_string(kOutputFormatCount) + " is not in 0.." +
                                    std::to_string(kOutputFormatCount - 1) + ", using 1"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "JPGQualityIndex=-1 is not in 0..24, using 22")) << run.err;
  EXPECT_FALSE(Contains(run.err, "PNGCompressionIndex")) << run.err;
  EXPECT_EQ(DetectFileFormat(File("out/a.jpg"), true), rasterra::ftJPEG);
}

TEST_F(ConvertOutcome, AWatermarkThatCannotBeReadIsAUsageError) {
  Photo("a.png");
  WriteFileBytes(File("notes.png"), "not an image");
  // A missing watermark and one that is not an image are both usage errors (status 2), raised
  // before any input is converted, so nothing is printed and a.jpg is never made.
  for (const std::string& watermark : {File("missing.png"), File("notes.png")}) {
    ToolRun run = RunTool({"convert", "--watermark", watermark, File("a.png")});
    EXPECT_EQ(run.status, 2) << watermark;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, "cannot read watermark image " + watermark)) << run.err;
    EXPECT_FALSE(fs::exists(File("a.jpg")));
  }
}

TEST_F(ConvertOutcome, DoubleDashEndsTheOptions) {
  Photo("-dash.png");
  ToolStart inFolder;
  inFolder.workingDir = m_dir.Path().string();
  // Without `--`, "-dash.png" is parsed as an option and the run is a usage error. After `--` it
  // is converted to PNG beside itself; because that name is taken, the output becomes
  // -dash(1).png.
  EXPECT_EQ(RunTool({"convert", "-q", "-dash.png"}, inFolder).status, 2);
  ToolRun run = RunTool({"convert", "-q", "-f", "png", "--", "-dash.png"}, inFolder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 converted, 0 failed\n");
  EXPECT_TRUE(fs::exists(File("-dash(1).png")));
}

}  // namespace
}  // namespace rasterra::test
