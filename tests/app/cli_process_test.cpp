// rasterra-cli convert among other processes: two runs at once, a signal in
// the middle of a write, a terminal that shows the log and the progress bar.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/cli_tool.h"
#include "engine/platform.h"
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

class Interrupted : public ::testing::Test {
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

  // Converts `inputs` one at a time into a new folder `name` and waits
  // until the first write has begun: its hidden temporary file is there.
  pid_t StartWriting(const std::string& name, const std::vector<std::string>& inputs) {
    m_out = s_dir->File(name);
    m_log = s_dir->File(name + ".log");
    m_err = s_dir->File(name + ".err");
    fs::create_directory(m_out);
    std::vector<std::string> args{"convert", "-f", "png", "--png-compression", "9", "--jobs", "1", "-o", m_out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ToolStart start;
    start.outPath = m_log;
    start.errPath = m_err;
    const pid_t child = StartTool(args, start);
    bool writing = false;
    for (int waited = 0; waited < 20000 && !writing; ++waited) {
      for (const std::string& file : FileNamesIn(m_out)) writing = writing || file[0] == '.';
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(writing) << "the write never started";
    return child;
  }

  // Sends SIGINT and waits until the tool has taken it as a request to stop
  // after the current file, so that a second one is not merged into it.
  void AskToStop(pid_t child) {
    kill(child, SIGINT);
    for (int waited = 0; waited < 20000; ++waited) {
      if (ReadFileBytes(m_err).find("stopping after the current file") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the first SIGINT was not taken as a request to stop";
  }

  static int ExitStatusOf(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal without cleaning up";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static TempDir* s_dir;
  std::string m_out, m_log, m_err;
};
TempDir* Interrupted::s_dir = nullptr;

class InterruptedAtOnce : public Interrupted, public ::testing::WithParamInterface<int> {};

// SIGTERM and SIGHUP stop at once; so does SIGINT when it comes twice.
TEST_P(InterruptedAtOnce, LeavesNoFileAndExitsWith128PlusTheSignal) {
  const int signal = GetParam();
  const pid_t child = StartWriting(sigabbrev_np(signal), {s_dir->File("large.bmp")});
  if (signal == SIGINT) AskToStop(child);
  kill(child, signal);
  EXPECT_EQ(ExitStatusOf(child), 128 + signal);
  EXPECT_EQ(FileNamesIn(m_out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedAtOnce, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(Interrupted, OneSigintFinishesTheCurrentFileAndCountsTheRestAsFailed) {
  const std::string large = s_dir->File("large.bmp");
  for (const char* name : {"b.bmp", "c.bmp"}) fs::copy_file(large, s_dir->File(name), fs::copy_options::skip_existing);
  const pid_t child = StartWriting("once", {large, s_dir->File("b.bmp"), s_dir->File("c.bmp")});
  AskToStop(child);
  EXPECT_EQ(ExitStatusOf(child), 130);
  ASSERT_EQ(FileNamesIn(m_out), std::vector<std::string>{"large.png"});
  TImgIO io;
  ASSERT_TRUE(io.LoadFileParams(m_out + "/large.png"));
  EXPECT_EQ(io.Params.Width, 3000);
  const std::string log = ReadFileBytes(m_log);
  EXPECT_NE(log.find("Conversion cancelled.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1 converted, 2 failed\n"), std::string::npos) << log;
}

// Runs the tool with standard output on a pipe whose reader is gone and,
// when `fileSizeCap` is set, with the file size limit of `ulimit -f`;
// standard error goes to `errPath`.
int RunWithClosedPipeOrCap(const std::vector<std::string>& args, const std::string& errPath, rlim_t fileSizeCap) {
  const pid_t child = fork();
  if (child == 0) {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) _exit(126);
    close(fds[0]);
    close(fds[1]);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    if (fileSizeCap != 0) {
      rlimit cap{fileSizeCap, fileSizeCap};
      if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(126);
    }
    ExecTool(args);
  }
  return WaitTool(child);
}

// A log nobody reads (`| head -1`) and the file size limit are write errors,
// not signals that kill the run midway: the files that can be written are,
// the rest fail, and nothing partial or empty is left behind.
TEST(WriteSignals, ClosedLogPipeAndFileSizeLimitLeaveNoDebris) {
  TempDir dir;
  WriteNoiseBmp(dir.File("a.bmp"), 300, 200, 1);
  WriteNoiseBmp(dir.File("b.bmp"), 300, 200, 2);
  const std::string err = dir.File("err");

  const std::string piped = dir.File("piped");
  const int pipedStatus =
      RunWithClosedPipeOrCap({"convert", "-f", "bmp", "-o", piped, dir.File("a.bmp"), dir.File("b.bmp")}, err, 0);
  EXPECT_NE(pipedStatus, 128 + SIGPIPE) << "SIGPIPE ended the run";
  EXPECT_EQ(pipedStatus, 1);
  EXPECT_NE(ReadFileBytes(err).find("cannot write the log"), std::string::npos) << ReadFileBytes(err);
  EXPECT_EQ(FileNamesIn(piped), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  for (const char* name : {"/a.bmp", "/b.bmp"}) EXPECT_EQ(fs::file_size(piped + name), 180054u) << name;

  const std::string capped = dir.File("capped");
  fs::create_directory(capped);
  const int cappedStatus =
      RunWithClosedPipeOrCap({"convert", "-f", "bmp", "-o", capped, dir.File("a.bmp")}, err, 100000);
  EXPECT_NE(cappedStatus, 128 + SIGXFSZ) << "SIGXFSZ ended the run";
  EXPECT_EQ(cappedStatus, 1);
  EXPECT_NE(ReadFileBytes(err).find(std::strerror(EFBIG)), std::string::npos) << ReadFileBytes(err);
  EXPECT_EQ(FileNamesIn(capped), std::vector<std::string>{});
}

// Temporaries whose writer was killed (SIGKILL leaves no chance to clean
// up) go at the next run into their folder; those of a live process stay.
TEST(WriteSignals, StaleTemporariesOfKilledRunsAreRemovedByTheNextRun) {
  TempDir dir;
  WriteNoiseBmp(dir.File("a.bmp"), 30, 20, 1);
  const std::string out = dir.File("out");
  fs::create_directory(out);
  // A process that has ended: its id is free until the system reuses it.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  WaitTool(gone);
  const std::string stale = CreateTemporarySibling(out + "/old.png");
  ASSERT_FALSE(stale.empty());
  const std::string stalePath =
      stale.substr(0, stale.rfind(".rasterra-") + 10) + std::to_string(gone) + stale.substr(stale.rfind('.'));
  fs::rename(stale, stalePath);
  const std::string live = CreateTemporarySibling(out + "/mine.png");  // this test process is alive
  ASSERT_EQ(RunTool({"convert", "-q", "-f", "png", "-o", out, dir.File("a.bmp")}).status, 0);
  EXPECT_FALSE(fs::exists(stalePath)) << stalePath;
  EXPECT_TRUE(fs::exists(live)) << live;
}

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
  // Blanks at the end of a line show as nothing.
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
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

// Runs the tool with standard output and standard error on one terminal of
// the type `term`; everything the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, const char* term = "xterm") {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    setenv("TERM", term, 1);
    ExecTool(args);
  }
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
  // A terminal that knows no control sequences gets none, and the same screen.
  for (const char* term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    fs::remove_all(dir.Path() / "out");
    const std::string shown = RunOnTerminal(args, term);
    EXPECT_NE(shown.find("3/3"), std::string::npos) << "no progress bar was drawn";
    EXPECT_EQ(shown.find('\033') == std::string::npos, std::string(term) == "dumb");
    // Once the run is over, the terminal shows the log and nothing else.
    EXPECT_EQ(Screen(shown), Lines(piped.out));
  }
}

// The desktop program answers --help and --version on standard output and
// starts no window: without a display, starting one would fail.
TEST(DesktopProgram, HelpAndVersionNeedNoDisplay) {
  const std::string gui = std::string(RASTERRA_BIN_DIR) + "/rasterra";
  if (!fs::exists(gui)) GTEST_SKIP() << "the desktop program is not built";
  for (const char* option : {"--help", "-h", "--version", "-V"}) {
    FILE* pipe = popen(("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + gui + " " + option + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option << ": " << out;
    const bool version = option[1] == 'V' || std::string(option) == "--version";
    EXPECT_EQ(out.rfind(version ? "rasterra " RASTERRA_PROJECT_VERSION "\n" : "Usage: rasterra [FILE...]\n", 0), 0u)
        << option << ": " << out;
  }
}

}  // namespace
}  // namespace rasterra::test
