#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/cli/cli.h"
#include "imaging/format_detect.h"
#include "imaging/image_io.h"
#include "support/codec_fixtures.h"
#include "support/dng_fixture.h"
#include "support/magick_decode.h"
#include "support/png_inspect.h"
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

// The effects the test asks for, and where they must show in the output of
// "quad.png": 160 x 120 in four solid quarters, red, green / blue, yellow.
// Halved it is 80 x 60; flipped left to right green, red / yellow, blue;
// turned a quarter clockwise 60 x 80 with yellow, green / blue, red. The
// 16 x 12 magenta watermark goes top right, moved 4 left and 4 down: x 40 to
// 55, y 4 to 15. The 40 x 20 text box goes bottom left, moved 4 right and 4
// up: x 4 to 43, y 56 to 75; what reaches the image is the box less its
// outer pixel, x 5 to 42, y 57 to 74, filled with #203040, white text inside.
const char* const kEffects =
    " --resize 50% --filter lanczos3 --flip h --rotate 90"
    " --watermark-position top-right --watermark-offset -4,4"
    " --text Rasterra --text-background '#203040' --text-box 40,20 --text-position bottom-left --text-offset 4,-4";

struct Rect {
  int left, top, right, bottom;  // inclusive
};

struct Rgb {
  int r, g, b;
};

bool Near(const unsigned char* rgb, Rgb colour, int tolerance) {
  return std::abs(rgb[0] - colour.r) <= tolerance && std::abs(rgb[1] - colour.g) <= tolerance &&
         std::abs(rgb[2] - colour.b) <= tolerance;
}

// The smallest rectangle holding every pixel near `colour`.
Rect BoundsOf(const test::RgbImage& image, Rgb colour, int tolerance) {
  Rect bounds{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Near(image.At(x, y), colour, tolerance)) {
        bounds.left = std::min(bounds.left, x);
        bounds.top = std::min(bounds.top, y);
        bounds.right = std::max(bounds.right, x);
        bounds.bottom = std::max(bounds.bottom, y);
      }
  return bounds;
}

int BrightPixels(const test::RgbImage& image, const Rect& area, bool inside) {
  int count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const bool in = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
      const unsigned char* p = image.At(x, y);
      if (in == inside && std::min({p[0], p[1], p[2]}) > 200) ++count;
    }
  return count;
}

// How closely a format keeps the pixels: per channel, and the pixels of the
// text box's edge (JPEG blurs them).
struct Fidelity {
  int tolerance;
  int boxTolerance;
  int boxSlack;
};

// Checks the effects in the converted quad.png with ImageMagick's decoder.
void ExpectEffectsShown(const std::string& path, const Fidelity& fidelity) {
  const int tolerance = fidelity.tolerance;
  auto image = test::MagickDecodeRgb(path);
  ASSERT_TRUE(image) << path;
  ASSERT_EQ(image->width, 60) << path;
  ASSERT_EQ(image->height, 80) << path;
  const struct {
    int x, y;
    Rgb colour;
  } kSamples[] = {
      {2, 2, {255, 255, 0}},   // top left: yellow
      {57, 2, {0, 255, 0}},    // top right: green
      {57, 77, {255, 0, 0}},   // bottom right: red
      {2, 77, {0, 0, 255}},    // bottom left: blue
      {47, 9, {255, 0, 255}},  // inside the watermark
      {35, 9, {0, 255, 0}},    // left of it
  };
  for (const auto& sample : kSamples) {
    const unsigned char* p = image->At(sample.x, sample.y);
    EXPECT_TRUE(Near(p, sample.colour, tolerance))
        << path << " at (" << sample.x << ", " << sample.y << "): " << int{p[0]} << " " << int{p[1]} << " "
        << int{p[2]};
  }
  const Rect box = BoundsOf(*image, Rgb{32, 48, 64}, fidelity.boxTolerance);
  EXPECT_NEAR(box.left, 5, fidelity.boxSlack) << path;
  EXPECT_NEAR(box.top, 57, fidelity.boxSlack) << path;
  EXPECT_NEAR(box.right, 42, fidelity.boxSlack) << path;
  EXPECT_NEAR(box.bottom, 74, fidelity.boxSlack) << path;
  EXPECT_GT(BrightPixels(*image, Rect{4, 56, 43, 75}, true), 20) << path << ": no text in the box";
  EXPECT_EQ(BrightPixels(*image, Rect{2, 54, 45, 77}, false), 0) << path << ": text outside the box";
}

class MixedFolder : public ::testing::TestWithParam<std::pair<const char*, int>> {
 protected:
  void SetUp() override {
    if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    fs::create_directory(m_dir.Path() / "in");
    for (const auto& [corpus, name] : kInputs) fs::copy_file(test::CorpusFile(corpus), m_dir.Path() / "in" / name);
    test::WriteFileBytes(m_dir.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    test::WriteFileBytes(m_dir.File("in/clip.avi"), "RIFF\0\0\0\0AVI LIST");
    // A file the camera raw library crashes on.
    fs::copy_file(test::TestDataFile("raw/crashers/hasselblad-model-overflow.raw"), m_dir.Path() / "in" / "shot.3fr");
    // Drawn by ImageMagick, so that neither input comes from our writers.
    ASSERT_EQ(std::system(("convert -size 80x60 xc:'#ff0000' xc:'#00ff00' +append \\( -size 80x60 xc:'#0000ff' "
                           "xc:'#ffff00' +append \\) -append PNG24:" + m_dir.File("in/quad.png"))
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("convert -size 16x12 xc:'#ff00ff' PNG24:" + m_dir.File("mark.png")).c_str()), 0);
  }
  test::TempDir m_dir;
};

TEST_P(MixedFolder, ConvertsEveryReadableFileWithEffects) {
  const auto [format, code] = GetParam();
  const std::string out = m_dir.File("out");
  Process run = RunTool(std::string("convert -f ") + format + " -o " + out + kEffects + " --watermark " +
                        m_dir.File("mark.png") + " " + m_dir.File("in"));
  EXPECT_EQ(run.status, 1) << run.out;
  const std::string summary = std::to_string(kInputs.size() + 1) + " converted, 3 failed\n";
  ASSERT_GE(run.out.size(), summary.size());
  EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary) << run.out;
  EXPECT_NE(run.out.find("Error reading damaged.png ...\n\n"), std::string::npos);
  EXPECT_NE(run.out.find("Error reading clip.avi ...\n.AVI files are not supported ...\n\n"), std::string::npos);
  EXPECT_NE(run.out.find("Error reading shot.3fr ...\n\n"), std::string::npos);

  for (const auto& [corpus, name] : kInputs) {
    std::string output = out + "/" + fs::path(name).stem().string() + "." + format;
    ASSERT_TRUE(fs::exists(output)) << output << "\n" << run.out;
    EXPECT_NE(run.out.find("Writing " + output + " ...\nFile written sucessfully ..."), std::string::npos);
    EXPECT_EQ(DetectFileFormat(output, true), code) << output;
    // Halved, then turned a quarter: the sides swap.
    auto input = test::MagickDecodeRgb(test::CorpusFile(corpus));
    auto written = test::MagickDecodeRgb(output);
    ASSERT_TRUE(input && written) << output;
    EXPECT_EQ(written->width, input->height / 2) << output;
    EXPECT_EQ(written->height, input->width / 2) << output;
  }
  // JPEG is lossy; GIF has a palette of at most 256 colours.
  const std::string extension(format);
  ExpectEffectsShown(out + "/quad." + extension, extension == "jpg"   ? Fidelity{40, 24, 1}
                                                 : extension == "gif" ? Fidelity{24, 24, 0}
                                                                      : Fidelity{8, 8, 0});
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
                         ::testing::Values(UsageCase{"-f bpg x.png", "bpg"},
                                           UsageCase{"--jpg-quality 91 x.png", "91"},
                                           UsageCase{"--png-compression 10 x.png", "10"},
                                           UsageCase{"--png-filter diagonal x.png", "diagonal"},
                                           UsageCase{"--max-pixels -5 x.png", "-5"},
                                           UsageCase{"--memory-limit 2G x.png", "2G"},
                                           UsageCase{"--resize 10y x.png", "10y"},
                                           UsageCase{"--rotate 45 x.png", "45"},
                                           UsageCase{"--text-color mauve x.png", "mauve"},
                                           UsageCase{"--bogus x.png", "--bogus"},
                                           UsageCase{"--filter", "--filter"},
                                           UsageCase{"-f png", "INPUT"},
                                           UsageCase{"--settings /nonexistent/s.dat x.png", "/nonexistent"},
                                           UsageCase{"--webp-quality 101 x.png", "101"},
                                           UsageCase{"--webp-effort 7 x.png", "7"},
                                           UsageCase{"--avif-depth 9 x.png", "9"},
                                           UsageCase{"--avif-chroma 422 x.png", "422"},
                                           UsageCase{"--avif-speed 11 x.png", "11"},
                                           UsageCase{"--jxl-distance 0.05 x.png", "0.05"},
                                           UsageCase{"--jxl-distance 1x x.png", "1x"},
                                           UsageCase{"--jxl-effort 0 x.png", "0"},
                                           UsageCase{"--heic-quality -1 x.png", "-1"},
                                           UsageCase{"--webp-lossless=yes x.png", "--webp-lossless does not take"},
                                           UsageCase{"--jxl-lossless=1 x.png", "--jxl-lossless does not take"}));

// --png-filter reaches the file: every row carries the chosen filter type
// (adaptive: any), and the pixels are those of the unfiltered file.
TEST(ConvertCommand, PngFilterSetsTheRowFilterOfTheFile) {
  test::TempDir dir;
  fs::copy_file(test::CorpusFile("pngsuite/basn2c08.png"), dir.Path() / "a.png");  // 32 x 32 RGB
  std::optional<test::RgbImage> unfiltered;
  const std::pair<const char*, int> kCases[] = {{"none", 0},    {"sub", 1},  {"up", 2},
                                                {"average", 3}, {"paeth", 4}, {"adaptive", -1}};
  for (const auto& [name, type] : kCases) {
    const std::string out = dir.File(name);
    std::ostringstream log, err;
    ASSERT_EQ(RunCli({"convert", "-q", "-f", "png", "--png-filter", name, "-o", out, dir.File("a.png")}, log, err), 0)
        << err.str();
    std::ifstream file(out + "/a.png", std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), {});
    const std::vector<std::uint8_t> types = test::PngRowFilterTypes(png, 32 * 3, 32);
    ASSERT_EQ(types.size(), 32u) << name;
    for (std::size_t row = 0; row < types.size(); ++row)
      if (type >= 0) EXPECT_EQ(types[row], type) << name << " row " << row;
    if (type < 0) EXPECT_GT(std::count_if(types.begin(), types.end(), [](int t) { return t != 0; }), 0);
    const auto written = test::MagickDecodeRgb(out + "/a.png");
    ASSERT_TRUE(written);
    if (!unfiltered) unfiltered = written;
    EXPECT_EQ(written->pixels, unfiltered->pixels) << name;
  }
}

// --fast-downscale gives the size the plain resize gives, computed from the
// stored size whatever scale the JPEG was decoded at, and pixels close to it;
// other formats are not touched by it.
TEST(ConvertCommand, FastDownscaleKeepsTheTargetSizeAndLooksTheSame) {
  test::TempDir dir;
  ASSERT_EQ(std::system(("convert -size 1603x1201 -seed 4 plasma:fractal -blur 0x2 -quality 92 " + dir.File("big.jpg") +
                         " && convert " + dir.File("big.jpg") + " PNG24:" + dir.File("big.png"))
                            .c_str()),
            0);
  struct Case {
    const char* resize;
    int width, height;  // of the plain resize, from 1603 x 1201
    bool reduced;       // a JPEG is decoded at a reduced scale, so the pixels differ a little
  };
  for (const Case& c : {Case{"long:200", 200, 149, true}, Case{"25%", 400, 300, true},
                        Case{"301x0", 301, 1201, false}}) {
    for (const char* input : {"big.jpg", "big.png"}) {
      const std::string plain = dir.File(std::string("plain") + c.resize);
      const std::string fast = dir.File(std::string("fast") + c.resize);
      std::ostringstream log, err;
      ASSERT_EQ(RunCli({"convert", "-q", "--overwrite", "-f", "png", "--resize", c.resize, "-o", plain,
                        dir.File(input)},
                       log, err),
                0);
      ASSERT_EQ(RunCli({"convert", "-q", "--overwrite", "-f", "png", "--resize", c.resize, "--fast-downscale", "-o",
                        fast, dir.File(input)},
                       log, err),
                0);
      const auto a = test::MagickDecodeRgb(plain + "/big.png");
      const auto b = test::MagickDecodeRgb(fast + "/big.png");
      ASSERT_TRUE(a && b) << c.resize << " " << input;
      EXPECT_EQ(a->width, c.width) << c.resize << " " << input;
      EXPECT_EQ(a->height, c.height) << c.resize << " " << input;
      ASSERT_EQ(b->width, a->width) << c.resize << " " << input;
      ASSERT_EQ(b->height, a->height) << c.resize << " " << input;
      double sum = 0;
      for (std::size_t i = 0; i < a->pixels.size(); ++i) sum += std::abs(a->pixels[i] - b->pixels[i]);
      if (std::string(input) == "big.png" || !c.reduced) {
        EXPECT_EQ(sum, 0) << c.resize << " " << input;
      } else {
        EXPECT_GT(sum, 0) << c.resize;
        EXPECT_LT(sum / static_cast<double>(a->pixels.size()), 1.5) << c.resize;
      }
    }
  }
}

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

// A memory limit smaller than every file still converts them all, one at a
// time, with several jobs.
TEST(ConvertCommand, MemoryLimitSmallerThanTheFilesStillConvertsThem) {
  test::TempDir dir;
  for (const char* name : {"a.png", "b.png", "c.png"})
    fs::copy_file(test::CorpusFile("pngsuite/basn2c08.png"), dir.Path() / name);
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"convert", "-q", "-f", "bmp", "-j", "3", "--memory-limit", "0", dir.File("a.png"), dir.File("b.png"),
                    dir.File("c.png")}, out, err), 0) << err.str();
  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli({"convert", "-q", "-f", "bmp", "-j", "3", "--memory-limit", "1", "--resize", "4000x4000",
                    dir.File("a.png"), dir.File("b.png"), dir.File("c.png")}, out2, err2), 0) << err2.str();
  EXPECT_EQ(out2.str(), "3 converted, 0 failed\n");
}

// --raw-preview takes a camera raw file's embedded preview when it is as
// large as the resize asks (the preview then passes unchanged), and develops
// the raw data when the output is to be larger.
TEST(ConvertCommand, RawPreviewTakesTheEmbeddedPreviewWhenLargeEnough) {
  SKIP_UNLESS_TOOLS("convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> dng = test::MakeDng({});  // 64 x 48, preview 32 x 24
  test::WriteFileBytes(dir.File("shot.dng"), std::string(dng.begin(), dng.end()));
  std::uint8_t previewPixel[3];
  test::DngPreviewPixel(5, 7, previewPixel);
  auto pixelIsPreviews = [&](const test::RgbaImage& image) {
    const std::uint8_t* p = image.At(5, 7);
    return p[0] == previewPixel[0] && p[1] == previewPixel[1] && p[2] == previewPixel[2];
  };
  struct Case {
    std::vector<std::string> options;
    int width;
    bool preview;
  };
  const Case cases[] = {{{"--raw-preview", "--resize", "long:32"}, 32, true},
                        {{"--resize", "long:32"}, 32, false},
                        {{"--raw-preview", "--resize", "long:40"}, 40, false},
                        {{"--raw-preview"}, 64, false}};
  int run = 0;
  for (const Case& c : cases) {
    const std::string out = dir.File("out" + std::to_string(++run));
    std::vector<std::string> args = {"convert", "-q", "-f", "png", "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.File("shot.dng"));
    std::ostringstream stdoutText, stderrText;
    ASSERT_EQ(RunCli(args, stdoutText, stderrText), 0) << stderrText.str();
    const auto image = test::MagickRgba(out + "/shot.png");
    ASSERT_TRUE(image) << run;
    EXPECT_EQ(image->width, c.width) << run;
    EXPECT_EQ(pixelIsPreviews(*image), c.preview) << run;
  }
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
