// Files users have that older readers refused: 2-bit and RLE24 BMP, CGA, EGA
// and RGBA PCX, floating-point and odd-depth TIFF. Each fixture in
// tests/data (built by the make_variants.py beside it) is checked against an
// independent decoder: ImageMagick, or netpbm where ImageMagick cannot read
// the variant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imaging/image_io.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::MatchesRgb;
using test::TestDataFile;

bool NetpbmAvailable() {
  static const bool available = std::system("bmptopnm -version >/dev/null 2>&1") == 0;
  return available;
}

struct Loaded {
  Status status;
  TImgBitmap bitmap;
  TImgIOParams params;
};

void Load(const std::string& path, Loaded& out) {
  TImgIO io(&out.bitmap);
  out.status = io.LoadImageFile(path);
  out.params = io.Params;
}

struct VariantCase {
  const char* file;
  int tolerance;  // levels by which scaling to 8 bits may differ
  int bitsPerSample;
  int samplesPerPixel;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.file; }

class ReaderVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ReaderVariant, MatchesImageMagick) {
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick is not installed";
  const VariantCase& c = GetParam();
  const std::string path = TestDataFile(c.file);
  Loaded ours;
  Load(path, ours);
  ASSERT_TRUE(ours.status) << ours.status.error().message;
  auto reference = test::MagickDecodeRgb(path);
  ASSERT_TRUE(reference) << "ImageMagick cannot decode " << path;
  EXPECT_TRUE(MatchesRgb(ours.bitmap, *reference, c.tolerance));
  EXPECT_EQ(ours.params.BitsPerSample, c.bitsPerSample);
  EXPECT_EQ(ours.params.SamplesPerPixel, c.samplesPerPixel);
}

// ImageMagick rounds scaled samples where the reader keeps the top bits (or
// rounds floats itself), one level apart at most.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderVariant,
    ::testing::Values(VariantCase{"pcx/cga2.pcx", 0, 2, 1}, VariantCase{"pcx/ega3.pcx", 0, 3, 1},
                      VariantCase{"pcx/rgba4.pcx", 0, 8, 4}, VariantCase{"tiff/float16_grey.tif", 1, 16, 1},
                      VariantCase{"tiff/float16_rgb.tif", 1, 16, 3}, VariantCase{"tiff/float24_grey.tif", 1, 24, 1},
                      VariantCase{"tiff/float24_rgb.tif", 1, 24, 3}, VariantCase{"tiff/float32_grey.tif", 1, 32, 1},
                      VariantCase{"tiff/float32_rgb.tif", 1, 32, 3}, VariantCase{"tiff/uint1_rgb.tif", 0, 1, 3},
                      VariantCase{"tiff/uint3_grey.tif", 1, 3, 1}, VariantCase{"tiff/uint5_rgb.tif", 1, 5, 3},
                      VariantCase{"tiff/uint6_grey.tif", 1, 6, 1}, VariantCase{"tiff/uint10_rgb.tif", 1, 10, 3},
                      VariantCase{"tiff/uint12_grey.tif", 1, 12, 1}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(name.find('/') + 1);
      return name.substr(0, name.find('.'));
    });

TEST(PcxVariants, FourPlanesOfEightBitsCarryAlpha) {
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string path = TestDataFile("pcx/rgba4.pcx");
  Loaded ours;
  Load(path, ours);
  ASSERT_TRUE(ours.status) << ours.status.error().message;
  ASSERT_TRUE(ours.bitmap.HasAlphaChannel());
  auto alpha = test::MagickDecodeAlpha(path);
  ASSERT_TRUE(alpha);
  const TImgBitmap& mask = *ours.bitmap.AlphaChannelIfAny();
  for (int y = 0; y < alpha->height; ++y)
    for (int x = 0; x < alpha->width; ++x)
      EXPECT_EQ(mask.ScanLine(y)[x], alpha->At(x, y)[0]) << x << "," << y;
}

TEST(PcxVariants, BitPlanesReportTheirIndexDepthAndPalette) {
  Loaded ega;
  Load(TestDataFile("pcx/ega3.pcx"), ega);
  ASSERT_TRUE(ega.status);
  EXPECT_EQ(ega.params.ColorMapCount(), 8);
  EXPECT_EQ(ega.params.ColorMap[1], (TRGB{0, 0, 255}));  // stored blue, green, red
  Loaded cga;
  Load(TestDataFile("pcx/cga2.pcx"), cga);
  ASSERT_TRUE(cga.status);
  EXPECT_EQ(cga.params.ColorMapCount(), 4);
}

// ImageMagick refuses 2-bit BMP files; netpbm reads them.
TEST(BmpVariants, TwoBitsPerPixelMatchNetpbm) {
  if (!NetpbmAvailable()) GTEST_SKIP() << "netpbm is not installed";
  const std::string path = TestDataFile("bmp/pal2.bmp");
  Loaded ours;
  Load(path, ours);
  ASSERT_TRUE(ours.status) << ours.status.error().message;
  auto reference = test::DecodePpmFromCommand("bmptopnm '" + path + "' 2>/dev/null");
  ASSERT_TRUE(reference);
  EXPECT_TRUE(MatchesRgb(ours.bitmap, *reference));
  EXPECT_EQ(ours.params.BitsPerSample, 2);
  EXPECT_EQ(ours.params.ColorMapCount(), 4);
}

// Neither ImageMagick nor netpbm reads RLE24; the fixture codes the same
// pixels as its uncompressed twin, which ImageMagick decodes. It holds runs,
// a padded literal, an end of line that leaves a whole row black and an end
// of bitmap.
TEST(BmpVariants, Rle24DecodesToItsUncompressedTwin) {
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick is not installed";
  Loaded ours;
  Load(TestDataFile("bmp/rle24.bmp"), ours);
  ASSERT_TRUE(ours.status) << ours.status.error().message;
  auto reference = test::MagickDecodeRgb(TestDataFile("bmp/rle24_twin.bmp"));
  ASSERT_TRUE(reference);
  EXPECT_TRUE(MatchesRgb(ours.bitmap, *reference));
  EXPECT_EQ(ours.params.BMP_Compression, 1);
  EXPECT_EQ(ours.params.BMP_Version, 3);
}

}  // namespace
}  // namespace rasterra
