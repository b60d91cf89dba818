#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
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
    if (path.filename() == "Containerfile") continue;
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
  EXPECT_GT(examples, 0);
}

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = test::ReadFileBytes(entry.path().string());
  return files;
}

// GNU parallel hands the command to a shell again: paths with blanks and
// quotes must reach the tool as they are, and the shards give what one run gives.
TEST(Examples, GnuParallelConvertsPathsWithSpaces) {
  if (RunShell("command -v parallel").status != 0) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  test::TempDir dir;
  const fs::path photos = dir.Path() / "my photos";
  fs::create_directories(photos / "sub folder");
  const fs::path corpus = fs::path(RASTERRA_CORPUS_DIR) / "pngsuite";
  fs::copy_file(corpus / "basn2c08.png", photos / "a b.png");
  fs::copy_file(corpus / "basn0g08.png", photos / "sub folder" / "it's.png");
  fs::copy_file(corpus / "basn6a08.png", photos / "c.png");
  const std::string path = "PATH=" + Quoted(std::string(RASTERRA_BIN_DIR)) + ":\"$PATH\" ";
  const Output sharded = RunShell("cd " + Quoted(dir.Path()) + " && " + path + "SHARDS=3 HOSTS=: bash " +
                                  Quoted(kExamples / "gnu-parallel-hosts.sh") + " 'my photos' 'my out'");
  ASSERT_EQ(sharded.status, 0) << sharded.text;
  const Output whole = RunShell(std::string(RASTERRA_BIN_DIR) + "/rasterra-cli convert --quiet --format jpg "
                                "--jpg-quality 85 --resize long:2048 --output-dir " + Quoted(dir.Path() / "whole") +
                                " " + Quoted(photos));
  ASSERT_EQ(whole.status, 0) << whole.text;
  const auto expected = FilesBelow(dir.Path() / "whole");
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_TRUE(FilesBelow(dir.Path() / "my out") == expected);
}

struct SlurmCase {
  std::string environment;  // the array's variables as Slurm sets them, and SHARDS
  std::string shard;        // what --shard must be; empty: the script refuses to run
};

// The shard count is the whole array's: from SHARDS, or from the array when
// it is the whole range 1-N; never from a rerun subset such as --array=3,7.
TEST(Examples, SlurmArrayTakesTheShardCountOfTheWholeArray) {
  test::TempDir dir;
  // A stand-in for the tool that writes down its arguments, one a line.
  fs::create_directories(dir.Path() / "bin");
  test::WriteFileBytes(dir.File("bin/rasterra-cli"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ARGS_FILE\"\n");
  fs::permissions(dir.Path() / "bin/rasterra-cli", fs::perms::owner_all);
  const std::vector<SlurmCase> cases = {
      {"SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=16 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=16", "3/16"},
      {"SLURM_ARRAY_TASK_ID=7 SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_MAX=7 SHARDS=16", "7/16"},
      {"SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_MAX=7", ""},
      {"SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=7", ""},
  };
  for (const SlurmCase& c : cases) {
    SCOPED_TRACE(c.environment);
    fs::remove(dir.Path() / "args");
    const Output run = RunShell("env -u SHARDS PATH=" + Quoted(dir.Path() / "bin") + ":\"$PATH\" ARGS_FILE=" +
                                Quoted(dir.Path() / "args") + " INPUT='/in put' OUTPUT=/out SLURM_CPUS_PER_TASK=4 " +
                                c.environment + " bash " + Quoted(kExamples / "slurm-array.sbatch"));
    if (c.shard.empty()) {
      EXPECT_EQ(run.status, 2) << run.text;
      EXPECT_NE(run.text.find("SHARDS"), std::string::npos) << run.text;
      EXPECT_FALSE(fs::exists(dir.Path() / "args"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.text;
    const std::string args = test::ReadFileBytes(dir.File("args"));
    EXPECT_NE(args.find("\n--shard\n" + c.shard + "\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n--jobs\n4\n"), std::string::npos) << args;
    EXPECT_EQ(args.substr(args.size() - 9), "\n/in put\n");
  }
}

// What the cluster examples ask of the cluster, read from their own text by
// Python: the job's failure policy, and memory for every job at the pixel limit.
TEST(Examples, ClusterJobsStopOnUsageErrorsAndHaveMemoryForTheirPixelLimit) {
  // A conversion holds about 8 bytes per source pixel at its peak (measured
  // with /usr/bin/time: 287 MB for 48 megapixels of RGB, 354 MB with alpha),
  // and the program about 64 MB.
  const Output checked = RunShell(
      "python3 -c 'import re, sys, yaml\n"
      "job = yaml.safe_load(open(sys.argv[1]))\n"
      "pod = job[\"spec\"][\"template\"][\"spec\"]\n"
      "assert pod[\"restartPolicy\"] == \"Never\", \"podFailurePolicy needs restartPolicy Never\"\n"
      "rules = job[\"spec\"][\"podFailurePolicy\"][\"rules\"]\n"
      "assert any(r[\"action\"] == \"FailJob\" and r[\"onExitCodes\"][\"operator\"] == \"In\" and 2 in r[\"onExitCodes\"][\"values\"]"
      " and r[\"onExitCodes\"][\"containerName\"] == pod[\"containers\"][0][\"name\"] for r in rules if \"onExitCodes\" in r), rules\n"
      "c = pod[\"containers\"][0]\n"
      "units = {\"Mi\": 2**20, \"Gi\": 2**30}\n"
      "m = re.fullmatch(r\"(\\d+)(Mi|Gi)\", c[\"resources\"][\"limits\"][\"memory\"])\n"
      "limit = int(m.group(1)) * units[m.group(2)]\n"
      "command = \" \".join(c[\"args\"])\n"
      "jobs = int(re.search(r\"--jobs (\\d+)\", command).group(1))\n"
      "pixels = int(re.search(r\"--max-pixels (\\d+)\", command).group(1))\n"
      "assert 0 < pixels and limit >= jobs * pixels * 8 + 64 * 2**20, (limit, jobs, pixels)\n"
      "slurm = open(sys.argv[2]).read()\n"
      "cpus = int(re.search(r\"#SBATCH --cpus-per-task=(\\d+)\", slurm).group(1))\n"
      "per_cpu = int(re.search(r\"#SBATCH --mem-per-cpu=(\\d+)G\", slurm).group(1)) * 2**30\n"
      "pixels = int(re.search(r\"--max-pixels (\\d+)\", slurm).group(1))\n"
      "assert \"SLURM_CPUS_PER_TASK\" in re.search(r\"--jobs (\\S+)\", slurm).group(1)\n"
      "assert 0 < pixels and cpus * per_cpu >= cpus * pixels * 8 + 64 * 2**20, (cpus, per_cpu, pixels)\n"
      "' " + Quoted(kExamples / "kubernetes-indexed-job.yaml") + " " + Quoted(kExamples / "slurm-array.sbatch"));
  EXPECT_EQ(checked.status, 0) << checked.text;
}

// The container recipe starts from Debian 12 and installs the package from
// where `make package` writes it.
TEST(Examples, ContainerfileInstallsThePackageOnDebian12) {
  const std::string recipe = test::ReadFileBytes((kExamples / "Containerfile").string());
  const std::string makefile = test::ReadFileBytes((kExamples / ".." / "Makefile").string());
  std::smatch packageDir;
  ASSERT_TRUE(std::regex_search(makefile, packageDir, std::regex("\nPACKAGE_DIR \\?= (\\S+)\n")));
  EXPECT_TRUE(std::regex_search(recipe, std::regex("\nFROM [^\n]*debian:(12|bookworm)[^\n]*\n")));
  EXPECT_NE(recipe.find("\nCOPY " + packageDir[1].str() + "/rasterra_*.deb "), std::string::npos);
  EXPECT_TRUE(std::regex_search(recipe, std::regex("apt-get install [^\n]*/tmp/rasterra_\\*\\.deb")));
  const std::string job = test::ReadFileBytes((kExamples / "kubernetes-indexed-job.yaml").string());
  std::smatch tag;
  ASSERT_TRUE(std::regex_search(job, tag, std::regex("image: (\\S+)\n")));
  EXPECT_NE(recipe.find("podman build -f examples/Containerfile -t " + tag[1].str() + " ."), std::string::npos);
  EXPECT_NE(recipe.find("podman push " + tag[1].str()), std::string::npos);
}

}  // namespace
}  // namespace rasterra
