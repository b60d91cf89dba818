#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// What a run leaves: its log with the output folder spelled "OUT", its
// error details, its counts and every file in the output folder.
struct RunRecord {
  std::vector<std::string> lines;
  std::vector<std::string> details;
  int converted = 0;
  int failed = 0;
  int skipped = 0;
  std::map<std::string, std::string> files;
};

std::string Neutral(std::string text, const std::string& folder) {
  for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder)) text.replace(at, folder.size(), "OUT");
  return text;
}

class ParallelRun : public ::testing::Test {
 protected:
  ParallelRun() {
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    fs::create_directory(m_dir.Path() / "in");
    // One file of every format that is both read and written, each of its own
    // size, and files whose outputs take each other's names.
    int size = 20;
    for (const char* ext : {"bmp", "png", "jpg", "tif", "pcx", "tga"}) {
      size += 6;
      WriteGradient(std::string("photo_") + ext + "." + ext, size, size / 2 + 3);
      WriteGradient(std::string("same.") + ext, size + 1, size / 3 + 2);
    }
    WriteGradient("same(1).png", 17, 9);
    // A transparent corner makes the GIF writer keep a transparent colour,
    // which must not reach the rows that follow.
    WriteGradient("clear_a.png", 12, 10, true);
    WriteGradient("clear_b.png", 10, 12, true);
    test::WriteFileBytes(m_dir.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    test::WriteFileBytes(m_dir.File("in/clip.avi"), "RIFF\0\0\0\0AVI LIST");
    WriteGradient("vanished.png", 8, 8);
    FileFinder finder;
    m_list.SearchFolder(m_dir.File("in"), finder);
    fs::remove(m_dir.File("in/vanished.png"));
    m_vars.OutputSameAsInput = false;
    m_vars.ResizeEnabled = true;
    m_vars.ResizeInPixels = false;
    m_vars.ResizeInPercentage = true;
    m_vars.ResizePercentage = 150;
  }

  void WriteGradient(const std::string& name, int width, int height, bool clearCorner = false) {
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, width, height);
    if (clearCorner) bitmap.AlphaChannel().ScanLine(0)[0] = 0;
    TImgIO io(&bitmap);
    ASSERT_TRUE(io.SaveImageFile(m_dir.File("in/" + name)));
  }

  RunRecord Run(const std::string& folderName, int jobs) {
    const std::string folder = m_dir.File(folderName);
    fs::create_directory(folder);
    // Files already there push the new ones to numbered names.
    const std::string ext = OutputExtensionOf(m_vars.OutputFormat);
    for (const char* stem : {"photo_png", "same", "same(2)"}) test::WriteFileBytes(folder + "/" + stem + ext, "old");
    m_vars.OutputFolder = folder;
    m_vars.Jobs = jobs;
    TImgView source;
    TImageVect dest;
    test::RecordingLog log;
    test::RecordingProgress progress;
    ConvertStats stats = ConvertFiles(m_list, m_vars, {source, dest, false}, log, progress);
    RunRecord record{{}, {}, stats.converted, stats.failed, stats.skipped, {}};
    for (const std::string& line : log.lines) record.lines.push_back(Neutral(line, folder));
    for (const std::string& detail : log.details) record.details.push_back(Neutral(detail, folder));
    for (const auto& entry : fs::directory_iterator(folder))
      record.files[entry.path().filename().string()] = test::ReadFileBytes(entry.path().string());
    return record;
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
  InputList m_list;
};

// Four rows at once give what one row after another gives: the same names
// for the rows that compete for one, the same bytes, the same log in the
// same order, the same counts.
TEST_F(ParallelRun, GivesTheResultOfOneRowAfterAnother) {
  for (int format : {0, 1, 3, 4}) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE("format " + std::to_string(format) + (overwrite ? " overwriting" : " numbering"));
      m_vars.OutputFormat = format;
      m_vars.OverwriteFile = overwrite;
      const std::string name = std::to_string(format) + (overwrite ? "o" : "n");
      const RunRecord one = Run("one" + name, 1);
      const RunRecord four = Run("four" + name, 4);
      EXPECT_EQ(one.converted, 15);
      EXPECT_EQ(one.failed, 3);  // damaged, unsupported, vanished
      EXPECT_EQ(four.converted, one.converted);
      EXPECT_EQ(four.failed, one.failed);
      EXPECT_EQ(four.skipped, one.skipped);
      EXPECT_EQ(four.lines, one.lines);
      EXPECT_EQ(four.details, one.details);
      ASSERT_EQ(four.files.size(), one.files.size());
      for (const auto& [file, bytes] : one.files) EXPECT_TRUE(four.files.at(file) == bytes) << file;
      // Three files were there; six rows want "same" + ext, which with
      // overwriting leaves one file.
      EXPECT_EQ(one.files.size(), overwrite ? 11u : 18u);
    }
  }
}

// AVIF and JPEG XL encoders can run threads of their own, and aom's output
// follows their number: a file comes out the same whether its row ran alone
// or beside others. Photo-like pictures large enough for threads to matter.
TEST(ParallelEncoders, WriteTheBytesOfOneRowAfterAnother) {
  test::TempDir dir;
  InputList list;
  for (unsigned seed : {1u, 2u, 3u}) {
    TImgBitmap bitmap;
    test::MakePhotoLike(bitmap, 960, 720, seed);
    TImgIO io(&bitmap);
    const std::string path = dir.File("p" + std::to_string(seed) + ".bmp");
    ASSERT_TRUE(io.SaveImageFile(path));
    list.AddFile(path);
  }
  for (int format : {8, 9}) {
    std::map<int, std::vector<std::string>> bytes;
    for (int jobs : {1, 2}) {
      TGlobalVars vars;
      vars.OutputSameAsInput = false;
      vars.OutputFolder = dir.File("out" + std::to_string(format) + "-" + std::to_string(jobs));
      fs::create_directory(vars.OutputFolder);
      vars.OutputFormat = format;
      vars.Jobs = jobs;
      TImgView source;
      TImageVect dest;
      test::RecordingLog log;
      test::RecordingProgress progress;
      ASSERT_EQ(ConvertFiles(list, vars, {source, dest, false}, log, progress).converted, 3);
      for (unsigned seed : {1u, 2u, 3u})
        bytes[jobs].push_back(
            test::ReadFileBytes(vars.OutputFolder + "/p" + std::to_string(seed) + OutputExtensionOf(format)));
    }
    EXPECT_TRUE(bytes[1] == bytes[2]) << OutputExtensionOf(format) << " differs between --jobs 1 and --jobs 2";
  }
}

// A progress bar whose user asks to stop once the first row is through.
class CancelAtFirstRow final : public IRunProgress {
 public:
  void Start(int) override {}
  void SetPosition(int position) override { positions.push_back(position); }
  void Finish() override {}
  bool CancelRequested() const override { return !positions.empty(); }
  std::vector<int> positions;
};

// Rows a cancel leaves out are not progress: the bar ends at the rows that
// went through, and no row starts after the cancel.
TEST(ParallelCancel, ProgressCountsOnlyTheRowsThatWentThrough) {
  test::TempDir dir;
  TGlobalVars vars;
  SetStartupDefaults(vars, {"", dir.Path().string(), dir.Path().string()});
  InputList list;
  fs::create_directory(dir.Path() / "in");
  for (int i = 0; i < 12; ++i) {
    TImgBitmap bitmap;
    test::MakeGradient(bitmap, 1200, 900);
    TImgIO io(&bitmap);
    const std::string path = dir.File("in/photo" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(io.SaveImageFile(path));
    list.AddFile(path);
  }
  vars.OutputSameAsInput = false;
  vars.OutputFolder = dir.File("out") + "/";
  fs::create_directory(vars.OutputFolder);
  vars.OutputFormat = 2;
  vars.Jobs = 2;
  TImgView source;
  TImageVect dest;
  test::RecordingLog log;
  CancelAtFirstRow progress;
  const ConvertStats stats = ConvertFiles(list, vars, {source, dest, false}, log, progress);
  EXPECT_TRUE(stats.cancelled);
  EXPECT_LE(stats.converted, 3);  // the first row and the two under way when it ended
  ASSERT_FALSE(progress.positions.empty());
  EXPECT_EQ(progress.positions.back() + 1, stats.converted);
  EXPECT_EQ(stats.converted + stats.failed, 12);
}

}  // namespace
}  // namespace rasterra
