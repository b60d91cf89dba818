// rasterra-cli writing WebP, AVIF, JPEG XL and HEIC: each option reaches the
// file as the codec projects' own tools see it, transparency survives the
// whole conversion, and a failed write leaves nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "imaging/writers/heic_writer.h"
#include "support/codec_fixtures.h"

namespace rasterra::cli {
namespace {

namespace fs = std::filesystem;

struct FormatCase {
  const char* name;
  std::vector<std::string> options;
  const char* extension;
  const char* probe;                    // "%in": the written file
  std::vector<std::string> probeLines;  // each must be in the probe's output
  const char* decoder;                  // "%in" to the PNG "%out"
  int tolerance;                        // per channel, colour and alpha
  const char* readBack;                 // the status log's line after the written file's values
};

std::string Expand(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"%in", in}, {"%out", out}})
    for (std::size_t at = command.find(key); at != std::string::npos; at = command.find(key))
      command.replace(at, key.size(), "'" + value + "'");
  return command;
}

class CliLibraryFormat : public ::testing::TestWithParam<FormatCase> {};

// The input is drawn by ImageMagick: four solid quarters, the right half
// half transparent, so that colour and alpha can be told apart in every
// format, lossy ones included.
TEST_P(CliLibraryFormat, OptionsAndAlphaReachTheFile) {
  const FormatCase& c = GetParam();
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed (make deps)";
  for (const char* command : {c.probe, c.decoder}) {
    const std::string tool = std::string(command).substr(0, std::string(command).find(' '));
    if (!test::ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed (make deps)";
  }
  if (std::string(c.extension) == "heic" && !HeicEncoderAvailable()) GTEST_SKIP() << "libheif has no HEVC encoder";
  test::TempDir dir;
  const std::string input = dir.File("quad.png");
  ASSERT_EQ(std::system(("convert -size 32x24 xc:'#ff0000' xc:'#00ff0080' +append \\( -size 32x24 xc:'#0000ff' "
                         "xc:'#ffff0080' +append \\) -append PNG32:" + input)
                            .c_str()),
            0);
  std::vector<std::string> args{"convert", "-o", dir.File("out")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(input);
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(args, out, err), 0) << err.str();
  const std::string written = dir.File(std::string("out/quad.") + c.extension);
  ASSERT_TRUE(fs::exists(written));
  EXPECT_NE(out.str().find(std::string("\n") + c.readBack + "\n"), std::string::npos) << out.str();

  const test::CommandOutput probe = test::RunCommand(Expand(c.probe, written, ""));
  ASSERT_TRUE(probe.ok) << probe.text;
  for (const std::string& line : c.probeLines) EXPECT_NE(probe.text.find(line), std::string::npos) << probe.text;

  const std::string png = dir.File("decoded.png");
  auto decoded = test::DecodeThroughPng(Expand(c.decoder, written, png), png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->rgb.width, 64);
  ASSERT_EQ(decoded->rgb.height, 48);
  struct Sample {
    int x, y;
    int r, g, b, a;
  };
  // Away from the quarters' edges, where lossy codecs blur.
  for (const Sample& s : {Sample{8, 6, 255, 0, 0, 255}, Sample{56, 6, 0, 255, 0, 128},
                          Sample{8, 42, 0, 0, 255, 255}, Sample{56, 42, 255, 255, 0, 128}}) {
    const unsigned char* rgb = decoded->rgb.At(s.x, s.y);
    const int alpha = decoded->alpha.At(s.x, s.y)[0];
    EXPECT_NEAR(rgb[0], s.r, c.tolerance) << "red at " << s.x << "," << s.y;
    EXPECT_NEAR(rgb[1], s.g, c.tolerance) << "green at " << s.x << "," << s.y;
    EXPECT_NEAR(rgb[2], s.b, c.tolerance) << "blue at " << s.x << "," << s.y;
    EXPECT_NEAR(alpha, s.a, c.tolerance) << "alpha at " << s.x << "," << s.y;
  }
}

const FormatCase kFormatCases[] = {
    {"WebpLossless", {"-f", "webp", "--webp-lossless", "--webp-effort", "0"}, "webp", "webpinfo %in",
     {"Format: Lossless", "Alpha: 1"}, "dwebp %in -o %out", 0, "WebP Compression: Lossless ..."},
    {"WebpLossy", {"-f", "webp", "--webp-quality", "70"}, "webp", "webpinfo %in", {"Format: Lossy", "Alpha: 1"},
     "dwebp %in -o %out", 12, "WebP Quality: 70 ..."},
    {"Avif10Bit444", {"--format=avif", "--avif-depth=10", "--avif-chroma", "444", "--avif-speed", "10"}, "avif",
     "avifdec --info %in", {"Bit Depth      : 10", "Format         : YUV444", "Alpha          :"},
     "avifdec -d 8 %in %out", 12, "AVIF Chroma: 4:4:4 ..."},
    {"Avif8Bit420", {"-f", "avif", "--avif-quality", "80", "--avif-speed", "9"}, "avif", "avifdec --info %in",
     {"Bit Depth      : 8", "Format         : YUV420"}, "avifdec -d 8 %in %out", 12, "AVIF Quality: 80 ..."},
    {"JxlLossless", {"-f", "jxl", "--jxl-lossless", "--jxl-effort", "1"}, "jxl", "jxlinfo %in",
     {"lossless", "8-bit RGBA"}, "djxl %in %out", 0, "JPEG XL Compression: Lossless ..."},
    {"JxlDistance", {"-f", "jxl", "--jxl-distance", "1.5", "--jxl-effort", "3"}, "jxl", "jxlinfo %in",
     {"lossy", "8-bit RGBA"}, "djxl %in %out", 12, "JPEG XL Distance: 1.5 ..."},
    {"Heic", {"-f", "heic", "--heic-quality", "80"}, "heic", "heif-info %in", {"alpha channel: yes"},
     "heif-convert %in %out", 12, "HEIC Quality: 80 ..."},
};

INSTANTIATE_TEST_SUITE_P(Formats, CliLibraryFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A width WebP cannot hold fails the file; nothing is left in the output
// folder, neither the output nor its temporary file.
TEST(CliLibraryFormats, FailedWriteLeavesNoFile) {
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed (make deps)";
  test::TempDir dir;
  ASSERT_EQ(std::system(("convert -size 8x2 xc:'#336699' PNG24:" + dir.File("small.png")).c_str()), 0);
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"convert", "-f", "webp", "--resize", "16384x2", "-o", dir.File("out"), dir.File("small.png")},
                   out, err),
            1);
  EXPECT_NE(out.str().find("Error writing file ..."), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("exceeds the 16383 pixels per side WebP holds"), std::string::npos) << err.str();
  EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
}

}  // namespace
}  // namespace rasterra::cli
