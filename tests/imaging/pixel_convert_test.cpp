/*
 * Tests how TImgBitmap converts pixels between formats, using small bitmaps whose expected bytes
 * can be worked out by hand. ConvertToPixelFormat is checked from pf24RGB to the grey formats,
 * from each stored format back to pf24RGB, through round trips, and to bilevel by a mean
 * threshold. Each test builds fresh bitmaps with MakeSample or the fixture helpers and reads the
 * results through ScanLine, GetPixel24 or GetBit. The grey weights are shared process-wide, so the
 * test that changes them puts the saved value back. A parameterised table then checks which format
 * CoerceToFormats picks from an allowed set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetBit;
using test::GetPixel24;
using test::SetPixel24;

// A 3 x 2 pf24RGB image with distinct colours (blue, green, red order).
void MakeSample(TImgBitmap& b) {
  // The buffer is filled with zero first, and then every pixel is set. An ASSERT in a void helper
  // returns only from the helper, so the calling test keeps running.
  ASSERT_TRUE(b.AllocateFilled(3, 2, pf24RGB, 0));
  SetPixel24(b, 0, 0, {0, 0, 0});
  SetPixel24(b, 1, 0, {255, 255, 255});
  // This pixel has red 200, green 20 and blue 10. The grey checks below use it as their main
  // worked example.
  SetPixel24(b, 2, 0, {10, 20, 200});
  SetPixel24(b, 0, 1, {100, 150, 50});
  SetPixel24(b, 1, 1, {0, 255, 0});
  SetPixel24(b, 2, 1, {128, 128, 128});
}

TEST(PixelConvert, From24ToGreyFormats) {
  TImgBitmap b;
  MakeSample(b);
  ASSERT_TRUE(b.ConvertToPixelFormat(pf8g));
  EXPECT_EQ(b.PixelFormat(), pf8g);
  EXPECT_EQ(b.BitCount(), 8);
  // (21 r + 71 g + 8 b) / 100
  EXPECT_EQ(b.ScanLine(0)[2], (21 * 200 + 71 * 20 + 8 * 10) / 100);
  // Pixel (0, 1) has red 50, green 150 and blue 100, so (1050 + 10650 + 800) / 100 = 125.
  EXPECT_EQ(b.ScanLine(1)[0], (21 * 50 + 71 * 150 + 8 * 100) / 100);
  // Pure green gives 18105 / 100. Integer division truncates this to 181.
  EXPECT_EQ(b.ScanLine(1)[1], (71 * 255) / 100);

  TImgBitmap c;
  MakeSample(c);
  ASSERT_TRUE(c.ConvertToPixelFormat(pf16g));
  // Each pf16g sample takes two bytes with the low byte first, so the high byte is shifted up by
  // 8.
  auto grey16 = [&](int x, int y) { return c.ScanLine(y)[2 * x] | (c.ScanLine(y)[2 * x + 1] << 8); };
  // The three weights add up to 257000. White therefore maps to 255 * 257000 / 1000 = 65535, which
  // is the value the next check expects.
  EXPECT_EQ(grey16(2, 0), (200 * 54484 + 20 * 183241 + 10 * 19275) / 1000);
  EXPECT_EQ(grey16(1, 0), 65535);

  TImgBitmap f;
  MakeSample(f);
  ASSERT_TRUE(f.ConvertToPixelFormat(pf32f));
  float v;
  // Offset 8 is pixel 2 of row 0, since each float takes 4 bytes.
  std::memcpy(&v, f.ScanLine(0) + 8, 4);
  EXPECT_NEAR(v, (0.2126 * 200 + 0.7152 * 20 + 0.0722 * 10) / 255, 1e-6);
}

TEST(PixelConvert, GreyWeightsAreProcessWide) {
  // ProcessGreyWeights returns a reference to state that the whole process shares. The old value
  // is saved here so it can be put back for other tests.
  GreyWeights saved = ProcessGreyWeights();
  // Only the third weight is non-zero, so the grey value is blue * 100 / 100. Pixel (2, 0) has
  // blue 10, which gives 10.
  ProcessGreyWeights() = GreyWeights{0, 0, 100};
  TImgBitmap b;
  MakeSample(b);
  ASSERT_TRUE(b.ConvertToPixelFormat(pf8g));
  EXPECT_EQ(b.ScanLine(0)[2], 10);  // blue only
  ProcessGreyWeights() = saved;
}

TEST(PixelConvert, To24FromEveryStoredFormat) {
  // pf1g: bit 1 white, bit 0 black.
  TImgBitmap bilevel;
  ASSERT_TRUE(bilevel.AllocateFilled(10, 1, pf1g, 0));
  // Pixels are packed from the most significant bit: 0xA0 is 10100000, so bits 0 and 2 are set.
  bilevel.ScanLine(0)[0] = 0xA0;  // pixels 0 and 2 white
  // 0x40 in the second byte is its second bit from the top, which is pixel 8 + 1 = 9.
  bilevel.ScanLine(0)[1] = 0x40;  // pixel 9 white
  ASSERT_TRUE(bilevel.ConvertToPixelFormat(pf24RGB));
  EXPECT_EQ(GetPixel24(bilevel, 0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(GetPixel24(bilevel, 1, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(GetPixel24(bilevel, 2, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(GetPixel24(bilevel, 9, 0), (TRGB{255, 255, 255}));

  // pf8p: the palette entry of the index.
  TImgBitmap indexed;
  test::MakeIndexed(indexed, 3, 1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  ASSERT_TRUE(indexed.ConvertToPixelFormat(pf24RGB));
  EXPECT_EQ(GetPixel24(indexed, 2, 0), (TRGB{7, 8, 9}));

  // pf16g: the high byte; with a grey range, scaled.
  TImgBitmap grey16;
  ASSERT_TRUE(grey16.Allocate(2, 1, pf16g));
  // The comma operator sets both bytes. Stored low byte first, they make 0x1234, whose high byte
  // 0x12 becomes every channel.
  grey16.ScanLine(0)[0] = 0x34, grey16.ScanLine(0)[1] = 0x12;
  grey16.ScanLine(0)[2] = 0xFF, grey16.ScanLine(0)[3] = 0xFF;
  ASSERT_TRUE(grey16.ConvertToPixelFormat(pf24RGB));
  EXPECT_EQ(GetPixel24(grey16, 0, 0), (TRGB{0x12, 0x12, 0x12}));

  TImgBitmap ranged;
  ASSERT_TRUE(ranged.Allocate(3, 1, pf8g));
  ranged.ScanLine(0)[0] = 10, ranged.ScanLine(0)[1] = 60, ranged.ScanLine(0)[2] = 200;
  // With a grey range of 10 to 110, sample 60 maps to (60 - 10) / 100 * 255 = 127.5, truncated to
  // 127. Sample 10 maps to 0.
  ranged.GreyMin = 10;
  ranged.GreyMax = 110;
  ASSERT_TRUE(ranged.ConvertToPixelFormat(pf24RGB));
  EXPECT_EQ(GetPixel24(ranged, 0, 0).r, 0);
  EXPECT_EQ(GetPixel24(ranged, 1, 0).r, 127);  // trunc(50 / 100 * 255)
  EXPECT_EQ(GetPixel24(ranged, 2, 0).r, 255);  // clamped to the maximum

  // pfCMYK: red = c * k / 255 with inverted bytes.
  TImgBitmap cmyk;
  ASSERT_TRUE(cmyk.Allocate(1, 1, pfCMYK));
  std::uint8_t ink[4] = {200, 100, 50, 128};
  std::memcpy(cmyk.ScanLine(0), ink, 4);
  ASSERT_TRUE(cmyk.ConvertToPixelFormat(pf24RGB));
  // TRGB lists blue first. Red is 200 * 128 / 255 = 100, green is 100 * 128 / 255 = 50 and blue is
  // 50 * 128 / 255 = 25.
  EXPECT_EQ(GetPixel24(cmyk, 0, 0), (TRGB{50 * 128 / 255, 100 * 128 / 255, 200 * 128 / 255}));

  // pfRGB48: high bytes, red first in the file order.
  TImgBitmap rgb48;
  ASSERT_TRUE(rgb48.Allocate(1, 1, pfRGB48));
  // Each 16-bit sample is stored low byte first, so the high bytes are 0xAA, 0xBB and 0xCC. Red
  // comes first, so red is 0xAA.
  std::uint8_t samples[6] = {0x00, 0xAA, 0x00, 0xBB, 0x00, 0xCC};
  std::memcpy(rgb48.ScanLine(0), samples, 6);
  ASSERT_TRUE(rgb48.ConvertToPixelFormat(pf24RGB));
  EXPECT_EQ(GetPixel24(rgb48, 0, 0), (TRGB{0xCC, 0xBB, 0xAA}));

  // pf32f: trunc(v * 255).
  TImgBitmap real;
  ASSERT_TRUE(real.Allocate(1, 1, pf32f));
  float half = 0.5f;
  std::memcpy(real.ScanLine(0), &half, 4);
  ASSERT_TRUE(real.ConvertToPixelFormat(pf24RGB));
  // 0.5 * 255 = 127.5, which truncates to 127 in every channel.
  EXPECT_EQ(GetPixel24(real, 0, 0), (TRGB{127, 127, 127}));
}

TEST(PixelConvert, RoundTripsThatKeepPixels) {
  TImgBitmap original;
  test::MakeGradient(original, 17, 5);
  for (TImgPixelFormat f : {pf32RGB, pfRGB48, pfCMYK}) {
    TImgBitmap b;
    ASSERT_TRUE(b.Assign(original));
    ASSERT_TRUE(b.ConvertToPixelFormat(f));
    EXPECT_EQ(b.PixelFormat(), f);
    ASSERT_TRUE(b.ConvertToPixelFormat(pf24RGB));
    // pfCMYK is given a bound of 1 instead of 0, so only that round trip may be off by one.
    EXPECT_IMAGES_EQUAL(b, original, f == pfCMYK ? 1 : 0) << PixelFormatName(f);
  }
  TImgBitmap b;
  ASSERT_TRUE(b.Assign(original));
  ASSERT_TRUE(b.ConvertToPixelFormat(pf32RGB));
  // This is the fourth byte of the last pixel (x 16) in the last row (y 4). Converting to pf32RGB
  // must set it to 255.
  EXPECT_EQ(b.ScanLine(4)[4 * 16 + 3], 255);
}

TEST(PixelConvert, ToBilevelByMeanThreshold) {
  TImgBitmap uniform;
  // Every pixel is 77, so each one equals the mean. The checks show that a pixel equal to the
  // threshold becomes a set bit.
  ASSERT_TRUE(uniform.AllocateFilled(9, 3, pf24RGB, 77));
  ASSERT_TRUE(uniform.ConvertToPixelFormat(pf1g));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_TRUE(GetBit(uniform, x, y));

  TImgBitmap b;
  MakeSample(b);
  ASSERT_TRUE(b.ConvertToPixelFormat(pf1g));
  // Mean luminance of the sample lies between the dark and the bright pixels.
  EXPECT_FALSE(GetBit(b, 0, 0));
  EXPECT_TRUE(GetBit(b, 1, 0));
  EXPECT_TRUE(GetBit(b, 1, 1));
}

TEST(PixelConvert, SameFormatLeavesPixelsAndPaletteUntouched) {
  TImgBitmap b;
  test::MakeIndexed(b, 4, 4, {{1, 1, 1}, {2, 2, 2}});
  std::uint8_t* before = b.ScanLine(0);
  ASSERT_TRUE(b.ConvertToPixelFormat(pf8p));
  // An unchanged row pointer shows that converting to the same format did not reallocate the
  // pixels.
  EXPECT_EQ(b.ScanLine(0), before);
  EXPECT_EQ(b.Palette()[1], (TRGB{2, 2, 2}));
}

TEST(PixelConvert, AlphaChannelSurvivesConversion) {
  TImgBitmap b;
  test::MakeGradient(b, 5, 5);
  // A marked alpha value that must come through the grey conversion unchanged.
  b.AlphaChannel().ScanLine(2)[2] = 3;
  ASSERT_TRUE(b.ConvertToPixelFormat(pf8g));
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannel().ScanLine(2)[2], 3);
}

// One row of the table: the starting format, the allowed set, whether conversion is permitted, and
// the expected return value and final format.
struct CoerceCase {
  TImgPixelFormat from;
  PixelFormatSet allowed;
  bool convert;
  bool expectedResult;
  TImgPixelFormat expectedFormat;
};

class CoerceToFormatsTable : public ::testing::TestWithParam<CoerceCase> {};

TEST_P(CoerceToFormatsTable, ChoosesByPreference) {
  const CoerceCase& c = GetParam();
  TImgBitmap b;
  test::MakeGradient(b, 6, 3, c.from);
  ASSERT_EQ(b.PixelFormat(), c.from);
  // When conversion is not permitted and the format is not allowed, the call returns false and
  // leaves the format as it was.
  EXPECT_EQ(b.CoerceToFormats(c.allowed, c.convert), c.expectedResult);
  EXPECT_EQ(b.PixelFormat(), c.expectedFormat);
}

// An empty allowed set accepts any format. Otherwise the rows show the order in which the target
// formats are preferred.
INSTANTIATE_TEST_SUITE_P(
    Table, CoerceToFormatsTable,
    ::testing::Values(CoerceCase{pf8g, {}, true, true, pf8g},                          // empty set: any
                      CoerceCase{pf8g, {pf8g, pf24RGB}, true, true, pf8g},              // already allowed
                      CoerceCase{pf8g, {pf24RGB}, false, false, pf8g},                  // no conversion asked
                      CoerceCase{pf8g, {pf24RGB, pf16g}, true, true, pf16g},            // first preference
                      CoerceCase{pf24RGB, {pf8g, pf16g}, true, true, pf16g},            // pf16g before pf8g
                      CoerceCase{pf24RGB, {pf8g, pf32RGB}, true, true, pf8g},           // pf8g before fallback
                      CoerceCase{pf24RGB, {pf32RGB, pf1g}, true, true, pf32RGB},        // fallback 10 down
                      CoerceCase{pf32RGB, {pf24RGB, pf8g}, true, true, pf24RGB},
                      CoerceCase{pf16g, {pf8g, pf24RGB}, true, true, pf8g},
                      CoerceCase{pf1g, {pf24RGB, pf32RGB}, true, true, pf24RGB}));

TEST(PixelConvert, CoerceIndexedTo24UsesPalette) {
  TImgBitmap b;
  test::MakeIndexed(b, 2, 1, {{9, 8, 7}, {1, 2, 3}});
  ASSERT_TRUE(b.CoerceToFormats({pf24RGB}, true));
  EXPECT_EQ(GetPixel24(b, 1, 0), (TRGB{1, 2, 3}));

  TImgBitmap white;
  // At 11 pixels wide, the last pixel (x 10) sits in the second byte of each row, so a partly used
  // byte is expanded too.
  ASSERT_TRUE(white.AllocateFilled(11, 2, pf1g, 0xFF));
  ASSERT_TRUE(white.CoerceToFormats({pf24RGB}, true));
  EXPECT_EQ(GetPixel24(white, 10, 1), (TRGB{255, 255, 255}));
}

}  // namespace
}  // namespace rasterra
