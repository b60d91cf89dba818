/*
 * Tests TImgProcessor, which edits the bitmap it was given a pointer to through Resample, Flip,
 * Rotate and ConvertTo24Bit. OnChanged is counted to show it fires once per real change and not
 * when nothing changes, and OnProgress is checked to reach 100. The size cases show how zero and
 * negative sides, and keepAspect, settle the target. Detached and empty processors succeed without
 * doing anything, and a target side too big for 32 bits fails with Overflow.
 */
#include "effects/image_processor.h"

#include <gtest/gtest.h>

#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

// bitmap is declared before processor, so it exists when the processor takes its address. The
// gradient is filled afterwards through the same object.
struct ProcessorFixture : ::testing::Test {
  ProcessorFixture() : processor(&bitmap) {
    test::MakeGradient(bitmap, 40, 30);
    processor.OnChanged = [this] { ++repaints; };
  }
  TImgBitmap bitmap;
  TImgProcessor processor;
  int repaints = 0;
};

// A requested size, the aspect flag, and the resulting size from a 40 x 30 source.
struct SettleCase {
  int newWidth, newHeight;
  bool keepAspect;
  int width, height;
};

class ProcessorSettleTest : public ProcessorFixture, public ::testing::WithParamInterface<SettleCase> {};

// With keepAspect, 20 x 20 scales 40 x 30 by the smaller ratio, 0.5, giving 20 x 15.
TEST_P(ProcessorSettleTest, SettlesTheTargetSize) {
  const SettleCase& c = GetParam();
  ASSERT_TRUE(processor.Resample(c.newWidth, c.newHeight, rfTriangle, c.keepAspect));
  EXPECT_EQ(bitmap.Width(), c.width);
  EXPECT_EQ(bitmap.Height(), c.height);
}

// Source 40 x 30.
INSTANTIATE_TEST_SUITE_P(ImageProcessor, ProcessorSettleTest,
                         ::testing::Values(SettleCase{20, 10, false, 20, 10},   // as given
                                           SettleCase{20, 0, false, 20, 30},    // 0 keeps the side
                                           SettleCase{0, 15, false, 40, 15},
                                           SettleCase{-1, 15, false, 20, 15},   // 40 * 15 div 30
                                           SettleCase{22, -1, false, 22, 16},   // 22 * 30 div 40
                                           SettleCase{-1, 0, false, 1, 30},     // proportional to 0 is 0, then 1
                                           SettleCase{-7, -9, false, 7, 9},     // absolute values
                                           SettleCase{20, 20, true, 20, 15}));  // fits inside the box

// Width 40 with height 0 settles to the current 40 x 30, so no repaint happens and the pixels stay
// the same. One more column is a change and repaints exactly once.
TEST_F(ProcessorFixture, SameSizeDoesNothingAndChangeRepaintsOnce) {
  TImgBitmap before;
  ASSERT_TRUE(before.Assign(bitmap));
  ASSERT_TRUE(processor.Resample(40, 0, rfLanczos3));
  EXPECT_EQ(repaints, 0);
  EXPECT_IMAGES_EQUAL(before, bitmap, 0);
  ASSERT_TRUE(processor.Resample(41, 30, rfLanczos3));
  EXPECT_EQ(repaints, 1);
}

TEST_F(ProcessorFixture, ProgressIsForwarded) {
  std::vector<int> seen;
  processor.OnProgress = [&seen](int p) { seen.push_back(p); };
  ASSERT_TRUE(processor.Resample(20, 15, rfBilinear));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
}

// Flip(1) gives the same result as a vertical FlipBitmap. The quarter turn makes the width 30 and
// adds the second repaint, while Rotate(0) changes nothing and adds none.
TEST_F(ProcessorFixture, FlipAndRotateWorkOnTheViewBitmap) {
  TImgBitmap expected;
  ASSERT_TRUE(expected.Assign(bitmap));
  FlipBitmap(expected, kFlipVertical);
  processor.Flip(1);
  EXPECT_IMAGES_EQUAL(expected, bitmap, 0);

  ASSERT_TRUE(processor.Rotate(90, 1, -1));
  EXPECT_EQ(bitmap.Width(), 30);
  EXPECT_EQ(repaints, 2);
  ASSERT_TRUE(processor.Rotate(0));
  EXPECT_EQ(repaints, 2);
}

// A default-constructed processor has no bitmap. Every call on it, and on an empty bitmap, still
// reports success and never calls OnChanged.
TEST(ImageProcessor, EmptyOrDetachedImagesAreLeftAlone) {
  TImgProcessor detached;
  EXPECT_TRUE(detached.Resample(10, 10, rfLanczos3));
  detached.Flip(0);
  EXPECT_TRUE(detached.Rotate(90));

  TImgBitmap empty;
  TImgProcessor processor(&empty);
  int repaints = 0;
  processor.OnChanged = [&repaints] { ++repaints; };
  EXPECT_TRUE(processor.Resample(10, 10, rfLanczos3));
  processor.Flip(1);
  EXPECT_TRUE(processor.Rotate(180));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(repaints, 0);
}

// A 32-bit view-storage bitmap comes out of Resample as pf24RGB and keeps its view-storage flag.
TEST(ImageProcessor, ViewStorageKeepsItsFormatsThroughResample) {
  TImgBitmap view;
  view.SetViewStorage(true);
  test::MakeGradient(view, 16, 9);
  ASSERT_TRUE(view.ConvertToPixelFormat(pf32RGB));
  TImgProcessor processor(&view);
  ASSERT_TRUE(processor.Resample(8, 5, rfMitchell));
  EXPECT_EQ(view.PixelFormat(), pf24RGB);
  EXPECT_TRUE(view.ViewStorage());
}

TEST(ImageProcessor, OversizedProportionalSideFailsCleanly) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(1, 2, pf8g, 0));
  TImgProcessor processor(&bitmap);
  // 2 * 2e9 div 1 does not fit 32 bits.
  EXPECT_EQ(processor.Resample(2000000000, -1, rfNone).error().code, ErrorCode::Overflow);
  // The failure leaves the bitmap at its original size.
  EXPECT_EQ(bitmap.Width(), 1);
}

// Nine pixels span two bytes, so pixel (8, 1) is in the second byte of the last row. All bits set
// widen to white.
TEST(ImageProcessor, ConvertTo24BitWidensBilevel) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(9, 2, pf1g, 0xFF));
  TImgProcessor processor(&bitmap);
  ASSERT_TRUE(processor.ConvertTo24Bit());
  ASSERT_EQ(bitmap.PixelFormat(), pf24RGB);
  EXPECT_EQ(test::GetPixel24(bitmap, 8, 1), (TRGB{255, 255, 255}));
}

}  // namespace
}  // namespace rasterra
