#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/cli/cli.h"
#include "imaging/format_detect.h"
#include "imaging/image_io.h"
#include "support/temp_dir.h"

namespace rasterra::cli {
namespace {

namespace fs = std::filesystem;

struct Process {
  int status;
  std::string out;
};

// Runs the installed command line tool; standard error is dropped.
Process RunTool(const std::string& arguments) {
  std::string command = std::string(RASTERRA_BIN_DIR) + "/rasterra-cli " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), got);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// One readable file of each input format, a damaged one and an unsupported one.
const std::vector<std::pair<std::string, std::string>> kInputs = {
    {"pngsuite/basn2c08.png", "photo_png.png"},
    {"bmpsuite-2.8/g/rgb24.bmp", "photo_bmp.bmp"},
    {"libjpeg-turbo-testimages/testorig.jpg", "photo_jpg.jpg"},
    {"libtiffpic/jim___ah.tif", "photo_tif.tif"},
    {"zigimg-test-suite/fixtures/pcx/test-bpp8.pcx", "photo_pcx.pcx"},
    {"zigimg-test-suite/fixtures/tga/ctc24.tga", "photo_tga.tga"},
    {"zigimg-test-suite/fixtures/netpbm/ppm_binary_rgb24.ppm", "photo_ppm.ppm"},
    {"pillow/hopper_mask.ico", "photo_ico.ico"},
    {"openjpeg-data/input/conformance/p0_12.j2k", "photo_j2k.j2k"},
};

class MixedFolder : public ::testing::TestWithParam<std::pair<const char*, int>> {
 protected:
  void SetUp() override {
    fs::create_directory(m_dir.Path() / "in");
    for (const auto& [corpus, name] : kInputs) fs::copy_file(test::CorpusFile(corpus), m_dir.Path() / "in" / name);
    test::WriteFileBytes(m_dir.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    test::WriteFileBytes(m_dir.File("in/clip.avi"), "RIFF\0\0\0\0AVI LIST");
  }
  test::TempDir m_dir;
};

TEST_P(MixedFolder, ConvertsEveryReadableFileWithEffects) {
  const auto [format, code] = GetParam();
  const std::string out = m_dir.File("out");
  const std::string logo = std::string(RASTERRA_BIN_DIR) + "/logo.png";
  Process run = RunTool(std::string("convert -f ") + format + " -o " + out +
                        " --resize 50% --filter lanczos3 --flip h --rotate 90 --watermark " + logo +
                        " --watermark-transparency 128 --text 'Rasterra\\ntest' --text-shadow"
                        " --text-background '#203040' --text-box 200,40 " +
                        m_dir.File("in"));
  EXPECT_EQ(run.status, 1) << run.out;
  const std::string summary = std::to_string(kInputs.size()) + " converted, 2 failed\n";
  ASSERT_GE(run.out.size(), summary.size());
  EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary) << run.out;
  EXPECT_NE(run.out.find("Error reading damaged.png ...\n\n"), std::string::npos);
  EXPECT_NE(run.out.find("Error reading clip.avi ...\n.AVI files are not supported ...\n\n"), std::string::npos);

  for (const auto& [corpus, name] : kInputs) {
    std::string output = out + "/" + fs::path(name).stem().string() + "." + format;
    ASSERT_TRUE(fs::exists(output)) << output << "\n" << run.out;
    EXPECT_NE(run.out.find("Writing " + output + " ...\nFile written sucessfully ..."), std::string::npos);
    EXPECT_EQ(DetectFileFormat(output, true), code) << output;
    TImgBitmap bitmap;
    TImgIO io(&bitmap);
    EXPECT_TRUE(io.LoadImageFile(output)) << output;
    EXPECT_GT(bitmap.Width(), 0);
  }
  EXPECT_FALSE(fs::exists(out + "/damaged." + std::string(format)));
  EXPECT_FALSE(fs::exists(out + "/clip." + std::string(format)));
}

INSTANTIATE_TEST_SUITE_P(Formats, MixedFolder,
                         ::testing::Values(std::make_pair("bmp", 5), std::make_pair("jpg", 3),
                                           std::make_pair("png", 8), std::make_pair("tif", 1),
                                           std::make_pair("gif", 2), std::make_pair("pcx", 4),
                                           std::make_pair("tga", 11)),
                         [](const auto& info) { return std::string(info.param.first); });

struct UsageCase {
  const char* arguments;
  const char* named;  // what the message must name
};

class ConvertUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ConvertUsage, BadOptionsExitWithTwoAndConvertNothing) {
  std::ostringstream out, err;
  std::vector<std::string> args{"convert"};
  std::istringstream words(GetParam().arguments);
  for (std::string word; words >> word;) args.push_back(word);
  EXPECT_EQ(RunCli(args, out, err), kExitUsage);
  EXPECT_NE(err.str().find(GetParam().named), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertUsage,
                         ::testing::Values(UsageCase{"-f webp x.png", "webp"},
                                           UsageCase{"--jpg-quality 91 x.png", "91"},
                                           UsageCase{"--png-compression 10 x.png", "10"},
                                           UsageCase{"--max-pixels -5 x.png", "-5"},
                                           UsageCase{"--resize 10y x.png", "10y"},
                                           UsageCase{"--rotate 45 x.png", "45"},
                                           UsageCase{"--text-color mauve x.png", "mauve"},
                                           UsageCase{"--bogus x.png", "--bogus"},
                                           UsageCase{"--filter", "--filter"},
                                           UsageCase{"-f png", "INPUT"},
                                           UsageCase{"--settings /nonexistent/s.dat x.png", "/nonexistent"}));

// An input beyond --max-pixels is refused with the limit named; 0 lifts it.
TEST(ConvertCommand, MaxPixelsRefusesLargerInputs) {
  test::TempDir dir;
  fs::copy_file(test::CorpusFile("pngsuite/basn2c08.png"), dir.Path() / "a.png");  // 32 x 32
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"convert", "-q", "-f", "bmp", "--max-pixels", "1000", dir.File("a.png")}, out, err), 1);
  EXPECT_NE(err.str().find("exceeds the limit of 1000 pixels"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(dir.Path() / "a.bmp"));
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli({"convert", "-q", "-f", "bmp", "--max-pixels", "0", dir.File("a.png")}, out2, err2), 0) << err2.str();
  EXPECT_TRUE(fs::exists(dir.Path() / "a.bmp"));
}

TEST(ConvertCommand, QuietPrintsOnlyTheSummaryAndMissingInputsFail) {
  test::TempDir dir;
  fs::copy_file(test::CorpusFile("pngsuite/basn2c08.png"), dir.Path() / "a.png");
  Process run = RunTool("convert -q -f bmp " + dir.File("a.png") + " " + dir.File("missing.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "1 converted, 1 failed\n");
  EXPECT_TRUE(fs::exists(dir.Path() / "a.bmp"));
  Process again = RunTool("convert -q -f bmp " + dir.File("a.png"));
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "a(1).bmp"));
}

}  // namespace
}  // namespace rasterra::cli
