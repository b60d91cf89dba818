#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli.h"
#include "support/temp_dir.h"

namespace rasterra::cli {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun RunCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CliInfo, UsageErrorsExitWithTwo) {
  EXPECT_EQ(RunCommand({}).status, kExitUsage);
  EXPECT_EQ(RunCommand({"info"}).status, kExitUsage);
  CliRun unknown = RunCommand({"frobnicate"});
  EXPECT_EQ(unknown.status, kExitUsage);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
}

TEST(CliInfo, HelpAndVersion) {
  CliRun help = RunCommand({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("info FILE"), std::string::npos);
  CliRun version = RunCommand({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out.rfind("rasterra-cli ", 0), 0u);
}

TEST(CliInfo, PrintsParametersOfEachFileAndGoesOnAfterAMissingOne) {
  test::TempDir dir;
  std::string png = test::CorpusFile("pngsuite/basn2c08.png");
  CliRun run = RunCommand({"info", dir.File("missing.png"), png});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("missing.png"), std::string::npos);
  const std::string expected = "File: " + png +
                               "\nDetected: 8 Portable Network Graphics (PNG)\n"
                               "FileType: 8 Portable Network Graphics (PNG)\n"
                               "Width: 32\nHeight: 32\nDpiX: 300\nDpiY: 300\n"
                               "BitsPerSample: 8\nSamplesPerPixel: 3\nColorMapCount: 0\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

TEST(CliInfo, UnreadableContentIsAnErrorLine) {
  test::TempDir dir;
  std::string path = dir.File("noise.png");
  test::WriteFileBytes(path, std::string(300, 'z'));
  CliRun run = RunCommand({"info", path});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.out.find("Error: "), std::string::npos);
}

}  // namespace
}  // namespace rasterra::cli
