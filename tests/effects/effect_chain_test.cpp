#include "effects/effect_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/flip_rotate.h"
#include "effects/placement.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::GetPixel24;
using test::SetPixel24;

constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kGrey115{115, 115, 115};

/// A binary PPM of a solid colour, with pixel (0, 0) marked (1, 2, 3).
std::string MarkPpm(int w, int h, TRGB colour) {
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h; ++i) {
    const TRGB c = i == 0 ? TRGB{3, 2, 1} : colour;
    bytes += static_cast<char>(c.r);
    bytes += static_cast<char>(c.g);
    bytes += static_cast<char>(c.b);
  }
  return bytes;
}

/// The driver's pair of views: the source as read, the destination a copy of it.
class EffectChain : public ::testing::Test {
 protected:
  void Load(const TImgBitmap& image) {
    ASSERT_TRUE(source.Bitmap().Assign(image));
    source.BackgroundColor = kGrey115;
    ASSERT_TRUE(dest.CopyFrom(source));
  }
  void Apply() {
    Status status = ApplyEffectChain(dest, source, settings);
    ASSERT_TRUE(status) << status.error().message;
  }
  std::string WriteMark(int w, int h, TRGB colour) {
    const std::string path = dir.File("mark.ppm");
    test::WriteFileBytes(path, MarkPpm(w, h, colour));
    return path;
  }

  test::TempDir dir;
  TImgView source;
  TImageVect dest;
  TEffectSettings settings;
};

TEST_F(EffectChain, DisabledEffectsLeaveTheImageAlone) {
  TImgBitmap image;
  test::MakeIndexed(image, 9, 7, {TRGB{1, 2, 3}, TRGB{4, 5, 6}});
  Load(image);
  // Values without their switches do nothing.
  settings.NewWidth = 3;
  settings.FlipHorizontally = settings.Rotate180 = true;
  settings.WatermarkImageFile = WriteMark(2, 2, kWhite);
  Apply();
  EXPECT_IMAGES_EQUAL(dest.Bitmap(), image, 0);
  EXPECT_EQ(dest.Layers.Count(), 1);
}

TEST_F(EffectChain, ResizeTakesTheSizeFromTheSourceView) {
  TImgBitmap image;
  test::MakeGradient(image, 101, 51);
  Load(image);
  ASSERT_TRUE(dest.Bitmap().AllocateFilled(200, 100, pf24RGB, 0));  // not what was read
  settings.ResizeEnabled = true;
  settings.ResizeInPixels = false;
  settings.ResizeInPercentage = true;
  settings.ResizePercentage = 50;
  Apply();
  EXPECT_EQ(dest.Bitmap().Width(), 50);
  EXPECT_EQ(dest.Bitmap().Height(), 25);
}

TEST_F(EffectChain, BothFlipsEqualAHalfTurn) {
  TImgBitmap image;
  test::MakeGradient(image, 7, 4);
  Load(image);
  settings.FlipEnabled = settings.FlipHorizontally = settings.FlipVertically = true;
  Apply();
  TImgBitmap expected;
  ASSERT_TRUE(expected.Assign(image));
  Rotate180(expected);
  EXPECT_IMAGES_EQUAL(dest.Bitmap(), expected, 0);
}

struct RotateCase {
  const char* name;
  bool minus90, plus90, half;
  int sourceX, sourceY;  // the source pixel that becomes the new top-left
};

void PrintTo(const RotateCase& c, std::ostream* os) { *os << c.name; }

class EffectChainRotate : public EffectChain, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(EffectChainRotate, TurnsAsTheCaptionSays) {
  const RotateCase& c = GetParam();
  TImgBitmap image;
  test::MakeGradient(image, 200, 100);
  Load(image);
  settings.RotateEnabled = true;
  settings.RotateMinus90 = c.minus90;
  settings.Rotate90 = c.plus90;
  settings.Rotate180 = c.half;
  Apply();
  EXPECT_EQ(dest.Bitmap().Width(), c.half ? 200 : 100);
  EXPECT_EQ(dest.Bitmap().Height(), c.half ? 100 : 200);
  EXPECT_EQ(GetPixel24(dest.Bitmap(), 0, 0), GetPixel24(image, c.sourceX, c.sourceY));
}

INSTANTIATE_TEST_SUITE_P(Rotate, EffectChainRotate,
                         ::testing::Values(RotateCase{"Minus90", true, false, false, 199, 0},
                                           RotateCase{"Plus90", false, true, false, 0, 99},
                                           RotateCase{"Half", false, false, true, 199, 99}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EffectChainRotate, FlipComesBeforeRotate) {
  TImgBitmap image;
  test::MakeGradient(image, 5, 3);
  Load(image);
  settings.FlipEnabled = settings.FlipHorizontally = true;
  settings.RotateEnabled = settings.RotateMinus90 = true;
  Apply();
  TImgBitmap expected;
  ASSERT_TRUE(expected.Assign(image));
  FlipBitmap(expected, kFlipHorizontal);
  ASSERT_TRUE(RotateQuarterCounterClockwise(expected));
  EXPECT_IMAGES_EQUAL(dest.Bitmap(), expected, 0);
}

TEST_F(EffectChain, WatermarkIsPlacedWithTheMeasuredSizeAfterResize) {
  TImgBitmap image;
  test::MakeChecker(image, 40, 40, 40, TRGB{9, 9, 9}, TRGB{9, 9, 9});
  Load(image);
  settings.ResizeEnabled = true;
  settings.ResizeInPixels = true;
  settings.NewWidth = settings.NewHeight = 20;
  settings.ResampleFilter = 0;
  settings.WatermarkImageEnabled = true;
  settings.WatermarkImageFile = WriteMark(3, 2, kWhite);
  // The size measured by the dialog, not the file's: anchor (20 - 10, 20 - 10).
  settings.WatermarkImageWidth = 10;
  settings.WatermarkImageHeight = 10;
  settings.WatermarkImageXOffset = 1;
  settings.WatermarkImageYOffset = 2;
  dest.IO.Params.FileName = "output.jpg";
  Apply();
  const TImgBitmap& out = dest.Bitmap();
  ASSERT_EQ(out.Width(), 20);
  EXPECT_EQ(GetPixel24(out, 11, 12), (TRGB{3, 2, 1}));
  EXPECT_EQ(GetPixel24(out, 13, 13), kWhite);
  EXPECT_EQ(GetPixel24(out, 14, 12), (TRGB{9, 9, 9}));
  EXPECT_EQ(GetPixel24(out, 10, 12), (TRGB{9, 9, 9}));
  EXPECT_EQ(dest.Layers.Count(), 1);
  EXPECT_EQ(dest.IO.Params.FileName, "output.jpg") << "the mark's parameters stay out";
}

TEST_F(EffectChain, WatermarkFlattensTransparencyOntoTheBackground) {
  TImgBitmap image;
  test::MakeIndexed(image, 8, 8, {TRGB{200, 100, 50}});
  image.AlphaChannel().ScanLine(0)[0] = 0;
  Load(image);
  settings.WatermarkImageEnabled = true;
  settings.WatermarkImageFile = WriteMark(2, 2, kWhite);
  settings.WatermarkImageWidth = settings.WatermarkImageHeight = 2;
  Apply();
  const TImgBitmap& out = dest.Bitmap();
  EXPECT_EQ(out.PixelFormat(), pf24RGB);
  EXPECT_FALSE(out.HasAlphaChannel());
  EXPECT_EQ(GetPixel24(out, 0, 0), kGrey115);
  // An image with a translucent alpha channel is blended even where opaque:
  // 115 + floor((200 - 115) * 255 / 256) = 199.
  EXPECT_EQ(GetPixel24(out, 1, 0), (TRGB{199, 100, 50}));
  EXPECT_EQ(GetPixel24(out, 7, 7), kWhite);
}

TEST_F(EffectChain, MissingOrUnreadableWatermarkFiles) {
  TImgBitmap image;
  test::MakeIndexed(image, 8, 8, {TRGB{200, 100, 50}});
  image.AlphaChannel().ScanLine(0)[0] = 0;
  Load(image);
  settings.WatermarkImageEnabled = true;
  settings.WatermarkImageFile = dir.File("absent.png");
  Apply();
  EXPECT_IMAGES_EQUAL(dest.Bitmap(), image, 0);
  EXPECT_TRUE(dest.Bitmap().HasAlphaChannel()) << "a skipped mark does not flatten";

  // A file that cannot be decoded only flattens.
  settings.WatermarkImageFile = dir.File("broken.ppm");
  test::WriteFileBytes(settings.WatermarkImageFile, "P6\n4 4\n255\n");
  Apply();
  EXPECT_EQ(GetPixel24(dest.Bitmap(), 0, 0), kGrey115);
  EXPECT_EQ(GetPixel24(dest.Bitmap(), 7, 7), (TRGB{199, 100, 50}));
}

TEST_F(EffectChain, TextWatermarkDrawsOverTheImageWatermark) {
  TImgBitmap image;
  test::MakeChecker(image, 200, 100, 200, kWhite, kWhite);
  Load(image);
  settings.WatermarkImageEnabled = true;
  settings.WatermarkImageFile = WriteMark(200, 100, TRGB{0, 0, 0});
  settings.WatermarkImageWidth = 200;
  settings.WatermarkImageHeight = 100;
  settings.WatermarkTextEnabled = true;
  settings.WatermarkText = "Rasterra";
  settings.TextBackground = true;
  settings.TextPosition = 4;
  settings.TextWidth = 120;
  settings.TextHeight = 40;
  Apply();
  const TImgBitmap& out = dest.Bitmap();
  // Box at (40, 30); its last inner column is red over the black mark.
  EXPECT_EQ(GetPixel24(out, 158, 68), (TRGB{0, 0, 254}));
  EXPECT_EQ(GetPixel24(out, 20, 20), (TRGB{0, 0, 0}));
  EXPECT_EQ(dest.ObjectCount(), 0);
}

/// Renders white text with the chain on a black image the size of the box
/// and reports which pixels changed.
class EffectChainText : public EffectChain {
 protected:
  struct Mask {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool At(int x, int y) const { return on[static_cast<std::size_t>(y) * width + x]; }
    int Count() const { return static_cast<int>(std::count(on.begin(), on.end(), true)); }
    int LowestRow() const {
      for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
          if (At(x, y)) return y;
      return -1;
    }
    int LongestRun(int y0, int y1) const {
      int best = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0, run = 0; x < width; ++x) best = std::max(best, run = At(x, y) ? run + 1 : 0);
      return best;
    }
    double MeanX(int y0, int y1) const {
      double sum = 0;
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x)
          if (At(x, y)) sum += x, ++n;
      return n ? sum / n : -1;
    }
  };

  Mask Render(const char* text, int style, bool left, bool centre, bool right) {
    TImgBitmap image;
    test::MakeChecker(image, 240, 60, 240, TRGB{0, 0, 0}, TRGB{0, 0, 0});
    Load(image);
    settings.WatermarkTextEnabled = true;
    settings.WatermarkText = text;
    settings.TextFontName = "DejaVu Sans";
    settings.TextFontColor = "clWhite";
    settings.TextFontStyle = style;
    settings.TextAlignLeft = left;
    settings.TextAlignCenter = centre;
    settings.TextAlignRight = right;
    settings.TextPosition = 0;
    settings.TextWidth = 240;
    settings.TextHeight = 60;
    Apply();
    Mask mask{240, 60, {}};
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 240; ++x) mask.on.push_back(GetPixel24(dest.Bitmap(), x, y).g != 0);
    return mask;
  }
};

TEST_F(EffectChainText, LastSetAlignmentFlagWins) {
  struct Case {
    bool left, centre, right;
    int third;  // 0 left, 1 middle, 2 right third of the box
  };
  for (const Case& c : {Case{true, false, false, 0}, Case{false, true, false, 1},
                        Case{false, false, true, 2}, Case{true, true, false, 1},
                        Case{true, false, true, 2}, Case{false, true, true, 2}}) {
    const Mask mask = Render("ii", 0, c.left, c.centre, c.right);
    ASSERT_GT(mask.Count(), 0);
    EXPECT_EQ(static_cast<int>(mask.MeanX(0, 60)) / 80, c.third) << c.left << c.centre << c.right;
  }
}

TEST_F(EffectChainText, FontStyleBitsReachTheGlyphs) {
  const Mask regular = Render("nnnn", 0, true, false, false);
  const int bottom = regular.LowestRow();
  ASSERT_GT(bottom, 0);
  // Separate letters: no row runs across two of them.
  const int letterRun = regular.LongestRun(0, 60);
  ASSERT_LT(letterRun, 20);

  EXPECT_GT(Render("nnnn", 1, true, false, false).Count(), regular.Count() * 6 / 5) << "bold";

  const Mask underline = Render("nnnn", 4, true, false, false);
  EXPECT_GT(underline.LowestRow(), bottom);
  EXPECT_GT(underline.LongestRun(bottom + 1, 60), 2 * letterRun) << "a line under all four";

  const Mask strike = Render("nnnn", 8, true, false, false);
  EXPECT_EQ(strike.LowestRow(), bottom);
  EXPECT_GT(strike.LongestRun(0, bottom + 1), 2 * letterRun) << "a line through all four";

  // An upright stem has the same mean column at its top and bottom; an
  // italic one leans to the right.
  auto lean = [](const Mask& m) {
    const int low = m.LowestRow();
    return m.MeanX(low - 13, low - 10) - m.MeanX(low - 3, low);
  };
  EXPECT_LT(std::abs(lean(Render("l", 0, true, false, false))), 0.5);
  EXPECT_GT(lean(Render("l", 2, true, false, false)), 1.2);
}

TEST_F(EffectChain, TextWatermarkSkipsEmptyTextAndConvertsPalettes) {
  TImgBitmap image;
  test::MakeIndexed(image, 60, 30, {TRGB{10, 10, 10}});
  Load(image);
  settings.WatermarkTextEnabled = true;
  settings.WatermarkText = "";
  Apply();
  EXPECT_EQ(dest.Bitmap().PixelFormat(), pf8p);

  settings.WatermarkText = "Hi";
  settings.TextWidth = 60;
  settings.TextHeight = 30;
  Apply();
  EXPECT_EQ(dest.Bitmap().PixelFormat(), pf24RGB);
}

TEST_F(EffectChain, BadSettingsGiveErrors) {
  TImgBitmap image;
  test::MakeGradient(image, 10, 10);
  Load(image);
  settings.WatermarkTextEnabled = true;
  settings.TextFontColor = "clNoSuchColour";
  Status status = ApplyEffectChain(dest, source, settings);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find("clNoSuchColour"), std::string::npos);
  EXPECT_EQ(dest.ObjectCount(), 0);

  settings = TEffectSettings{};
  settings.ResizeEnabled = true;
  settings.NewWidth = 5;
  settings.ResampleFilter = 12;
  EXPECT_FALSE(ApplyEffectChain(dest, source, settings));
}

<<<<<<< HEAD
// The default 500 x 50 box on a 400 x 300 image: the text was laid out from
// x = -100 and vanished. Shrunk to the image's width on its anchor (bottom
// right), the text shows, in the bottom 50 rows.
TEST_F(EffectChain, TextBoxWiderThanTheImageIsShrunkOnItsAnchor) {
  TImgBitmap image;
  // Black, so that only the (white) glyphs change pixels, not their shadow.
  test::MakeChecker(image, 400, 300, 400, TRGB{0, 0, 0}, TRGB{0, 0, 0});
  Load(image);
  settings.WatermarkTextEnabled = true;
  settings.WatermarkText = "(c) Me\n2026";
  settings.TextShadow = true;
  ASSERT_EQ(settings.TextWidth, 500);
  ASSERT_EQ(settings.TextHeight, 50);
  ASSERT_EQ(settings.TextPosition, 8);
  Apply();
  int changed = 0, above = 0, left = 400;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (GetPixel24(dest.Bitmap(), x, y).g > 128) {
        ++changed;
        if (y < 250) ++above;
        left = std::min(left, x);
      }
  EXPECT_GT(changed, 50);
  EXPECT_EQ(above, 0);
  EXPECT_LT(left, 40);  // left-aligned from the image's left edge
}

TEST(TextBoxFit, ShrinksOnlyTheSidesThatDoNotFit) {
  EXPECT_EQ(FitTextBox(500, 50, 400, 300), (TImgSize{400, 50}));
  EXPECT_EQ(FitTextBox(100, 400, 400, 300), (TImgSize{100, 300}));
  EXPECT_EQ(FitTextBox(100, 50, 400, 300), (TImgSize{100, 50}));
  EXPECT_EQ(FitTextBox(500, 50, 0, 0), (TImgSize{500, 50}));
=======
// A resize is held to the pixel limit of inputs before it allocates: a
// 100000 x 100000 target of a 5 x 5 image fails at once, leaving the image.
TEST_F(EffectChain, ResizeTargetsAreHeldToThePixelLimit) {
  TImgBitmap image;
  test::MakeGradient(image, 5, 5);
  Load(image);
  settings.ResizeEnabled = true;
  settings.ResizeInPixels = true;
  const struct {
    int width, height;
    std::uint64_t limit;
    bool fits;
  } cases[] = {{100000, 100000, kDefaultMaxPixels, false}, {10, 10, 100, true}, {11, 10, 100, false},
               {0, 21, 100, false},  // the kept width counts
               {0, 20, 100, true},   {300, 300, 0, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dest.CopyFrom(source));
    dest.IO.MaxPixels = c.limit;
    settings.NewWidth = c.width;
    settings.NewHeight = c.height;
    Status status = ApplyEffectChain(dest, source, settings);
    EXPECT_EQ(static_cast<bool>(status), c.fits) << c.width << " x " << c.height << " within " << c.limit;
    if (status) continue;
    EXPECT_EQ(status.error().code, ErrorCode::LimitExceeded);
    EXPECT_EQ(dest.Bitmap().Width(), 5);
  }
>>>>>>> main
}

TEST_F(EffectChain, ExtremeTextSettingsStayWithinTheImage) {
  TImgBitmap image;
  test::MakeGradient(image, 64, 48);
  Load(image);
  settings.WatermarkTextEnabled = true;
  settings.TextShadow = settings.TextBackground = true;
  struct Extreme {
    int width, height, xOffset, yOffset, points, position;
  };
  for (const Extreme& e : {Extreme{2147483647, 2147483647, 0, 0, 15, 4},
                           Extreme{-2147483647, 50, -2147483647, 2147483647, 15, 8},
                           Extreme{60, 40, 2147483647, 0, 15, 0},
                           Extreme{64, 48, 0, 0, 100000, 0},
                           Extreme{64, 48, -30, -20, -15, 0}}) {
    settings.TextWidth = e.width;
    settings.TextHeight = e.height;
    settings.TextXOffset = e.xOffset;
    settings.TextYOffset = e.yOffset;
    settings.TextFontSize = e.points;
    settings.TextPosition = e.position;
    Status status = ApplyEffectChain(dest, source, settings);
    EXPECT_TRUE(status) << status.error().message;
    EXPECT_EQ(dest.Bitmap().Width(), 64);
    EXPECT_EQ(dest.Bitmap().Height(), 48);
  }
}

}  // namespace
}  // namespace rasterra
