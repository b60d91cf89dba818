#pragma once

// Runs outside tools and stages installs of the build tree for the packaging
// tests.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace rasterra::test {

struct CommandResult {
  int status = -1;  // the exit status, -1 when the command did not exit
  std::string out;  // what it wrote to standard output
};

/// A path or word quoted for the shell.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// Runs a shell command and collects its standard output.
inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

/// True when `tool` is on the PATH.
inline bool HaveTool(const std::string& tool) {
  return RunCommand("command -v " + Quote(tool) + " >/dev/null 2>&1").status == 0;
}

/// Skips the test, naming the Debian package, when `tool` is missing.
#define RASTERRA_REQUIRE_TOOL(tool, package)                                                 \
  do {                                                                                        \
    if (!::rasterra::test::HaveTool(tool))                                                    \
      GTEST_SKIP() << tool << " is not installed (Debian package " << package                 \
                   << "; make deps installs it)";                                             \
  } while (false)

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The files (not folders) under `root`, as paths relative to it.
inline std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(std::filesystem::relative(entry.path(), root).string());
  return files;
}

/// `make install` of the build tree with the prefix /usr into a temporary
/// DESTDIR, as a package build stages it.
class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult install =
        RunCommand("DESTDIR=" + Quote(m_dir.Path().string()) + " " + Quote(RASTERRA_CMAKE_COMMAND) + " --install " +
                   Quote(RASTERRA_BUILD_DIR) + " --prefix /usr 2>&1");
    ASSERT_EQ(install.status, 0) << install.out;
  }

  std::filesystem::path Root() const { return m_dir.Path(); }
  std::filesystem::path Installed(const std::string& relative) const { return m_dir.Path() / relative; }
  std::string Cli() const { return Quote(Installed("usr/bin/rasterra-cli").string()); }

 private:
  TempDir m_dir;
};

}  // namespace rasterra::test
