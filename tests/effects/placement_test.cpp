/*
 * Tests AnchorPosition, which places a w x h mark on a W x H image at one of nine anchors,
 * numbered row by row from top-left to bottom-right. It also tests WatermarkPlacement, which
 * anchors first and then adds an offset. Centred coordinates halve W - w or H - h with truncation
 * toward zero. Any index outside 0 to 8 gives the top-left corner.
 */
#include "effects/placement.h"

#include <gtest/gtest.h>

namespace rasterra {
namespace {

struct PlacementCase {
  const char* name;
  // W and H size the image; w and h size the mark.
  int position, W, H, w, h;
  TImgPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class AnchorPositionTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(AnchorPositionTest, MatchesTheAnchorTable) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(AnchorPosition(c.position, c.W, c.H, c.w, c.h), c.expected);
}

// A 100 x 50 mark on a 301 x 200 image: (301 - 100) div 2 = 100, (200 - 50) div 2 = 75.
INSTANTIATE_TEST_SUITE_P(
    Placement, AnchorPositionTest,
    ::testing::Values(PlacementCase{"TopLeft", 0, 301, 200, 100, 50, {0, 0}},
                      PlacementCase{"TopCenter", 1, 301, 200, 100, 50, {100, 0}},
                      PlacementCase{"TopRight", 2, 301, 200, 100, 50, {201, 0}},
                      PlacementCase{"CenterLeft", 3, 301, 200, 100, 50, {0, 75}},
                      PlacementCase{"Center", 4, 301, 200, 100, 50, {100, 75}},
                      PlacementCase{"CenterRight", 5, 301, 200, 100, 50, {201, 75}},
                      PlacementCase{"BottomLeft", 6, 301, 200, 100, 50, {0, 150}},
                      PlacementCase{"BottomCenter", 7, 301, 200, 100, 50, {100, 150}},
                      PlacementCase{"BottomRight", 8, 301, 200, 100, 50, {201, 150}},
                      // W - w = -3 halves toward zero to -1, not -2.
                      PlacementCase{"OversizedCenterTruncates", 4, 100, 100, 103, 105, {-1, -2}},
                      PlacementCase{"OversizedBottomRight", 8, 100, 100, 150, 120, {-50, -20}},
                      PlacementCase{"IndexNineIsTopLeft", 9, 301, 200, 100, 50, {0, 0}},
                      PlacementCase{"NegativeIndexIsTopLeft", -1, 301, 200, 100, 50, {0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(WatermarkPlacement, AddsTheOffsetsAfterAnchoring) {
  // For the centre anchor and a 103-wide mark, (100 - 103) / 2 = -1, plus 5 gives 4; y is 0 plus
  // -7. Index 42 falls back to (0, 0), so only the offset (3, 4) remains.
  EXPECT_EQ(WatermarkPlacement(4, 100, 100, 103, 100, 5, -7), (TImgPoint{4, -7}));
  EXPECT_EQ(WatermarkPlacement(42, 100, 100, 10, 10, 3, 4), (TImgPoint{3, 4}));
}

}  // namespace
}  // namespace rasterra
