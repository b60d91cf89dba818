/*
 * Checks the metafile reader on small hand-built placeable WMF and EMF headers. A parameters-only
 * read reports the size in pixels and the resolution, a full read fails as unsupported, and short
 * or foreign bytes are refused.
 */
#include "imaging/readers/wmf_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/reader_harness.h"

namespace rasterra {
namespace {

using test::RunReader;

// Writes v little-endian in `bytes` bytes at `at`, first growing the vector with zero bytes;
// Put(b, 10, 2880, 2) stores 0x40 then 0x0B.
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
  if (b.size() < at + bytes) b.resize(at + bytes);
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> PlaceableWmf() {
  std::vector<std::uint8_t> b;
  Put(b, 0, 0x9AC6CDD7, 4);
  Put(b, 6, 0, 2);              // left
  Put(b, 8, 0, 2);              // top
  Put(b, 10, 2880, 2);          // right: 2 inches at 1440 units per inch
  Put(b, 12, 1440, 2);          // bottom: 1 inch
  Put(b, 14, 1440, 2);          // units per inch
  Put(b, 22, 1, 2);             // METAHEADER: type, header words 9, version 0x300
  Put(b, 24, 9, 2);
  Put(b, 26, 0x300, 2);
  Put(b, 40, 0, 2);
  return b;
}

std::vector<std::uint8_t> Emf() {
  std::vector<std::uint8_t> b;
  Put(b, 0, 1, 4);
  // Header size 88, which is also the vector's final length because the last field ends at byte
  // 88.
  Put(b, 4, 88, 4);
  Put(b, 8, 10, 4);     // bounds left, top, right, bottom (inclusive)
  Put(b, 12, 20, 4);
  Put(b, 16, 209, 4);
  Put(b, 20, 119, 4);
  Put(b, 40, 0x464D4520, 4);
  Put(b, 72, 1920, 4);  // device pixels
  Put(b, 76, 1080, 4);
  Put(b, 80, 508, 4);   // device millimetres: 96 dpi across
  Put(b, 84, 381, 4);   // 72 dpi down
  return b;
}

TEST(WmfReader, ParamsOnlyReportsPlaceableSize) {
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadWmfStream, PlaceableWmf(), bitmap, params, true));
  // 2880 units at 1440 per inch make 2 inches, so at 96 dpi the width is 192 and the 1-inch height
  // is 96.
  EXPECT_EQ(params.Width, 192);
  EXPECT_EQ(params.Height, 96);
  EXPECT_EQ(params.DpiX, 96);
}

TEST(WmfReader, ParamsOnlyReportsEmfBoundsAndDeviceResolution) {
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadWmfStream, Emf(), bitmap, params, true));
  // The inclusive bounds give 209 - 10 + 1 = 200 and 119 - 20 + 1 = 100.
  EXPECT_EQ(params.Width, 200);
  EXPECT_EQ(params.Height, 100);
  // 1920 pixels over 508 mm is 96 per 25.4 mm inch; 1080 over 381 mm is 72.
  EXPECT_EQ(params.DpiX, 96);
  EXPECT_EQ(params.DpiY, 72);
}

TEST(WmfReader, FullReadIsReportedAsNotDecodable) {
  for (const auto& bytes : {PlaceableWmf(), Emf()}) {
    TImgBitmap bitmap;
    TImgIOParams params;
    Status status = RunReader(&ReadWmfStream, bytes, bitmap, params);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::Unsupported);
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}

TEST(WmfReader, ShortAndForeignDataFailCleanly) {
  TImgBitmap bitmap;
  TImgIOParams params;
  std::vector<std::uint8_t> cut = PlaceableWmf();
  // Ten bytes end before the right edge of the placeable bounds.
  cut.resize(10);
  EXPECT_FALSE(RunReader(&ReadWmfStream, cut, bitmap, params, true));
  EXPECT_FALSE(RunReader(&ReadWmfStream, {}, bitmap, params, true));
  EXPECT_FALSE(RunReader(&ReadWmfStream, test::ToBytes("GIF89a............"), bitmap, params, true));
  EXPECT_GT(test::CorruptionSweep(&ReadWmfStream, Emf()), 0);
}

}  // namespace
}  // namespace rasterra
