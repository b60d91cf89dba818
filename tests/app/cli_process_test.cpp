// rasterra-cli convert among other processes: two runs at once, a signal in
// the middle of a write, a terminal that shows the log and the progress bar.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/cli_tool.h"
#include "imaging/image_io.h"
#include "support/temp_dir.h"

namespace rasterra::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConcurrentRuns, TwoRunsIntoOneFolderNeverReplaceEachOthersFile) {
  TempDir dir;
  // The same name in two folders, told apart by their widths; large enough
  // that choosing the name and writing the file are far apart in time.
  fs::create_directories(dir.Path() / "a");
  fs::create_directories(dir.Path() / "b");
  WriteNoiseBmp(dir.File("a/x.bmp"), 1200, 800, 1);
  WriteNoiseBmp(dir.File("b/x.bmp"), 1201, 800, 2);
  for (int round = 0; round < 50; ++round) {
    const std::string out = dir.File("out" + std::to_string(round));
    const pid_t first = StartTool({"convert", "-q", "-o", out, dir.File("a/x.bmp")});
    const pid_t second = StartTool({"convert", "-q", "-o", out, dir.File("b/x.bmp")});
    EXPECT_EQ(WaitTool(first), 0) << "round " << round;
    EXPECT_EQ(WaitTool(second), 0) << "round " << round;
    ASSERT_EQ(FileNamesIn(out), (std::vector<std::string>{"x(1).jpg", "x.jpg"})) << "round " << round;
    std::set<int> widths;
    for (const char* name : {"/x.jpg", "/x(1).jpg"}) {
      TImgIO io;
      EXPECT_TRUE(io.LoadFileParams(out + name));
      widths.insert(io.Params.Width);
    }
    ASSERT_EQ(widths, (std::set<int>{1200, 1201})) << "round " << round << ": one file replaced the other";
  }
}

class Interrupted : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    // Noise at the highest PNG level takes seconds to write.
    WriteNoiseBmp(s_dir->File("large.bmp"), 3000, 2000, 7);
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static TempDir* s_dir;
};
TempDir* Interrupted::s_dir = nullptr;

TEST_P(Interrupted, ASignalDuringAWriteLeavesNoFileAndExitsWith128PlusTheSignal) {
  const int signal = GetParam();
  const std::string out = s_dir->File("out" + std::to_string(signal));
  fs::create_directory(out);
  const pid_t child =
      StartTool({"convert", "-q", "-f", "png", "--png-compression", "9", "-o", out, s_dir->File("large.bmp")});
  // Waits until the write has begun: its hidden temporary file is there.
  bool writing = false;
  for (int waited = 0; waited < 20000 && !writing; ++waited) {
    for (const std::string& name : FileNamesIn(out)) writing = writing || name[0] == '.';
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(writing) << "the write never started";
  kill(child, signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal without cleaning up";
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  EXPECT_EQ(FileNamesIn(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The screen a terminal shows after `bytes`: carriage return, line feed and
// "erase to the end of the line" are obeyed, printable bytes overwrite.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
      lines[row].resize(std::min(lines[row].size(), column));
      i += 2;
    } else {
      std::string& line = lines[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Runs the tool with standard output and standard error on one terminal;
// everything the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) ExecTool(args);
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the tool has closed the terminal
    }
  }
  close(master);
  EXPECT_EQ(WaitTool(child), 0);
  return received;
}

TEST(TerminalOutput, TheProgressBarNeverMixesIntoTheLog) {
  TempDir dir;
  std::vector<std::string> args{"convert", "-f", "bmp", "-o", dir.File("out")};
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    fs::copy_file(CorpusFile("pngsuite/basn2c08.png"), dir.Path() / name);
    args.push_back(dir.File(name));
  }
  const ToolRun piped = RunTool(args);
  ASSERT_EQ(piped.status, 0);
  fs::remove_all(dir.Path() / "out");
  const std::string shown = RunOnTerminal(args);
  EXPECT_NE(shown.find("3/3"), std::string::npos) << "no progress bar was drawn";
  // Once the run is over, the terminal shows the log and nothing else.
  EXPECT_EQ(Screen(shown), Lines(piped.out));
}

}  // namespace
}  // namespace rasterra::test
