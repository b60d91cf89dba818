/*
 * Checks FlipBitmap, RotateBitmap and the quarter-turn helpers on every pixel format. MakeNumbered
 * builds a 13 x 5 image whose pixels and alpha values differ, so a misplaced pixel shows. The
 * first parameterised test checks round trips: four quarter turns, a turn and its inverse, each
 * flip twice, and both flips against a half turn. The second checks each move's exact mapping
 * through the kMoves table. Plain tests then cover turn direction, angle rounding, bilevel padding
 * bits and empty images.
 */
#include "effects/flip_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetBit;
using test::GetPixel24;

// Distinct bytes in every pixel, so any misplaced pixel shows.
void MakeNumbered(TImgBitmap& bitmap, int w, int h, TImgPixelFormat format) {
  // Starting from zero matters for pf1g, where bits are only ever ORed in.
  ASSERT_TRUE(bitmap.AllocateFilled(w, h, format, 0));
  // A full palette is set, so the comparison of palettes after rotation is meaningful.
  if (format == pf8p) {
    std::vector<TRGB> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i)};
    bitmap.SetPalette(palette);
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    // Bilevel pixels are packed most significant bit first, with bit 0x80 >> (x & 7) of byte x >>
    // 3. The (x * 7 + y * 3) % 5 pattern sets about two pixels in five.
    if (format == pf1g) {
      for (int x = 0; x < w; ++x)
        if ((x * 7 + y * 3) % 5 < 2) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      continue;
    }
    // Covers every byte of a pixel for multi-byte formats. The values wrap modulo 256, so they
    // differ within a row but are not unique across the image.
    const std::size_t bytes = static_cast<std::size_t>(w) * (bitmap.BitCount() / 8);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(i * 13 + y * 71 + 5);
  }
  // Gives every format an alpha plane, so each move is also checked to carry alpha along with the
  // pixels.
  TImgBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 31 + y * 17);
}

class FlipRotateFormatTest : public ::testing::TestWithParam<TImgPixelFormat> {};

// The 13 x 5 image is narrow after turns 0 and 2 (width 5) and wide again after turns 1 and 3. The
// alpha plane must follow the same size on each turn.
TEST_P(FlipRotateFormatTest, InvariantsHoldForEveryFormat) {
  TImgBitmap original, image, other;
  MakeNumbered(original, 13, 5, GetParam());
  ASSERT_TRUE(image.Assign(original));

  for (int turn = 0; turn < 4; ++turn) {
    ASSERT_TRUE(RotateQuarterCounterClockwise(image));
    EXPECT_EQ(image.Width(), turn % 2 == 0 ? 5 : 13);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannelIfAny()->Width(), image.Width());
  }
  EXPECT_IMAGES_EQUAL(original, image, 0);
  EXPECT_IMAGES_EQUAL(*original.AlphaChannelIfAny(), *image.AlphaChannelIfAny(), 0);
  EXPECT_EQ(image.Palette(), original.Palette());

  // A clockwise turn undoes a counter-clockwise one.
  ASSERT_TRUE(RotateQuarterCounterClockwise(image));
  ASSERT_TRUE(RotateQuarterClockwise(image));
  EXPECT_IMAGES_EQUAL(original, image, 0);

  // The numbered pattern guarantees that a flip changes something, and a second flip must restore
  // the original exactly.
  for (TFlipDirection direction : {kFlipHorizontal, kFlipVertical}) {
    FlipBitmap(image, direction);
    EXPECT_FALSE(test::ImagesEqual(original, image, 0)) << "flip " << direction << " changed nothing";
    FlipBitmap(image, direction);
    EXPECT_IMAGES_EQUAL(original, image, 0);
  }

  // Both flips are a half turn, and two half turns are nothing.
  FlipBitmap(image, kFlipHorizontal);
  FlipBitmap(image, kFlipVertical);
  ASSERT_TRUE(other.Assign(original));
  ASSERT_TRUE(RotateBitmap(other, 180));
  EXPECT_IMAGES_EQUAL(other, image, 0);
  EXPECT_IMAGES_EQUAL(*other.AlphaChannelIfAny(), *image.AlphaChannelIfAny(), 0);
  ASSERT_TRUE(RotateBitmap(other, 180));
  EXPECT_IMAGES_EQUAL(original, other, 0);
}

// Names each instance after its format, for example FlipRotate/FlipRotateFormatTest/...pf24RGB.
INSTANTIATE_TEST_SUITE_P(FlipRotate, FlipRotateFormatTest,
                         ::testing::Values(pf1g, pf8p, pf8g, pf16g, pf24RGB, pf32RGB, pfRGB48),
                         [](const auto& info) { return std::string(PixelFormatName(info.param)); });

// The bytes of pixel (x, y), whatever its depth (a bilevel pixel as 0 or 1).
std::vector<std::uint8_t> PixelBytes(const TImgBitmap& bitmap, int x, int y) {
  // A bilevel pixel is compared as its single bit. Other formats are compared as their BitCount /
  // 8 bytes.
  if (bitmap.BitCount() == 1) return {static_cast<std::uint8_t>(GetBit(bitmap, x, y))};
  const std::uint8_t* p = bitmap.PixelAddress(x, y);
  return std::vector<std::uint8_t>(p, p + bitmap.BitCount() / 8);
}

// One transform under test, with whether it swaps the sides and a formula giving the destination
// of each source pixel.
struct Move {
  const char* name;
  void (*apply)(TImgBitmap&);
  bool turned;  // width and height exchanged
  // Where source pixel (x, y) of a w x h image lands.
  std::pair<int, int> (*to)(int x, int y, int w, int h);
};

// RotateBitmap(90) turns counter-clockwise: on 13 x 5, source (12, 0) goes to (0, 12 - 12) = (0,
// 0). RotateBitmap(270) sends (0, 4) to (5 - 1 - 4, 0) = (0, 0).
const Move kMoves[] = {
    {"FlipHorizontal", [](TImgBitmap& b) { FlipBitmap(b, kFlipHorizontal); }, false,
     [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }},
    {"FlipVertical", [](TImgBitmap& b) { FlipBitmap(b, kFlipVertical); }, false,
     [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }},
    {"Rotate90", [](TImgBitmap& b) { ASSERT_TRUE(RotateBitmap(b, 90)); }, true,
     [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; }},
    {"Rotate270", [](TImgBitmap& b) { ASSERT_TRUE(RotateBitmap(b, 270)); }, true,
     [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; }},
    {"Rotate180", [](TImgBitmap& b) { ASSERT_TRUE(RotateBitmap(b, 180)); }, false,
     [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
};

// For each move, all 65 source pixels and their alpha bytes are looked up at the position the
// formula predicts.
TEST_P(FlipRotateFormatTest, EveryPixelAndItsAlphaLandWhereTheMoveSays) {
  TImgBitmap original;
  MakeNumbered(original, 13, 5, GetParam());
  for (const Move& move : kMoves) {
    SCOPED_TRACE(move.name);
    TImgBitmap image;
    ASSERT_TRUE(image.Assign(original));
    move.apply(image);
    ASSERT_EQ(image.Width(), move.turned ? 5 : 13);
    ASSERT_EQ(image.Height(), move.turned ? 13 : 5);
    ASSERT_EQ(image.PixelFormat(), original.PixelFormat());
    ASSERT_TRUE(image.HasAlphaChannel());
    const TImgBitmap& alpha = *image.AlphaChannelIfAny();
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) {
        const auto [tx, ty] = move.to(x, y, 13, 5);
        ASSERT_EQ(PixelBytes(image, tx, ty), PixelBytes(original, x, y)) << x << "," << y;
        ASSERT_EQ(alpha.ScanLine(ty)[tx], original.AlphaChannelIfAny()->ScanLine(y)[x]) << x << "," << y;
      }
  }
}

TEST(FlipRotate, QuarterTurnsMoveCornersAsCaptionsSay) {
  // 3 x 2 with distinct corners; "-90" passes 90 (counter-clockwise), "90" passes 270.
  TImgBitmap image;
  ASSERT_TRUE(image.AllocateFilled(3, 2, pf24RGB, 0));
  const TRGB topLeft{1, 1, 1}, topRight{2, 2, 2}, bottomLeft{3, 3, 3}, bottomRight{4, 4, 4};
  test::SetPixel24(image, 0, 0, topLeft);
  test::SetPixel24(image, 2, 0, topRight);
  test::SetPixel24(image, 0, 1, bottomLeft);
  test::SetPixel24(image, 2, 1, bottomRight);

  TImgBitmap turned;
  ASSERT_TRUE(turned.Assign(image));
  // A counter-clockwise turn brings the top-right corner (2, 0) to (0, 0) and the bottom-left
  // corner (0, 1) to (1, 2).
  ASSERT_TRUE(RotateBitmap(turned, 90));
  ASSERT_EQ(turned.Width(), 2);
  ASSERT_EQ(turned.Height(), 3);
  EXPECT_EQ(GetPixel24(turned, 0, 0), topRight);
  EXPECT_EQ(GetPixel24(turned, 1, 2), bottomLeft);

  ASSERT_TRUE(turned.Assign(image));
  // A clockwise turn brings the bottom-left corner to (0, 0) and the top-right corner to (1, 2).
  ASSERT_TRUE(RotateBitmap(turned, 270));
  EXPECT_EQ(GetPixel24(turned, 0, 0), bottomLeft);
  EXPECT_EQ(GetPixel24(turned, 1, 2), topRight);
}

// Angles are reduced to the nearest quarter turn: 450 and -270 act as 90, -90 as 270, -180 as 180,
// and 0 or 360 as no turn.
TEST(FlipRotate, AnglesNormaliseToQuarterTurns) {
  TImgBitmap original;
  test::MakePhotoLike(original, 7, 4);
  auto turned = [&](double angle) {
    auto image = std::make_unique<TImgBitmap>();
    EXPECT_TRUE(image->Assign(original));
    EXPECT_TRUE(RotateBitmap(*image, angle));
    return image;
  };
  auto ccw = turned(90), cw = turned(270), half = turned(180);
  EXPECT_IMAGES_EQUAL(*turned(450), *ccw, 0);
  EXPECT_IMAGES_EQUAL(*turned(-270), *ccw, 0);
  EXPECT_IMAGES_EQUAL(*turned(-90), *cw, 0);
  EXPECT_IMAGES_EQUAL(*turned(-180), *half, 0);
  EXPECT_IMAGES_EQUAL(*turned(0), original, 0);
  EXPECT_IMAGES_EQUAL(*turned(360), original, 0);
  EXPECT_IMAGES_EQUAL(*turned(30), original, 0);  // nearer no turn than a quarter

  TImgBitmap image;
  ASSERT_TRUE(image.Assign(original));
  // NaN is rejected and leaves the image untouched.
  EXPECT_FALSE(RotateBitmap(image, std::nan("")));
  EXPECT_IMAGES_EQUAL(image, original, 0);
}

// The widths mix whole bytes (8, 16) with rows whose last byte is only partly used.
TEST(FlipRotate, BilevelMirrorKeepsPaddingClear) {
  for (int width : {1, 3, 8, 9, 13, 16, 17}) {
    TImgBitmap original, image;
    MakeNumbered(original, width, 3, pf1g);
    // Set padding bits in the source: they must not turn into pixels.
    const int used = (width + 7) / 8;
    // For width 13, 0xFF >> 5 is 0x07, the three unused low bits of the last byte. They are set
    // only in row 1, to show that the mirror neither reads them as pixels nor keeps them.
    if (width % 8) original.ScanLine(1)[used - 1] |= static_cast<std::uint8_t>(0xFF >> (width % 8));
    ASSERT_TRUE(image.Assign(original));
    FlipBitmap(image, kFlipHorizontal);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(GetBit(image, x, y), GetBit(original, width - 1 - x, y)) << width << ": " << x << "," << y;
    // The unused bits must be zero in every row after the mirror.
    if (width % 8) {
      for (int y = 0; y < 3; ++y)
        EXPECT_EQ(image.ScanLine(y)[used - 1] & (0xFF >> (width % 8)), 0) << width;
    }
  }
}

// Width 11 and height 6 are both not multiples of 8, so each turn crosses partial bytes on both
// axes.
TEST(FlipRotate, BilevelTurnsMoveEveryBit) {
  TImgBitmap original, image;
  MakeNumbered(original, 11, 6, pf1g);
  ASSERT_TRUE(image.Assign(original));
  ASSERT_TRUE(RotateQuarterCounterClockwise(image));
  ASSERT_EQ(image.Width(), 6);
  ASSERT_EQ(image.Height(), 11);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(GetBit(image, y, 10 - x), GetBit(original, x, y)) << x << "," << y;
  ASSERT_TRUE(image.Assign(original));
  ASSERT_TRUE(RotateQuarterClockwise(image));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(GetBit(image, 5 - y, x), GetBit(original, x, y)) << x << "," << y;
}

// An empty bitmap is a no-op for both calls, and the rotation still reports success.
TEST(FlipRotate, EmptyImagesAreLeftAlone) {
  TImgBitmap empty;
  FlipBitmap(empty, kFlipHorizontal);
  EXPECT_TRUE(RotateBitmap(empty, 90));
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace rasterra
