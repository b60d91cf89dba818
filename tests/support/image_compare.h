#pragma once

#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace rasterra::test {

/// Equal size and format, and every pixel byte within `tolerance`; reports the
/// first differing pixel as (x, y, channel, a, b).
::testing::AssertionResult ImagesEqual(const TImgBitmap& a, const TImgBitmap& b, int tolerance = 0);

#define EXPECT_IMAGES_EQUAL(a, b, tolerance) \
  EXPECT_TRUE(::rasterra::test::ImagesEqual((a), (b), (tolerance)))

/// Peak signal-to-noise ratio of two pf24RGB images of equal size, in dB.
double Psnr(const TImgBitmap& a, const TImgBitmap& b);

}  // namespace rasterra::test
