/*
 * Tests MergeLayers, which draws every visible layer of a TImgLayerList onto layer 0. It leaves a
 * list holding only that layer, at transparency 255, in 24-bit RGB without alpha. In the blend
 * cases each channel moves from the base towards the layer by floor(difference * share / 256),
 * where the share is the smaller of transparency and pixel alpha. A fully opaque layer without a
 * translucent alpha channel is copied as it is. Other cases cover clipping against canvas growth,
 * flattening of layer 0's own alpha onto the background colour, and the reading of bilevel, grey
 * and palette layers.
 */
#include "effects/layers.h"

#include <gtest/gtest.h>

#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetPixel24;
using test::SetPixel24;

constexpr TRGB kBlack{0, 0, 0};
constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kGrey115{115, 115, 115};

// A failed ASSERT here returns only from this helper; the calling test carries on.
void Solid(TImgBitmap& bitmap, int w, int h, TRGB c) {
  ASSERT_TRUE(bitmap.Allocate(w, h, pf24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel24(bitmap, x, y, c);
}

/// Layer 0 of `base` colour, plus one clipped `mark`-coloured layer at (x, y).
void TwoLayers(TImgLayerList& layers, int w, int h, TRGB base, int mw, int mh, TRGB mark, int x,
               int y) {
  // The layer is added with size 0 and then allocated by Solid at the mark's size. Clipping keeps
  // the canvas at layer 0's size.
  Solid(*layers[0].Bitmap, w, h, base);
  ASSERT_TRUE(layers.AddLayer(0, 0, pf24RGB, x, y));
  Solid(*layers.Current().Bitmap, mw, mh, mark);
  layers.Current().ClipToBackground = true;
}

// One blend scenario: the base and mark colours, the layer's transparency, and the uniform alpha
// given to the mark.
struct BlendCase {
  const char* name;
  TRGB base;
  TRGB mark;
  int transparency;
  int pixelAlpha;  // -1: no alpha channel
  std::uint8_t expected;  // every channel of a covered pixel
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class MergeArithmetic : public ::testing::TestWithParam<BlendCase> {};

TEST_P(MergeArithmetic, EachChannelMovesByFloorOfTheAlphaShare) {
  const BlendCase& c = GetParam();
  TImgLayerList layers;
  // A 2 x 2 mark at (1, 1) on a 4 x 3 base covers (1, 1) to (2, 2), so (1, 1) is covered and (0,
  // 0) is not.
  TwoLayers(layers, 4, 3, c.base, 2, 2, c.mark, 1, 1);
  // Only cases with pixelAlpha >= 0 get an alpha channel, and it is uniform.
  if (c.pixelAlpha >= 0) {
    TImgBitmap& alpha = layers.Current().Bitmap->AlphaChannel();
    alpha.Fill(static_cast<std::uint8_t>(c.pixelAlpha));
  }
  layers.Current().Transparency = c.transparency;
  // The mark lies inside the image and is clipped, so the grey background never shows.
  ASSERT_TRUE(MergeLayers(layers, kGrey115));
  const TImgBitmap& out = *layers[0].Bitmap;
  const TRGB covered = GetPixel24(out, 1, 1);
  EXPECT_EQ(covered, (TRGB{c.expected, c.expected, c.expected}));
  EXPECT_EQ(GetPixel24(out, 0, 0), c.base) << "pixels outside the mark stay";
}

// Worked examples. HalfWhiteOverBlackIs127 gives 0 + floor(255 * 128 / 256) = 127. In
// AlphaBelowTransparencyWins the smaller value, 100, gives floor(255 * 100 / 256) = 99.
// OpaqueWithoutAlphaCopies gives 255 exactly rather than 254.
INSTANTIATE_TEST_SUITE_P(
    Layers, MergeArithmetic,
    ::testing::Values(
        BlendCase{"OpaqueWithoutAlphaCopies", kBlack, kWhite, 255, -1, 255},
        BlendCase{"HalfWhiteOverBlackIs127", kBlack, kWhite, 128, -1, 127},
        // 255 + floor(-255 * 128 / 256) = 255 - 128: the floor, not truncation.
        BlendCase{"HalfBlackOverWhiteRoundsDown", kWhite, kBlack, 128, -1, 127},
        BlendCase{"ZeroTransparencyKeepsTheImage", kBlack, kWhite, 0, -1, 0},
        // With a translucent alpha channel the full value 255 reaches only 254.
        BlendCase{"AlphaBelowTransparencyWins", kBlack, kWhite, 200, 100, 99},
        BlendCase{"TransparencyBelowAlphaWins", kBlack, kWhite, 100, 200, 99},
        // An alpha channel that is opaque everywhere counts as none.
        BlendCase{"OpaqueAlphaChannelCopies", kBlack, kWhite, 255, 255, 255}),
    [](const auto& info) { return info.param.name; });

TEST(MergeLayers, TranslucentAlphaAtFullTransparencyGives254) {
  TImgLayerList layers;
  TwoLayers(layers, 3, 1, kBlack, 3, 1, kWhite, 0, 0);
  TImgBitmap& alpha = layers.Current().Bitmap->AlphaChannel();
  // The channel is not opaque everywhere. Alpha 255 therefore gives floor(255 * 255 / 256) = 254,
  // alpha 0 keeps black, and alpha 128 gives floor(255 * 128 / 256) = 127.
  alpha.ScanLine(0)[0] = 255;
  alpha.ScanLine(0)[1] = 0;
  alpha.ScanLine(0)[2] = 128;
  ASSERT_TRUE(MergeLayers(layers, kGrey115));
  const TImgBitmap& out = *layers[0].Bitmap;
  EXPECT_EQ(GetPixel24(out, 0, 0).r, 254);
  EXPECT_EQ(GetPixel24(out, 1, 0).r, 0);
  EXPECT_EQ(GetPixel24(out, 2, 0).r, 127);
}

TEST(MergeLayers, ClippedOversizedMarkKeepsImageSizeAndShowsItsMiddle) {
  TImgLayerList layers;
  Solid(*layers[0].Bitmap, 10, 4, kBlack);
  // The 16 x 6 mark at (-3, -1) reaches past every edge of the 10 x 4 image. Output (x, y) shows
  // mark (x + 3, y + 1), so (9, 3) shows mark pixel (12, 4).
  ASSERT_TRUE(layers.AddLayer(0, 0, pf24RGB, -3, -1));
  TImgBitmap& mark = *layers.Current().Bitmap;
  ASSERT_TRUE(mark.Allocate(16, 6, pf24RGB));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 16; ++x)
      SetPixel24(mark, x, y, TRGB{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9});
  layers.Current().ClipToBackground = true;
  ASSERT_TRUE(MergeLayers(layers, kGrey115));
  const TImgBitmap& out = *layers[0].Bitmap;
  ASSERT_EQ(out.Width(), 10);
  ASSERT_EQ(out.Height(), 4);
  EXPECT_EQ(GetPixel24(out, 0, 0), (TRGB{3, 1, 9}));
  EXPECT_EQ(GetPixel24(out, 9, 3), (TRGB{12, 4, 9}));
}

TEST(MergeLayers, UnclippedLayersGrowTheCanvasAndShowTheBackground) {
  TImgLayerList layers;
  Solid(*layers[0].Bitmap, 4, 3, kBlack);
  ASSERT_TRUE(layers.AddLayer(0, 0, pf24RGB, -2, 2));
  Solid(*layers.Current().Bitmap, 2, 2, kWhite);
  ASSERT_TRUE(MergeLayers(layers, kGrey115));
  const TImgBitmap& out = *layers[0].Bitmap;
  // Left edge -2 grows the width by 2; bottom 2 + 2 = 4 exceeds the image's 3.
  ASSERT_EQ(out.Width(), 6);
  ASSERT_EQ(out.Height(), 4);
  EXPECT_EQ(GetPixel24(out, 0, 0), kGrey115);  // uncovered canvas
  EXPECT_EQ(GetPixel24(out, 2, 0), kBlack);    // the image, shifted right by 2
  EXPECT_EQ(GetPixel24(out, 0, 2), kWhite);    // the layer at its shifted place
  // (5, 3) maps back to image pixel (3, 3), below the three image rows and right of the layer, so
  // only the background covers it.
  EXPECT_EQ(GetPixel24(out, 5, 3), kGrey115);
}

TEST(MergeLayers, FlattensImageAlphaOntoTheBackgroundAndResetsTheList) {
  TImgLayerList layers;
  Solid(*layers[0].Bitmap, 2, 1, kWhite);
  // In layer 0's own alpha, 0 lets the background show fully, while 255 combined with transparency
  // 17 gives the 124 checked below.
  TImgBitmap& alpha = layers[0].Bitmap->AlphaChannel();
  alpha.ScanLine(0)[0] = 0;
  alpha.ScanLine(0)[1] = 255;
  layers[0].Transparency = 17;  // reset by the merge, but used while drawing
  ASSERT_TRUE(layers.AddLayer(0, 0, pf24RGB, 0, 0));  // an unreadable mark: empty
  layers.Current().ClipToBackground = true;
  ASSERT_TRUE(MergeLayers(layers, kGrey115));
  EXPECT_EQ(layers.Count(), 1);
  EXPECT_EQ(layers.CurrentIndex(), 0);
  const TImgLayer& base = layers[0];
  EXPECT_EQ(base.Transparency, 255);
  EXPECT_FALSE(base.Bitmap->HasAlphaChannel());
  EXPECT_EQ(base.Bitmap->PixelFormat(), pf24RGB);
  EXPECT_EQ(GetPixel24(*base.Bitmap, 0, 0), kGrey115);
  // 115 + floor((255 - 115) * min(17, 255) / 256) = 115 + 9.
  EXPECT_EQ(GetPixel24(*base.Bitmap, 1, 0), (TRGB{124, 124, 124}));
}

TEST(MergeLayers, BilevelGreyAndPaletteMarksCountAsTheirColours) {
  TImgLayerList layers;
  Solid(*layers[0].Bitmap, 3, 1, kGrey115);

  // Three 1 x 1 layers at x = 0, 1 and 2 each cover one pixel of the grey row. Each output pixel
  // therefore shows a single layer's colour over a black background.
  ASSERT_TRUE(layers.AddLayer(1, 1, pf1g, 0, 0));
  layers.Current().Bitmap->ScanLine(0)[0] = 0x80;  // the one pixel set: white
  ASSERT_TRUE(layers.AddLayer(1, 1, pf8g, 1, 0));
  layers.Current().Bitmap->ScanLine(0)[0] = 42;
  TImgBitmap indexed;
  test::MakeIndexed(indexed, 1, 1, {TRGB{1, 2, 3}});
  ASSERT_TRUE(layers.AddLayer(0, 0, pf24RGB, 2, 0));
  // Assign replaces the empty layer bitmap with the palette image, so this layer is drawn from its
  // palette entry.
  ASSERT_TRUE(layers.Current().Bitmap->Assign(indexed));
  ASSERT_TRUE(MergeLayers(layers, kBlack));
  const TImgBitmap& out = *layers[0].Bitmap;
  EXPECT_EQ(GetPixel24(out, 0, 0), kWhite);
  EXPECT_EQ(GetPixel24(out, 1, 0), (TRGB{42, 42, 42}));
  EXPECT_EQ(GetPixel24(out, 2, 0), (TRGB{1, 2, 3}));
}

TEST(MergeLayers, PaletteImageBecomes24BitAndInvisibleLayersAreSkipped) {
  TImgLayerList layers;
  test::MakeIndexed(*layers[0].Bitmap, 2, 2, {TRGB{10, 20, 30}, TRGB{40, 50, 60}});
  ASSERT_TRUE(layers.AddLayer(2, 2, pf24RGB, 0, 0));
  // The hidden 2 x 2 layer would cover every pixel. Skipped, it leaves the palette colours
  // showing.
  layers.Current().Visible = false;
  ASSERT_TRUE(MergeLayers(layers, kBlack));
  const TImgBitmap& out = *layers[0].Bitmap;
  EXPECT_EQ(out.PixelFormat(), pf24RGB);
  EXPECT_EQ(GetPixel24(out, 0, 0), (TRGB{10, 20, 30}));
  EXPECT_EQ(GetPixel24(out, 1, 0), (TRGB{40, 50, 60}));
}

}  // namespace
}  // namespace rasterra
