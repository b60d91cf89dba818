/*
 * Checks TImgBitmap. Row length must follow the alignment rule for each pixel format, and rows are
 * stored bottom-up unless switched to top-down. Allocation has rules for bad sizes, reuse and
 * failure, and above a size threshold the raster moves to file storage. The remaining tests cover
 * palette bounds, an alpha channel that follows the main raster's size, narrowing, deep copy,
 * move, and the formats a view-storage bitmap refuses. Each test builds its own bitmap. The
 * storage test changes a process-wide setting and restores it before it ends.
 */
#include "imaging/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap_storage.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::GetBit;
using test::GetPixel24;
using test::SetPixel24;

struct RowLenCase {
  int width;
  TImgPixelFormat format;
  int alignBits;
  std::size_t expected;
};

class BitmapRowLen : public ::testing::TestWithParam<RowLenCase> {};

// Each allocation uses height 2, so both the row length and the step between two rows can be
// checked.
TEST_P(BitmapRowLen, MatchesAlignmentRule) {
  const RowLenCase& c = GetParam();
  TImgBitmap bitmap;
  bitmap.SetRowAlignBits(c.alignBits);
  ASSERT_TRUE(bitmap.Allocate(c.width, 2, c.format));
  EXPECT_EQ(bitmap.RowLen(), c.expected);
  // Rows lie RowLen apart, going up in memory when rows run top-down and down otherwise.
  EXPECT_EQ(bitmap.ScanLine(0) + (bitmap.RowOriginTopDown() ? 1 : -1) * static_cast<std::ptrdiff_t>(c.expected),
            bitmap.ScanLine(1));
}

// A row is width times bits per pixel, rounded up to the alignment in bits. At 32-bit alignment,
// 17 pixels of 24 bits are 51 bytes, stored as 52, and 33 one-bit pixels need 64 bits, so 8 bytes.
// At 8-bit alignment three 24-bit pixels take 9 bytes; at 16-bit alignment they take 10.
INSTANTIATE_TEST_SUITE_P(Table, BitmapRowLen,
                         ::testing::Values(RowLenCase{1, pf24RGB, 32, 4}, RowLenCase{3, pf1g, 32, 4},
                                           RowLenCase{33, pf1g, 32, 8}, RowLenCase{5, pf8g, 32, 8},
                                           RowLenCase{3, pf16g, 32, 8}, RowLenCase{17, pf24RGB, 32, 52},
                                           RowLenCase{3, pfRGB48, 32, 20}, RowLenCase{7, pf32RGB, 32, 28},
                                           RowLenCase{3, pf24RGB, 8, 9}, RowLenCase{9, pf1g, 8, 2},
                                           RowLenCase{3, pf24RGB, 16, 10}));

TEST(Bitmap, RowsAreBottomUpAndAligned) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(3, 4, pf24RGB));
  // Row 0 is the top row, stored last.
  EXPECT_EQ(bitmap.ScanLine(0) - bitmap.ScanLine(3), static_cast<std::ptrdiff_t>(3 * bitmap.RowLen()));
  // The bottom row comes first in memory, and its start must lie on a 64-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.ScanLine(3)) % 64, 0u);
  bitmap.SetRowOriginTopDown(true);
  EXPECT_EQ(bitmap.ScanLine(3) - bitmap.ScanLine(0), static_cast<std::ptrdiff_t>(3 * bitmap.RowLen()));
}

TEST(Bitmap, AllocateRules) {
  TImgBitmap bitmap;
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.PixelFormat(), pfNone);
  // A zero or negative size or pfNone is refused, and the bitmap stays empty with width 0.
  EXPECT_FALSE(bitmap.Allocate(0, 5, pf24RGB));
  EXPECT_FALSE(bitmap.Allocate(5, -1, pf24RGB));
  EXPECT_FALSE(bitmap.Allocate(5, 5, pfNone));
  EXPECT_EQ(bitmap.Width(), 0);

  ASSERT_TRUE(bitmap.Allocate(4, 4, pf8p));
  // An 8-bit paletted bitmap gets a 256-entry palette; reallocating as 24-bit RGB drops it.
  EXPECT_EQ(bitmap.PaletteLength(), 256);
  bitmap.ScanLine(2)[1] = 77;
  // The same request keeps the pixels.
  ASSERT_TRUE(bitmap.Allocate(4, 4, pf8p));
  EXPECT_EQ(bitmap.ScanLine(2)[1], 77);
  ASSERT_TRUE(bitmap.Allocate(4, 4, pf24RGB));
  EXPECT_EQ(bitmap.PaletteLength(), 0);
}

TEST(Bitmap, AllocationThatCannotBeHadFailsCleanly) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(4, 4, pf24RGB));
  // About 3.3 TB: neither memory nor the temporary file can hold it.
  EXPECT_FALSE(bitmap.Allocate(1 << 20, 1 << 20, pf24RGB));
  // The failed request also frees the earlier 4 x 4 raster, leaving an empty bitmap with no format
  // rather than the old image.
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_EQ(bitmap.PixelFormat(), pfNone);
}

TEST(Bitmap, LargeRasterGoesToMappedFileAboveThreshold) {
  BitmapStorageSettings saved = ProcessBitmapStorageSettings();
  // A threshold of 1024 bytes sends the 100 x 100 RGB raster (about 30,000 bytes) to file storage,
  // while an 8 x 8 grey raster of 64 bytes stays in memory.
  ProcessBitmapStorageSettings().memoryThresholdOverride = 1024;
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(100, 100, pf24RGB));
  EXPECT_TRUE(bitmap.InFileStorage());
  bitmap.Fill(9);
  // Byte 299 is the last of a 300-byte row (100 pixels times 3), so this reads the final byte of
  // the last row.
  EXPECT_EQ(bitmap.ScanLine(99)[299], 9);
  TImgBitmap small;
  ASSERT_TRUE(small.Allocate(8, 8, pf8g));
  EXPECT_FALSE(small.InFileStorage());
  // Restores the saved settings so that later tests see the default threshold.
  ProcessBitmapStorageSettings() = saved;
}

TEST(Bitmap, PaletteEntriesOutsideRangeAreIgnored) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(2, 2, pf8p));
  bitmap.SetPaletteEntry(5, TRGB{1, 2, 3});
  TRGB colour{9, 9, 9};
  // Index 256 is one past the 256-entry palette: the get leaves colour untouched and the set
  // changes nothing.
  bitmap.GetPaletteEntry(256, colour);
  EXPECT_EQ(colour, (TRGB{9, 9, 9}));
  bitmap.SetPaletteEntry(256, TRGB{4, 4, 4});
  bitmap.GetPaletteEntry(5, colour);
  EXPECT_EQ(colour, (TRGB{1, 2, 3}));
}

TEST(Bitmap, AlphaChannelCreatedOpaqueAndFollowsSize) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(5, 3, pf24RGB));
  EXPECT_FALSE(bitmap.HasAlphaChannel());
  TImgBitmap& alpha = bitmap.AlphaChannel();
  EXPECT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_TRUE(alpha.IsAlphaChannel());
  EXPECT_EQ(alpha.PixelFormat(), pf8g);
  EXPECT_EQ(alpha.Width(), 5);
  // A new alpha channel is filled with 255, fully opaque.
  EXPECT_EQ(alpha.ScanLine(2)[4], 255);
  alpha.ScanLine(0)[0] = 10;

  // Resizing the image resizes its alpha channel too, and existing alpha values are kept.
  bitmap.SetWidth(7);
  EXPECT_EQ(bitmap.AlphaChannel().Width(), 7);
  EXPECT_EQ(bitmap.AlphaChannel().ScanLine(0)[0], 10);
  bitmap.SetHeight(2);
  EXPECT_EQ(bitmap.AlphaChannel().Height(), 2);

  // A fresh allocation also resizes the alpha channel that already exists.
  ASSERT_TRUE(bitmap.Allocate(9, 9, pf24RGB));
  EXPECT_EQ(bitmap.AlphaChannel().Width(), 9);
}

TEST(Bitmap, SetWidthKeepsContent) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 6, 4);
  TRGB corner = GetPixel24(bitmap, 2, 3);
  bitmap.SetWidth(3);
  EXPECT_EQ(bitmap.Width(), 3);
  // Narrowing to 3 columns keeps the pixels of the columns that remain, so pixel (2, 3) survives.
  EXPECT_EQ(GetPixel24(bitmap, 2, 3), corner);
}

TEST(Bitmap, AssignDeepCopiesPixelsPaletteAndAlpha) {
  TImgBitmap source;
  test::MakeIndexed(source, 5, 3, {{1, 2, 3}, {4, 5, 6}});
  source.AlphaChannel().ScanLine(1)[1] = 42;
  TImgBitmap copy;
  ASSERT_TRUE(copy.Assign(source));
  EXPECT_IMAGES_EQUAL(copy, source, 0);
  EXPECT_EQ(copy.Palette(), source.Palette());
  // Changing the source after Assign must not reach the copy's pixels or alpha, which shows the
  // copy owns its own data.
  source.ScanLine(0)[0] = 1;
  source.AlphaChannel().ScanLine(1)[1] = 0;
  EXPECT_EQ(copy.ScanLine(0)[0], 0);
  EXPECT_EQ(copy.AlphaChannel().ScanLine(1)[1], 42);
}

TEST(Bitmap, TakeOverMovesRaster) {
  TImgBitmap a, b;
  test::MakeGradient(b, 4, 4);
  TRGB pixel = GetPixel24(b, 3, 1);
  // TakeOver moves the raster and leaves the source empty.
  a.TakeOver(b);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(a.Width(), 4);
  EXPECT_EQ(GetPixel24(a, 3, 1), pixel);
}

TEST(Bitmap, ViewStorageRefusesFormatsItCannotHold) {
  TImgBitmap view;
  view.SetViewStorage(true);
  ASSERT_TRUE(view.Allocate(2, 2, pf16g));
  // View storage holds a 16-bit grey request as 8-bit grey instead of refusing it.
  EXPECT_EQ(view.PixelFormat(), pf8g);
  for (TImgPixelFormat refused : {pf32f, pfCMYK, pfRGB48, pfCIELab}) {
    try {
      view.Allocate(2, 2, refused);
      ADD_FAILURE() << "no error for " << PixelFormatName(refused);
    } catch (const TImgError& error) {
      // The thrown error must name the refused format.
      EXPECT_NE(std::string(error.what()).find(PixelFormatName(refused)), std::string::npos) << error.what();
    }
  }
  ASSERT_TRUE(view.Allocate(2, 2, pf24RGB));
  EXPECT_THROW(view.ConvertToPixelFormat(pfCMYK), TImgError);
  // A failed conversion leaves the pixel format as it was.
  EXPECT_EQ(view.PixelFormat(), pf24RGB);
}

}  // namespace
}  // namespace rasterra
