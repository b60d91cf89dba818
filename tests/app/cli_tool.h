#pragma once

// Runs the built rasterra-cli as a child process, the way a user runs it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rasterra::test {

/// How a run of the tool ended and what it printed.
struct ToolRun {
  int status = -1;  // the exit status; 128 + the signal's number when a signal ended it
  std::string out;
  std::string err;
};

/// Options of one start of the tool.
struct ToolStart {
  std::string workingDir;  // empty: the test's own
  bool unprivileged = false;  // as user "nobody" when the test runs as root, so permissions count
  std::string outPath = "/dev/null";
  std::string errPath = "/dev/null";
};

inline std::string ToolPath() { return std::string(RASTERRA_BIN_DIR) + "/rasterra-cli"; }

/// Replaces the calling (child) process with the tool.
[[noreturn]] inline void ExecTool(const std::vector<std::string>& args) {
  const std::string tool = ToolPath();
  std::vector<char*> argv{const_cast<char*>(tool.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(tool.c_str(), argv.data());
  _exit(127);
}

/// Starts the tool with `args` and returns its process id.
inline pid_t StartTool(const std::vector<std::string>& args, const ToolStart& start = {}) {
  pid_t child = fork();
  if (child != 0) return child;
  const int out = open(start.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(start.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
  if (!start.workingDir.empty() && chdir(start.workingDir.c_str()) != 0) _exit(126);
  if (start.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  ExecTool(args);
}

/// Waits for a started tool; its exit status, or 128 + the signal that ended it.
inline int WaitTool(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs the tool to its end and returns what it printed.
inline ToolRun RunTool(const std::vector<std::string>& args, ToolStart start = {}) {
  TempDir capture;
  start.outPath = capture.File("out");
  start.errPath = capture.File("err");
  ToolRun run;
  run.status = WaitTool(StartTool(args, start));
  run.out = ReadFileBytes(start.outPath);
  run.err = ReadFileBytes(start.errPath);
  return run;
}

/// Writes a 24-bit BMP of noise (a fixed sequence per seed), which no codec
/// compresses much.
inline void WriteNoiseBmp(const std::string& path, int width, int height, std::uint32_t seed) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::string file(54 + imageBytes, '\0');
  auto put32 = [&file](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, imageBytes);
  std::uint32_t state = seed;
  for (std::size_t i = 54; i < file.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    file[i] = static_cast<char>(state >> 24);
  }
  WriteFileBytes(path, file);
}

}  // namespace rasterra::test
