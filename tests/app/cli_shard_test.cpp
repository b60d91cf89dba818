#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/platform.h"
#include "imaging/bitmap.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

extern char** environ;

namespace rasterra {
namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(RASTERRA_BIN_DIR) + "/rasterra-cli";

// Runs the tool to its end; its standard output, standard error dropped.
std::string RunTool(const std::string& arguments) {
  FILE* pipe = popen((kTool + " " + arguments + " 2>/dev/null").c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), got);
  pclose(pipe);
  return out;
}

// The same files with the same bytes; only names are printed.
void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
  std::vector<std::string> actualNames, expectedNames;
  for (const auto& [name, bytes] : actual) actualNames.push_back(name);
  for (const auto& [name, bytes] : expected) expectedNames.push_back(name);
  ASSERT_EQ(actualNames, expectedNames);
  for (const auto& [name, bytes] : expected) EXPECT_TRUE(actual.at(name) == bytes) << name;
}

// Every file below `folder` by its relative path, with its bytes; the
// temporary files a killed run leaves behind do not count.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || IsTemporaryFileName(entry.path().filename().string())) continue;
    files[fs::relative(entry.path(), folder).string()] = test::ReadFileBytes(entry.path().string());
  }
  return files;
}

void WriteGradient(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, width, height);
  TImgIO io(&bitmap);
  ASSERT_TRUE(io.SaveImageFile(path.string()));
}

// A tree with files whose outputs compete for one name, in one folder and
// across folders.
void MakeTree(const fs::path& root) {
  for (int i = 0; i < 12; ++i) WriteGradient(root / ("img" + std::to_string(i) + ".png"), 20 + i, 16);
  for (const char* name : {"a.png", "a.bmp", "a(1).png", "sub1/a.png", "sub2/a.bmp", "sub2/deep/b.tga"})
    WriteGradient(root / name, 24, 18);
}

// Shards 1, 2 and 3 run one after another give the files of one run of the
// whole batch, into one output folder and next to the sources.
TEST(CliShard, ThreeShardsGiveTheUnshardedResult) {
  test::TempDir dir;
  MakeTree(dir.Path() / "in");
  RunTool("convert -q -o " + dir.File("whole") + " " + dir.File("in"));
  for (int k = 1; k <= 3; ++k)
    RunTool("convert -q --shard " + std::to_string(k) + "/3 -o " + dir.File("sharded") + " " + dir.File("in"));
  const auto whole = FilesBelow(dir.Path() / "whole");
  EXPECT_EQ(whole.size(), 18u);
  ExpectSameFiles(FilesBelow(dir.Path() / "sharded"), whole);

  MakeTree(dir.Path() / "beside_whole");
  MakeTree(dir.Path() / "beside_sharded");
  RunTool("convert -q -f png " + dir.File("beside_whole"));
  for (int k = 1; k <= 3; ++k)
    RunTool("convert -q -f png --shard " + std::to_string(k) + "/3 " + dir.File("beside_sharded"));
  const auto besideWhole = FilesBelow(dir.Path() / "beside_whole");
  EXPECT_EQ(besideWhole.count("a(2).png"), 1u);
  ExpectSameFiles(FilesBelow(dir.Path() / "beside_sharded"), besideWhole);
}

// {n} counts the whole list in every shard: two shards of one list write
// the numbers one run of it writes, none twice. With "-j 2" the shard's rows
// also convert out of step with each other.
TEST(CliShard, CounterCountsTheWholeList) {
  test::TempDir dir;
  for (int i = 0; i < 8; ++i) WriteGradient(dir.Path() / "in" / ("p" + std::to_string(i) + ".png"), 6 + i, 5);
  const std::string options = " -j 2 -f bmp --name \"{n:2}\" -o ";
  RunTool("convert -q" + options + dir.File("whole") + " " + dir.File("in"));
  const auto whole = FilesBelow(dir.Path() / "whole");
  ASSERT_EQ(whole.size(), 8u);
  EXPECT_EQ(whole.begin()->first, "01.bmp");
  EXPECT_EQ(whole.rbegin()->first, "08.bmp");

  std::map<std::string, std::string> sharded;
  for (int k = 1; k <= 2; ++k) {
    const std::string out = dir.File("shard" + std::to_string(k));
    RunTool("convert -q --shard " + std::to_string(k) + "/2" + options + out + " " + dir.File("in"));
    const auto files = FilesBelow(out);
    EXPECT_FALSE(files.empty()) << "shard " << k << " of 2 got no rows; the test needs both";
    for (const auto& [name, bytes] : files) EXPECT_TRUE(sharded.emplace(name, bytes).second) << name << " twice";
  }
  ExpectSameFiles(sharded, whole);
}

// A run killed in the middle of its batch and run again with
// --skip-existing finishes the batch: the files it wrote are skipped, none
// gets a numbered copy, and the result is that of a run never stopped.
TEST(CliShard, KilledRunResumesWithSkipExisting) {
  test::TempDir dir;
  for (int i = 0; i < 16; ++i) WriteGradient(dir.Path() / "in" / ("photo" + std::to_string(i) + ".bmp"), 1600, 1200);
  const std::string common = "--resize 50% -f png --png-compression 9 -o ";
  RunTool("convert -q " + common + dir.File("whole") + " " + dir.File("in"));
  const auto whole = FilesBelow(dir.Path() / "whole");
  ASSERT_EQ(whole.size(), 16u);

  const std::string out = dir.File("out");
  std::vector<std::string> args = {kTool, "convert", "-q", "-j", "2", "--resize", "50%", "-f", "png",
                                   "--png-compression", "9", "-o", out, dir.File("in")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, kTool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Killed once two files are done, long before the sixteenth.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::is_directory(out, ec) && FilesBelow(out).size() >= 2) {
      int done = 0;
      for (const auto& [name, bytes] : FilesBelow(out)) done += bytes.empty() ? 0 : 1;
      if (done >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  const std::size_t finished = FilesBelow(out).size();
  ASSERT_LT(finished, 16u);

  const std::string log = RunTool("convert --skip-existing -j 2 " + common + out + " " + dir.File("in"));
  std::size_t skipped = 0;
  for (std::size_t at = log.find("Skipping "); at != std::string::npos; at = log.find("Skipping ", at + 1)) ++skipped;
  EXPECT_GE(skipped, 1u);
  EXPECT_NE(log.find(", " + std::to_string(skipped) + " skipped\n"), std::string::npos) << log;
  ExpectSameFiles(FilesBelow(out), whole);
}

}  // namespace
}  // namespace rasterra
