#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(RASTERRA_TEST_DATA_DIR) / ".." / ".." / "examples";

struct Output {
  int status;
  std::string text;
};

Output RunShell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string text;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The shell commands of an example: lines joined where they end in "\";
// of a YAML file, every string in it.
std::vector<std::string> CommandsOf(const fs::path& example) {
  std::string text;
  if (example.extension() == ".yaml") {
    Output strings = RunShell(
        "python3 -c 'import sys, yaml\n"
        "def walk(n):\n"
        "    if isinstance(n, dict): [walk(v) for v in n.values()]\n"
        "    elif isinstance(n, list): [walk(v) for v in n]\n"
        "    elif isinstance(n, str): print(n.replace(\"\\n\", \" \"))\n"
        "[walk(d) for d in yaml.safe_load_all(open(sys.argv[1]))]' " +
        Quoted(example));
    EXPECT_EQ(strings.status, 0) << strings.text;
    text = strings.text;
  } else {
    text = test::ReadFileBytes(example.string());
    text = std::regex_replace(text, std::regex("\\\\\n"), " ");
  }
  std::vector<std::string> commands;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("rasterra-cli convert");
    if (at != std::string::npos && line.compare(0, 1, "#") != 0) commands.push_back(line.substr(at));
  }
  return commands;
}

// Every example parses, and each rasterra-cli command in it uses only
// options that `rasterra-cli convert --help` lists, with a shard "K/N".
TEST(Examples, ParseAndUseOnlyExistingOptions) {
  const Output help = RunShell(std::string(RASTERRA_BIN_DIR) + "/rasterra-cli convert --help");
  ASSERT_EQ(help.status, 0);
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    const fs::path& path = entry.path();
    SCOPED_TRACE(path.filename().string());
    ++examples;
    if (path.extension() == ".yaml") {
      Output parsed = RunShell("python3 -c 'import sys, yaml; list(yaml.safe_load_all(open(sys.argv[1])))' " + Quoted(path));
      EXPECT_EQ(parsed.status, 0) << parsed.text;
    } else {
      Output checked = RunShell("bash -n " + Quoted(path));
      EXPECT_EQ(checked.status, 0) << checked.text;
    }
    const std::vector<std::string> commands = CommandsOf(path);
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands) {
      const std::regex option("(^|\\s)(--?[a-z][a-z-]*)");
      for (std::sregex_iterator it(command.begin(), command.end(), option), end; it != end; ++it) {
        const std::string name = (*it)[2];
        EXPECT_TRUE(std::regex_search(help.text, std::regex("(^|[ ,])" + name + "([ ,\n]|$)"))) << name;
      }
      EXPECT_TRUE(std::regex_search(command, std::regex("--shard \"[^\"]+/[^\"]+\""))) << command;
    }
  }
  EXPECT_EQ(examples, 3);
}

}  // namespace
}  // namespace rasterra
