/*
 * Checks the colour-reduction entry points against exact expectations. Ordered dithering is
 * compared bit by bit with the 8 x 8 threshold table, and mean thresholding with hand-worked
 * luminances. Reduction to n colours is checked by colour count, by PSNR and by an exact round
 * trip through the quantizer. Several tests pin one path against another, such as ConvertTo at two
 * colours against ConvertToBWOrdered, and the bitmap's own pf1g conversion against ConvertTo with
 * mean thresholding, so a change on either side shows up as a mismatch. The last test requires
 * every reducer to report progress once per row with the same truncated percentages.
 */
#include "imaging/color_reduction.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "imaging/quantizer.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetBit;
using test::GetPixel24;
using test::SetPixel24;

// Ordered-dither thresholds, first index x, second index y.
constexpr int kD[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Packs every pixel with PackRGB into a set and returns the set's size; the range test uses it to
// check that reducing to n colours leaves at most n.
std::size_t DistinctColours(const TImgBitmap& bitmap) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) colours.insert(PackRGB(GetPixel24(bitmap, x, y)));
  return colours.size();
}

// One parameter row: a uniform fill colour and the expected cut-off in kD. Every entry of kD is
// below 64, so whiteBelow 64 means every pixel is white and 0 means none is.
struct DitherCase {
  const char* name;
  TRGB colour;
  int whiteBelow;  // a pixel is white exactly where D < whiteBelow
};

class OrderedDither : public ::testing::TestWithParam<DitherCase> {};

TEST_P(OrderedDither, WhiteWhereLevelExceedsTheMatrix) {
  // 17 x 11 so the matrix repeats across and down, with a partial tile.
  TImgBitmap bitmap;
  // Every pixel is then set to the case's colour, so any variation in the output can only come
  // from the threshold table.
  ASSERT_TRUE(bitmap.AllocateFilled(17, 11, pf24RGB, 0));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 17; ++x) SetPixel24(bitmap, x, y, GetParam().colour);
  // After conversion the image must be one bit per pixel, and each bit is checked against kD[x %
  // 8][y % 8]. With Grey160, pixel (9, 1) reads kD[1][1] = 16 < 40 and must be white, while (1, 0)
  // reads kD[1][0] = 48 and must be black.
  ASSERT_TRUE(ConvertToBWOrdered(bitmap));
  ASSERT_EQ(bitmap.PixelFormat(), pf1g);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 17; ++x)
      ASSERT_EQ(GetBit(bitmap, x, y), kD[x % 8][y % 8] < GetParam().whiteBelow) << x << "," << y;
}

// Each test is named from its case's name field, so a failure names the level that broke.
INSTANTIATE_TEST_SUITE_P(
    Levels, OrderedDither,
    ::testing::Values(DitherCase{"AllAtLeast251IsWhite", {251, 251, 251}, 64},
                      // Luminance 250, level 62: black only where D is 62 or 63.
                      DitherCase{"Grey250", {250, 250, 250}, 62},
                      // One channel below 251: level (21*255+71*255+8*250)/100 >> 2 = 63.
                      DitherCase{"BlueJustBelow", {250, 255, 255}, 63},
                      // Luminance 160, level 40: shows x and y are not swapped.
                      DitherCase{"Grey160", {160, 160, 160}, 40}, DitherCase{"Black", {0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With dithering off, two colours go through the ordered-dither path, so the result must match
// ConvertToBWOrdered run on a copy, pixel for pixel.
TEST(OrderedDither, ConvertToBelowThreeColoursWithoutDitherIsOrdered) {
  TImgBitmap a, b;
  test::MakePhotoLike(a, 33, 9);
  ASSERT_TRUE(b.Assign(a));
  ASSERT_TRUE(ConvertTo(a, 2, false));
  ASSERT_TRUE(ConvertToBWOrdered(b));
  EXPECT_IMAGES_EQUAL(a, b, 0);
}

// With dithering on, two colours threshold at the mean luminance: the two low pixels come out
// black and the two high ones white.
TEST(MeanThreshold, SplitsAtTheMeanLuminance) {
  // Luminances 10, 40, 200, 250: mean colour luminance 125.
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(4, 1, pf24RGB, 0));
  const std::uint8_t levels[] = {10, 40, 200, 250};
  for (int x = 0; x < 4; ++x) SetPixel24(bitmap, x, 0, TRGB{levels[x], levels[x], levels[x]});
  ASSERT_TRUE(ConvertTo(bitmap, 2, true));
  ASSERT_EQ(bitmap.PixelFormat(), pf1g);
  EXPECT_FALSE(GetBit(bitmap, 0, 0));
  EXPECT_FALSE(GetBit(bitmap, 1, 0));
  EXPECT_TRUE(GetBit(bitmap, 2, 0));
  EXPECT_TRUE(GetBit(bitmap, 3, 0));
}

// Every flat colour, pure black and pure white included, must come out all white. A pixel whose
// luminance equals the mean therefore counts as white, so the comparison is inclusive.
TEST(MeanThreshold, FlatImageIsAllWhite) {
  // (21*11 + 71*10 + 8*10) / 100 has a fraction the pixel's integer
  // luminance drops; the threshold must drop it too.
  for (TRGB colour : {TRGB{10, 10, 11}, TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{99, 3, 200}}) {
    TImgBitmap bitmap;
    ASSERT_TRUE(bitmap.AllocateFilled(9, 3, pf24RGB, 0));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x) SetPixel24(bitmap, x, y, colour);
    // A count of 1 also takes the two-level mean-threshold path.
    ASSERT_TRUE(ConvertTo(bitmap, 1, true));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_TRUE(GetBit(bitmap, x, y)) << PackRGB(colour);
  }
}

// The bitmap's default pf1g conversion must equal ConvertTo(b, 0, true), the mean threshold.
// Setting TwoLevelMethod to 0 before converting switches that conversion to the ordered dither.
TEST(MeanThreshold, IsTheBitmapsDefaultTwoLevelConversion) {
  TImgBitmap a, b;
  test::MakePhotoLike(a, 21, 13);
  ASSERT_TRUE(b.Assign(a));
  ASSERT_TRUE(a.ConvertToPixelFormat(pf1g));
  ASSERT_TRUE(ConvertTo(b, 0, true));
  EXPECT_IMAGES_EQUAL(a, b, 0);

  // Method 0 dithers.
  TImgBitmap c, d;
  test::MakePhotoLike(c, 21, 13);
  ASSERT_TRUE(d.Assign(c));
  c.TwoLevelMethod = 0;
  ASSERT_TRUE(c.ConvertToPixelFormat(pf1g));
  ASSERT_TRUE(ConvertToBWOrdered(d));
  EXPECT_IMAGES_EQUAL(c, d, 0);
}

// colors and dither are passed to ConvertTo; format is the pixel format the result must have, and
// unchanged demands a byte-identical image.
struct RangeCase {
  int colors;
  bool dither;
  TImgPixelFormat format;
  bool unchanged;
};

class ConvertToRange : public ::testing::TestWithParam<RangeCase> {};

// For every count the size must survive. A reduced 24-bit result must hold at most colors distinct
// colours and stay above 15 dB PSNR against the original, while pf1g results are checked only for
// format and size.
TEST_P(ConvertToRange, FormatAndColourCount) {
  TImgBitmap photo, original;
  test::MakePhotoLike(photo, 90, 60);
  ASSERT_TRUE(original.Assign(photo));
  ASSERT_TRUE(ConvertTo(photo, GetParam().colors, GetParam().dither));
  ASSERT_EQ(photo.PixelFormat(), GetParam().format);
  ASSERT_EQ(photo.Width(), 90);
  ASSERT_EQ(photo.Height(), 60);
  if (GetParam().unchanged) {
    EXPECT_IMAGES_EQUAL(photo, original, 0);
  } else if (GetParam().format == pf24RGB) {
    EXPECT_LE(DistinctColours(photo), static_cast<std::size_t>(GetParam().colors));
    EXPECT_GT(test::Psnr(photo, original), 15.0);
  }
}

// Counts 0 and 2 give one-bit output, 3 through 1024 reduce in 24 bits, and 1025 or more leave the
// photo untouched, so 1024 is the largest count that still reduces.
INSTANTIATE_TEST_SUITE_P(Counts, ConvertToRange,
                         ::testing::Values(RangeCase{0, false, pf1g, false}, RangeCase{2, true, pf1g, false},
                                           RangeCase{3, false, pf24RGB, false}, RangeCase{16, false, pf24RGB, false},
                                           RangeCase{256, true, pf24RGB, false},
                                           RangeCase{1024, false, pf24RGB, false},
                                           RangeCase{1025, false, pf24RGB, true},
                                           RangeCase{65536, false, pf24RGB, true}));

// Reduces to 16 colours, then quantizes the result to a 16-entry indexed image and widens it back.
// Every pixel must reproduce exactly, which means the quantizer finds exactly the colours
// ConvertTo kept.
TEST(ConvertTo, ReducedImageIsFoundAgainAsAnExactList) {
  // What the palette writers rely on: after ConvertTo(n), n colours map exactly.
  TImgBitmap photo;
  test::MakePhotoLike(photo, 80, 50);
  ASSERT_TRUE(ConvertTo(photo, 16, false));
  TImgBitmap indexed, widened;
  ASSERT_TRUE(QuantizeToIndexed(photo, indexed, 16));
  ASSERT_TRUE(widened.Assign(indexed));
  ASSERT_TRUE(widened.ConvertToPixelFormat(pf24RGB));
  EXPECT_IMAGES_EQUAL(widened, photo, 0);
}

// The bitmap's own pf8p conversion reads IndexedColorCount and must agree with a TImgQuantizer
// built on the same photo. Its first 16 palette entries must match, and each stored index must
// equal q.Index of the source pixel.
TEST(QuantizeToIndexed, BitmapConversionToIndexedUsesTheQuantizer) {
  TImgBitmap photo, indexed;
  test::MakePhotoLike(photo, 64, 48);
  ASSERT_TRUE(indexed.Assign(photo));
  indexed.IndexedColorCount = 16;
  ASSERT_TRUE(indexed.ConvertToPixelFormat(pf8p));
  // The palette is 256 entries long, although only the first 16 are compared.
  ASSERT_EQ(indexed.PaletteLength(), 256);

  std::vector<TRGB> palette(16);
  TImgQuantizer q(photo, 16, palette.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(indexed.Palette()[static_cast<std::size_t>(i)], palette[static_cast<std::size_t>(i)]);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(indexed.ScanLine(y)[x], q.Index(GetPixel24(photo, x, y))) << x << "," << y;

  ASSERT_TRUE(indexed.ConvertToPixelFormat(pf24RGB));
  // Widening the indexed image back to 24 bits must keep quality above 24 dB PSNR.
  EXPECT_GT(test::Psnr(indexed, photo), 24.0);
}

// A one-colour image reduced to 16 colours and a two-colour checker reduced to 3 must both come
// through unchanged, because their colours already fit.
TEST(ConvertTo, SingleColourAndFewColourImagesStayExact) {
  TImgBitmap flat;
  ASSERT_TRUE(flat.AllocateFilled(7, 5, pf24RGB, 0));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) SetPixel24(flat, x, y, TRGB{12, 200, 99});
  ASSERT_TRUE(ConvertTo(flat, 16, false));
  EXPECT_EQ(GetPixel24(flat, 6, 4), (TRGB{12, 200, 99}));

  TImgBitmap checker, before;
  test::MakeChecker(checker, 13, 9, 2, TRGB{1, 2, 3}, TRGB{250, 128, 7});
  ASSERT_TRUE(before.Assign(checker));
  ASSERT_TRUE(ConvertTo(checker, 3, false));
  EXPECT_IMAGES_EQUAL(checker, before, 0);
}

TEST(ConvertTo, GreyPhotoMapsToTheRamp) {
  TImgBitmap grey;
  test::MakePhotoLike(grey, 40, 30);
  ASSERT_TRUE(grey.ConvertToPixelFormat(pf8g));
  ASSERT_TRUE(ConvertTo(grey, 16, false));  // widened to pf24RGB first
  ASSERT_EQ(grey.PixelFormat(), pf24RGB);
  // The pf8g source is rebuilt separately here because grey was overwritten in place.
  TImgBitmap source;
  test::MakePhotoLike(source, 40, 30);
  ASSERT_TRUE(source.ConvertToPixelFormat(pf8g));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const int v = source.ScanLine(y)[x];
      // Each grey v maps to the floor of its 16-level band: v = 200 gives 200*16/256 = 12, times
      // 16 = 192, in all three channels.
      const auto expected = static_cast<std::uint8_t>(v * 16 / 256 * 16);
      ASSERT_EQ(GetPixel24(grey, x, y), (TRGB{expected, expected, expected})) << x << "," << y;
    }
}

// An indexed source asked for more than 1024 colours is widened to pf24RGB and otherwise keeps its
// colours.
TEST(ConvertTo, IndexedImageIsWidenedFirst) {
  TImgBitmap indexed;
  test::MakeIndexed(indexed, 6, 4, {TRGB{0, 0, 255}, TRGB{0, 255, 0}, TRGB{255, 0, 0}});
  ASSERT_TRUE(ConvertTo(indexed, 65536, false));
  ASSERT_EQ(indexed.PixelFormat(), pf24RGB);
  EXPECT_EQ(GetPixel24(indexed, 1, 0), (TRGB{0, 255, 0}));
}

// An empty bitmap makes both reducers fail, while ConvertTo24Bit succeeds and leaves the bitmap
// empty.
TEST(ConvertTo, EmptyImageIsLeftAlone) {
  TImgBitmap empty;
  EXPECT_FALSE(ConvertTo(empty, 16, false));
  EXPECT_FALSE(ConvertToBWOrdered(empty));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(ConvertTo24Bit(empty));
  EXPECT_TRUE(empty.IsEmpty());
}

// One alpha sample is set to 9 before reducing to two colours; the alpha plane and that value must
// survive the conversion.
TEST(ConvertTo, AlphaChannelStays) {
  TImgBitmap photo;
  test::MakePhotoLike(photo, 20, 10);
  photo.AlphaChannel().ScanLine(3)[4] = 9;
  ASSERT_TRUE(ConvertTo(photo, 2, false));
  ASSERT_TRUE(photo.HasAlphaChannel());
  EXPECT_EQ(photo.AlphaChannel().ScanLine(3)[4], 9);
}

// A pf1g image becomes pf24RGB with set bits as white 255 and clear bits as black 0. A pf8g
// gradient passed in instead is left byte-identical.
TEST(ConvertTo24Bit, WidensOnlyBilevelImages) {
  TImgBitmap bilevel;
  ASSERT_TRUE(bilevel.AllocateFilled(11, 2, pf1g, 0));
  bilevel.ScanLine(0)[0] = 0xA0;  // pixels 0 and 2 white
  bilevel.ScanLine(1)[1] = 0x40;  // pixel 9 white
  ASSERT_TRUE(ConvertTo24Bit(bilevel));
  ASSERT_EQ(bilevel.PixelFormat(), pf24RGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) {
      // Width 11 makes each row start on its own byte, so row 1's second byte holds pixels 8 to
      // 15, which is why 0x40 is pixel 9.
      const bool white = (y == 0 && (x == 0 || x == 2)) || (y == 1 && x == 9);
      const std::uint8_t v = white ? 255 : 0;
      ASSERT_EQ(GetPixel24(bilevel, x, y), (TRGB{v, v, v})) << x << "," << y;
    }

  TImgBitmap grey, before;
  test::MakeGradient(grey, 5, 3, pf8g);
  ASSERT_TRUE(before.Assign(grey));
  ASSERT_TRUE(ConvertTo24Bit(grey));
  EXPECT_IMAGES_EQUAL(grey, before, 0);
}

// Runs five reductions on a 30 x 3 photo and requires each one to report exactly the three row
// percentages, with no separate report of 100.
TEST(ColorReductionProgress, ReportsEveryRowAsTruncatedPercentage) {
  // trunc(r x 100 / (height + 0.5)) for rows 1..3: 28, 57, 85.
  const std::vector<int> expected{28, 57, 85};
  using Op = bool (*)(TImgBitmap&, TImgProgress*);
  // Captureless lambdas convert to the plain function pointer Op, so a single loop can drive all
  // five reductions.
  const Op ops[] = {
      [](TImgBitmap& b, TImgProgress* p) { return ConvertTo(b, 16, false, p); },
      [](TImgBitmap& b, TImgProgress* p) { return ConvertTo(b, 2, false, p); },
      [](TImgBitmap& b, TImgProgress* p) { return ConvertTo(b, 2, true, p); },
      [](TImgBitmap& b, TImgProgress* p) { return ConvertToBWOrdered(b, p); },
      [](TImgBitmap& b, TImgProgress* p) {
        // The pf1g step runs without a progress object, so only ConvertTo24Bit's rows are
        // reported.
        return b.ConvertToPixelFormat(pf1g) && ConvertTo24Bit(b, p);
      },
  };
  for (Op op : ops) {
    TImgBitmap photo;
    test::MakePhotoLike(photo, 30, 3);
    std::vector<int> reported;
    TImgProgress progress;
    // The callback records every percentage in order, so the whole sequence is compared rather
    // than only the last value.
    progress.Callback = [&reported](int percent) { reported.push_back(percent); };
    ASSERT_TRUE(op(photo, &progress));
    EXPECT_EQ(reported, expected);
  }
}

}  // namespace
}  // namespace rasterra
