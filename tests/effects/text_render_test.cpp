#include "effects/text_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "effects/font.h"
#include "effects/soft_shadow.h"
#include "effects/text_layout.h"
#include "effects/text_object.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetPixel24;
using test::SetPixel24;

constexpr TRGB kBlack{0, 0, 0};
constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kRed{0, 0, 255};

/// With RASTERRA_PICTURE_DIR set, rendering tests leave their results there
/// as PPM files to look at.
void MaybeSavePicture(const TImgBitmap& image, const std::string& name) {
  const char* dir = std::getenv("RASTERRA_PICTURE_DIR");
  if (!dir) return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << image.Width() << " " << image.Height() << "\n255\n";
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const TRGB c = GetPixel24(image, x, y);
      out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
    }
}

void Solid(TImgBitmap& bitmap, int w, int h, TRGB c) {
  ASSERT_TRUE(bitmap.Allocate(w, h, pf24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel24(bitmap, x, y, c);
}

// ---------------------------------------------------------------- fonts

TEST(Font, PointSizeBecomesPixelHeightAt96Dpi) {
  EXPECT_EQ(FontHeightFromPoints(15), -20);
  EXPECT_EQ(FontHeightFromPoints(12), -16);
  EXPECT_EQ(FontHeightFromPoints(1.125), -2);  // 1.5 pixels: halves go to even
  EXPECT_EQ(FontHeightFromPoints(1.875), -2);  // 2.5 pixels
}

TEST(Font, MissingFamilyFallsBackToAnInstalledFace) {
  auto verdana = MatchFont("Verdana", false, false);
  ASSERT_TRUE(verdana) << verdana.error().message;
  EXPECT_FALSE(verdana->File.empty());
  auto dejavu = MatchFont("DejaVu Sans", true, false);
  ASSERT_TRUE(dejavu) << dejavu.error().message;
  EXPECT_NE(dejavu->File.find("DejaVuSans-Bold"), std::string::npos) << dejavu->File;
  EXPECT_TRUE(dejavu->HasBold);
}

TEST(Font, GlyphsAreAntialiasedAndBoldIsWider) {
  TImgFontDesc regular;
  regular.Name = "DejaVu Sans";
  regular.Height = -20;
  auto font = TImgFont::Open(regular);
  ASSERT_TRUE(font) << font.error().message;
  const TImgGlyph& o = (*font)->Glyph(U'O');
  ASSERT_GT(o.Width, 0);
  ASSERT_GT(o.Rows, 0);
  EXPECT_TRUE(std::any_of(o.Coverage.begin(), o.Coverage.end(),
                          [](std::uint8_t v) { return v > 0 && v < 255; }))
      << "edges carry partial coverage";
  EXPECT_GT((*font)->CellHeight(), 20);  // em height plus the line gap parts

  TImgFontDesc bold = regular;
  bold.Bold = true;
  auto boldFont = TImgFont::Open(bold);
  ASSERT_TRUE(boldFont);
  const int measured = (*boldFont)->Advance(U'm');  // before the glyph is rasterised
  EXPECT_EQ((*boldFont)->Glyph(U'm').Advance, measured);
  EXPECT_GT(measured, (*font)->Glyph(U'm').Advance);
}

// ---------------------------------------------------------------- shadow

TEST(SoftShadow, MarginAndKernel) {
  EXPECT_EQ(ShadowMargin(6.0, 0, 0), 30);
  EXPECT_EQ(ShadowMargin(6.0, -4, 2), 38);
  EXPECT_EQ(ShadowMargin(0.1, 0, 0), 1);
  const std::vector<int> w = GaussianWeights(6.0);
  const int k = static_cast<int>(w.size() / 2);
  EXPECT_GT(k, 6);
  EXPECT_LT(k, 40);
  EXPECT_NE(w.front(), 0);
  EXPECT_EQ(w.front(), w.back());
  int sum = 0;
  for (int v : w) sum += v;
  EXPECT_NEAR(sum, 65536, 8);
  EXPECT_EQ(static_cast<int>(GaussianWeights(0.0).size()), 3) << "k is at least 1";
  // exp(-(1 / 0.3)^2 / 2) = 0.003866: 65536 * 0.003866 / 1.007732 rounds to 251.
  EXPECT_EQ(GaussianWeights(0.3), (std::vector<int>{251, 65033, 251}));
}

// A radius of 0.3 gives the kernel {251, 65033, 251} (k = 1), small enough to
// follow by hand. The object's alpha runs 0 0 255 255 100 0 0 along one axis,
// either a row or a column of the planes, with the shadow moved one pixel
// along it. The margin 2 * 1 + trunc(5 * 0.3) = 3 grows the object region
// [1, 6) by 3 div 2 = 1 to the whole line for the blur, which gives
// (sum + 32768) >> 16 = 0 1 254 254 100 0 0 in the first pass and the same in
// the second (the other axis is one pixel long, its edge repeated).
struct ShadowCase {
  const char* name;
  bool vertical;
  int intensity;
  std::uint8_t shadowAlpha;  // pixel 5: unblurred 0, moved blur 100
};

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class SoftShadowPixels : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(SoftShadowPixels, ObjectEdgeAndShadowPixelsFollowTheirRules) {
  const ShadowCase& c = GetParam();
  const int n = 7;
  const std::uint8_t line[n] = {0, 0, 255, 255, 100, 0, 0};
  const TRGB pixel{200, 100, 50};
  const TRGB shadow{10, 20, 30};
  TImgBitmap colour, alpha;
  const int w = c.vertical ? 1 : n, h = c.vertical ? n : 1;
  Solid(colour, w, h, pixel);
  ASSERT_TRUE(alpha.Allocate(w, h, pf8g));
  auto at = [&](int i) -> std::uint8_t& { return c.vertical ? alpha.ScanLine(i)[0] : alpha.ScanLine(0)[i]; };
  auto colourAt = [&](int i) { return c.vertical ? GetPixel24(colour, 0, i) : GetPixel24(colour, i, 0); };
  for (int i = 0; i < n; ++i) at(i) = line[i];
  const TImgRect region = c.vertical ? TImgRect{0, 1, 1, 6} : TImgRect{1, 0, 6, 1};
  ApplySoftShadow(colour, alpha, region, TImgRect{0, 0, w, h}, 0.3, c.vertical ? 0 : 1, c.vertical ? 1 : 0,
                  c.intensity, shadow);

  // The moved blur s at i is the blur at i - 1: 0 0 1 254 254 100 0.
  // Pixels 0, 1 and 6: nothing of the object and no shadow; 2 and 3: the object.
  for (int i : {0, 1, 2, 3, 6}) {
    EXPECT_EQ(at(i), line[i]) << i;
    EXPECT_EQ(colourAt(i), pixel) << i;
  }
  // Pixel 4, the object's edge: c = 100, s = 254, t = 254/255, R = 100/255;
  // tinted = trunc(t * shadow + (1 - t) * pixel) = (10, 20, 30), then
  // trunc(R * pixel + (1 - R) * tinted) and trunc((R + t (1 - R)) * 255).
  EXPECT_EQ(colourAt(4), (TRGB{84, 51, 37}));
  EXPECT_EQ(at(4), 254);
  // Pixel 5, shadow only: the shadow colour, alpha s / (3 - 2 i / 100).
  EXPECT_EQ(colourAt(5), shadow);
  EXPECT_EQ(at(5), c.shadowAlpha);
}

INSTANTIATE_TEST_SUITE_P(
    SoftShadow, SoftShadowPixels,
    ::testing::Values(ShadowCase{"RowFullIntensity", false, 100, 100},
                      ShadowCase{"RowHalfIntensity", false, 50, 50},
                      ShadowCase{"ColumnNoIntensity", true, 0, 33},
                      ShadowCase{"ColumnHalfIntensity", true, 50, 50}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- rendering

class TextRender : public ::testing::Test {
 protected:
  /// A text box with DejaVu Sans; callers adjust the object before AddObject.
  TImgVectObject& Setup(int w, int h, TRGB background) {
    Solid(view.Bitmap(), w, h, background);
    TImgVectObject& t = view.NewObject();
    t.Font.Name = "DejaVu Sans";
    t.Font.Height = -20;
    t.TextColor = kWhite;
    t.BrushColor = kRed;
    return t;
  }
  void Render(const char* picture) {
    view.AddObject();
    Status status = view.RenderObjectsIntoImage(true, true);
    ASSERT_TRUE(status) << status.error().message;
    view.RemoveAllObjects();
    MaybeSavePicture(view.Bitmap(), picture);
  }
  int ChangedPixels(TRGB original, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !(GetPixel24(view.Bitmap(), x, y) == original);
    return n;
  }

  TImageVect view;
};

TEST_F(TextRender, WithoutBackgroundOnlyGlyphsChangeTheImage) {
  TImgVectObject& t = Setup(120, 60, kBlack);
  t.SetLeft(10);
  t.SetTop(10);
  t.SetWidth(100);
  t.SetHeight(40);
  t.SetText("Hi\r\nfolks");
  Render("text_plain");
  EXPECT_EQ(ChangedPixels(kBlack, 0, 0, 120, 11), 0) << "above the inner area";
  EXPECT_EQ(ChangedPixels(kBlack, 0, 0, 11, 60), 0) << "left of the inner area";
  EXPECT_EQ(ChangedPixels(kBlack, 0, 49, 120, 60), 0) << "below the box";
  const int changed = ChangedPixels(kBlack, 11, 11, 109, 49);
  EXPECT_GT(changed, 60);
  EXPECT_LT(changed, 98 * 38 / 2) << "glyphs, not the box";
  // White at full strength reaches 254; antialiasing leaves values between.
  int full = 0, partial = 0;
  for (int y = 11; y < 49; ++y)
    for (int x = 11; x < 109; ++x) {
      const int v = GetPixel24(view.Bitmap(), x, y).g;
      full += v == 254;
      partial += v > 0 && v < 254;
      EXPECT_LE(v, 254);
    }
  EXPECT_GT(full, 10);
  EXPECT_GT(partial, 10);
}

TEST_F(TextRender, BackgroundFillsTheInnerBoxAtTheTextTransparency) {
  TImgVectObject& t = Setup(60, 40, kBlack);
  t.SetLeft(5);
  t.SetTop(5);
  t.SetWidth(50);
  t.SetHeight(30);
  t.SetText(".");
  t.BoxBrushStyle = TBrushStyle::Solid;
  t.TextBrushStyle = TBrushStyle::Solid;
  t.Transparency = 128;
  Render("text_background_half");
  // Red 255 at alpha 128 over black: floor(255 * 128 / 256) = 127.
  EXPECT_EQ(GetPixel24(view.Bitmap(), 40, 20), (TRGB{0, 0, 127}));
  EXPECT_EQ(GetPixel24(view.Bitmap(), 6, 6), (TRGB{0, 0, 127})) << "first inner pixel";
  EXPECT_EQ(GetPixel24(view.Bitmap(), 53, 33), (TRGB{0, 0, 127})) << "last inner pixel";
  EXPECT_EQ(GetPixel24(view.Bitmap(), 5, 5), kBlack) << "the box's outer pixel stays";
  EXPECT_EQ(GetPixel24(view.Bitmap(), 54, 34), kBlack);
}

TEST_F(TextRender, ShadowHaloEndsAFewPixelsOutsideTheBox) {
  TImgVectObject& t = Setup(120, 80, kWhite);
  t.SetLeft(30);
  t.SetTop(25);
  t.SetWidth(60);
  t.SetHeight(30);
  t.SetText("x");
  t.BoxBrushStyle = TBrushStyle::Solid;
  t.SoftShadow.Enabled = true;
  Render("text_shadow");
  const TImgBitmap& image = view.Bitmap();
  // Just outside the box the halo darkens the white.
  EXPECT_LT(GetPixel24(image, 29, 40).r, 200);
  EXPECT_LT(GetPixel24(image, 60, 24).r, 200);
  // The blur covers the inner region grown by 15 doubled pixels (7.5 here),
  // so beyond that nothing changes; the region itself reaches 15 pixels out.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      if (x < 31 - 9 || x >= 89 + 9 || y < 26 - 9 || y >= 54 + 9) {
        ASSERT_EQ(GetPixel24(image, x, y), kWhite) << x << "," << y;
      }
  // Without offsets the halo surrounds the box on every side.
  EXPECT_LT(GetPixel24(image, 90, 40).r, 200);
  EXPECT_LT(GetPixel24(image, 60, 55).r, 200);
}

TEST_F(TextRender, ShadowOffsetMovesTheHalo) {
  TImgVectObject& t = Setup(120, 80, kWhite);
  t.SetLeft(30);
  t.SetTop(25);
  t.SetWidth(60);
  t.SetHeight(30);
  t.SetText("x");
  t.BoxBrushStyle = TBrushStyle::Solid;
  t.SoftShadow.Enabled = true;
  t.SoftShadow.OffsetX = 4;
  t.SoftShadow.OffsetY = 4;
  Render("text_shadow_offset");
  const TImgBitmap& image = view.Bitmap();
  EXPECT_LT(GetPixel24(image, 92, 58).r, GetPixel24(image, 27, 22).r);
}

TEST_F(TextRender, BoxesTooSmallOrOutsideDrawNothing) {
  const TRGB grey{90, 90, 90};
  for (auto [left, top, w, h] : {std::array<int, 4>{5, 5, 1, 30}, {5, 5, 40, 1},
                                 {-500, 5, 40, 30}, {5, 900, 40, 30}}) {
    TImgVectObject& t = Setup(50, 40, grey);
    t.SetLeft(left);
    t.SetTop(top);
    t.SetWidth(w);
    t.SetHeight(h);
    t.SetText("Hello");
    t.BoxBrushStyle = TBrushStyle::Clear;
    Render("unused");
    EXPECT_EQ(ChangedPixels(grey, 0, 0, 50, 40), 0) << left << "," << top << " " << w << "x" << h;
  }
}

TEST_F(TextRender, BoxAcrossTheImageEdgeIsCut) {
  TImgVectObject& t = Setup(40, 30, kBlack);
  t.SetLeft(-20);
  t.SetTop(20);
  t.SetWidth(100);
  t.SetHeight(40);
  t.SetText("MMMMMMMMMMMM");
  t.BoxBrushStyle = TBrushStyle::Solid;
  t.SoftShadow.Enabled = true;
  Render("text_cut");
  // The first inner row lies above the capitals: pure background, cut at x = 0.
  EXPECT_EQ(GetPixel24(view.Bitmap(), 0, 21), (TRGB{0, 0, 254}));
  EXPECT_EQ(GetPixel24(view.Bitmap(), 39, 21), (TRGB{0, 0, 254}));
  EXPECT_EQ(GetPixel24(view.Bitmap(), 0, 5), kBlack);
  EXPECT_EQ(view.Bitmap().Width(), 40);
}

TEST_F(TextRender, BilevelImagesAreConvertedTo24BitOnlyWhenAsked) {
  for (const bool convertTo24 : {true, false}) {
    ASSERT_TRUE(view.Bitmap().AllocateFilled(33, 20, pf1g, 0));
    view.RemoveAllObjects();
    TImgVectObject& t = view.NewObject();
    t.SetLeft(0);
    t.SetTop(0);
    t.SetWidth(33);
    t.SetHeight(20);
    t.SetText("a");
    t.Font.Name = "DejaVu Sans";
    view.AddObject();
    Status rendered = view.RenderObjectsIntoImage(true, convertTo24);
    if (convertTo24) {
      ASSERT_TRUE(rendered);
      EXPECT_EQ(view.Bitmap().PixelFormat(), pf24RGB);
    } else {
      // Without the conversion the call refuses and leaves the image as it was.
      ASSERT_FALSE(rendered);
      EXPECT_EQ(rendered.error().code, ErrorCode::Unsupported);
      EXPECT_EQ(view.Bitmap().PixelFormat(), pf1g);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(view.Bitmap().ScanLine(y)[x], 0) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace rasterra
