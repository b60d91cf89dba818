// The resize modes beyond the dialog's first three (fit in a box, a
// megapixel target, shrinking only) and the size the chain predicts for
// output names, checked against the image the chain really gives.

#include <gtest/gtest.h>

#include "effects/effect_chain.h"
#include "effects/image_view.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

// Checks that, for a 400 x 300 source, the output size OutputSizeOf predicts from the settings
// alone matches the bitmap ApplyEffectChain really produces. Each case's configure function edits
// a fresh TEffectSettings after the test turns resizing on. The test then compares both the
// prediction and the rendered size with the case's width and height. A last test expects the
// megapixel mode to fail on a source with zero width.
struct ResizeCase {
  const char* name;
  void (*configure)(TEffectSettings&);
  int width;  // of a 400 x 300 source
  int height;
};

// The side code is passed through unchanged; cases use 0, 2 and 3.
void OneSide(TEffectSettings& s, int side, int pixels) {
  s.ResizeInPixels = false;
  s.ResizeOneSide = true;
  s.PredefinedSide = side;
  s.OneSidePixels = pixels;
}

const ResizeCase kCases[] = {
    {"LongSideShrinks", [](TEffectSettings& s) { OneSide(s, 2, 200); }, 200, 150},
    {"LongSideGrows", [](TEffectSettings& s) { OneSide(s, 2, 800); }, 800, 600},
    {"NoEnlargeKeepsAGrowingImage",
     [](TEffectSettings& s) {
       OneSide(s, 2, 800);
       s.ResizeNoEnlarge = true;
     },
     400, 300},
    {"NoEnlargeStillShrinks",
     [](TEffectSettings& s) {
       OneSide(s, 3, 150);
       s.ResizeNoEnlarge = true;
     },
     200, 150},
    // One side larger is enough to leave the image alone.
    {"NoEnlargeWithOneSideGrowing",
     [](TEffectSettings& s) {
       // A width of 500 against the source's 400 counts as enlarging, so the 300 to 100 shrink of
       // the height is dropped too.
       s.NewWidth = 500;
       s.NewHeight = 100;
       s.ResizeNoEnlarge = true;
     },
     400, 300},
    {"StretchToPixels",
     [](TEffectSettings& s) {
       s.NewWidth = 100;
       s.NewHeight = 100;
     },
     100, 100},
    {"FitInBoxKeepsProportions",
     [](TEffectSettings& s) {
       s.ResizeInPixels = false;
       s.ResizeFitInBox = true;
       // The smaller scale wins: min(100 / 400, 100 / 300) = 0.25 gives 100 x 75.
       s.NewWidth = 100;
       s.NewHeight = 100;
     },
     100, 75},
    {"FitInTallBox",
     [](TEffectSettings& s) {
       s.ResizeInPixels = false;
       s.ResizeFitInBox = true;
       // min(1000 / 400, 60 / 300) = 0.2, so the height bounds the result at 80 x 60.
       s.NewWidth = 1000;
       s.NewHeight = 60;
     },
     80, 60},
    // 0.03 megapixels of 4:3 is 200 x 150.
    {"Megapixels",
     [](TEffectSettings& s) {
       s.ResizeInPixels = false;
       s.ResizeToMegapixels = true;
       s.ResizeMegapixels = 0.03;
     },
     200, 150},
    {"MegapixelsNoEnlarge",
     [](TEffectSettings& s) {
       s.ResizeInPixels = false;
       s.ResizeToMegapixels = true;
       // The 400 x 300 source is 0.12 megapixels, so reaching 1.0 would mean growing, which
       // no-enlarge refuses.
       s.ResizeMegapixels = 1.0;
       s.ResizeNoEnlarge = true;
     },
     400, 300},
    {"QuarterTurnSwapsTheSides",
     [](TEffectSettings& s) {
       OneSide(s, 0, 200);
       // The expected size is taken after the quarter turn, so the prediction must swap the sides
       // as well.
       s.RotateEnabled = true;
       s.Rotate90 = true;
     },
     150, 200},
};

class ResizeModes : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeModes, ChainGivesThePredictedSize) {
  TEffectSettings settings;
  settings.ResizeEnabled = true;
  settings.ResampleFilter = 8;  // linear
  GetParam().configure(settings);
  // The prediction needs no pixels, only the settings and the source size.
  auto predicted = OutputSizeOf(settings, {400, 300});
  ASSERT_TRUE(predicted) << predicted.error().message;
  EXPECT_EQ(*predicted, (TTargetSize{GetParam().width, GetParam().height}));

  TImageVect dest;
  // The bitmap must really be 400 x 300 so the chain's output can be compared with the prediction
  // made for that size.
  test::MakeGradient(dest.Bitmap(), 400, 300);
  ASSERT_TRUE(ApplyEffectChain(dest, TSourceSize{400, 300}, settings));
  EXPECT_EQ(dest.Bitmap().Width(), GetParam().width);
  EXPECT_EQ(dest.Bitmap().Height(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizeModes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResizeModes, MegapixelsOfAnEmptyImageFail) {
  TEffectSettings settings;
  settings.ResizeEnabled = true;
  settings.ResizeInPixels = false;
  settings.ResizeToMegapixels = true;
  // With a width of zero the source has no aspect ratio to keep, so no size can be predicted.
  EXPECT_FALSE(OutputSizeOf(settings, {0, 300}));
}

}  // namespace
}  // namespace rasterra
