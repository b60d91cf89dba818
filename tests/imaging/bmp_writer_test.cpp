/*
 * Checks the BMP writer at three levels: the exact bytes of the RLE row encoder, the header fields
 * and pixel layout of whole files, and decoding of written files by ImageMagick and by the
 * library's own reader. Every file check goes through Write, which runs WriteBmpStream into
 * memory, expects success without an abort, and returns the bytes. U32 and U16 then read
 * little-endian fields at fixed header offsets. The last two tests cover a run aborted through the
 * progress callback and an output stream that fails partway through.
 */
#include "imaging/writers/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/readers/bmp_reader.h"
#include "imaging/writers/bmp_rle.h"
#include "support/byte_runs.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::GetPixel24;
using test::SetPixel24;

// Reads a little-endian 32-bit field. The top byte is cast first so that a byte of 128 or more is
// not shifted into the sign bit of a promoted int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// Returns the bytes even after a failed EXPECT, so the caller's own assertions still run and
// report.
Bytes Write(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteBmpStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << status.error().message;
  EXPECT_FALSE(progress.Aborted());
  return out.Bytes();
}

// A pf24RGB image of the given colours, pixel (x, y) = colours[(x + 2y) % n].
void MakeFewColours(TImgBitmap& bitmap, int width, int height, const std::vector<TRGB>& colours) {
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel24(bitmap, x, y, colours[(x + 2 * y) % colours.size()]);
}

// Five distinct colours fit a 4-bit palette. With (x + 2y) % 5, neighbouring pixels always differ,
// so the rows have no runs.
const std::vector<TRGB> kFiveColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};

// ---- Row encoder ---------------------------------------------------------

struct RleCase {
  const char* name;
  int bits;
  // Holds one palette index per byte, even for 4-bit cases. The encoder packs the nibbles itself.
  Bytes indices;
  Bytes expected;
};

Bytes Repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
using test::Concat;
using test::Ramp;

class BmpRleRow : public ::testing::TestWithParam<RleCase> {};

TEST_P(BmpRleRow, EncodesExactBytes) {
  const RleCase& c = GetParam();
  Bytes out;
  EncodeBmpRleRow(c.indices.data(), c.indices.size(), c.bits, out);
  EXPECT_EQ(out, c.expected);
}

// Worked cases for the encoder. Three 7s become the pair (3, 7). The literals 1 2 3 become the
// escape 0, 3, the three bytes, and a pad byte that keeps the absolute block even. Fewer than
// three literals are written as count pairs instead; in 4 bits, two different indices share one
// pair as 0x12. A run of 300 splits into 255 + 45. A ramp of 256 gives a 255-byte absolute block,
// one pad byte, and a lone pair for the last value. No end-of-line marker is emitted, so an empty
// row gives no bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpRleRow,
    ::testing::Values(
        RleCase{"Rle8RunThenAbsolute", 8, {7, 7, 7, 1, 2, 3}, {3, 7, 0, 3, 1, 2, 3, 0}},
        RleCase{"Rle4OddAbsolute", 4, {5, 1, 2}, {0, 3, 0x51, 0x20}},
        RleCase{"Rle8TwoLiteralsAreTwoPairs", 8, {1, 2, 3, 3}, {1, 1, 1, 2, 2, 3}},
        RleCase{"Rle4TwoLiteralsShareOnePair", 4, {1, 2, 3, 3}, {2, 0x12, 2, 0x33}},
        RleCase{"Rle8LoneLiteral", 8, {9}, {1, 9}},
        RleCase{"Rle4LoneLiteralInHighNibble", 4, {9}, {1, 0x90}},
        RleCase{"Rle8EvenAbsoluteHasNoPad", 8, {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4}},
        RleCase{"Rle4AbsoluteWithOddByteCountIsPadded", 4, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0}},
        RleCase{"Rle8RunStopsAt255", 8, Repeat(300, 4), {255, 4, 45, 4}},
        RleCase{"Rle8LiteralsFlushAt256", 8, Ramp(256),
                Concat({{0, 255}, Ramp(255), {0}, {1, 255}})},
        RleCase{"EmptyRow", 8, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Headers -------------------------------------------------------------

struct ResolutionCase {
  int dpi;
  std::uint32_t pixelsPerMetre;
};

class BmpWriterResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(BmpWriterResolution, DefaultRecordGives24BitInfoHeader) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 5, 3);
  TImgIOParams params;
  params.DpiX = GetParam().dpi;
  params.DpiY = GetParam().dpi;
  Bytes b = Write(bitmap, params);
  const std::uint32_t rowLength = 16;  // 15 bytes padded to 4
  // 54 is the 14-byte file header plus the 40-byte info header. The three rows follow with no
  // palette.
  ASSERT_EQ(b.size(), 54 + 3 * rowLength);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 5u);
  EXPECT_EQ(U32(b, 22), 3u);
  EXPECT_EQ(U16(b, 26), 1);
  EXPECT_EQ(U16(b, 28), 24);
  EXPECT_EQ(U32(b, 30), 0u);  // no compression
  EXPECT_EQ(U32(b, 34), 3 * rowLength);
  // Pixels per metre is dpi / 0.0254 rounded: 96 gives 3779.5, stored as 3780; 72 gives 2834.6,
  // stored as 2835. A dpi of 0 stays 0.
  EXPECT_EQ(U32(b, 38), GetParam().pixelsPerMetre);
  EXPECT_EQ(U32(b, 42), GetParam().pixelsPerMetre);
  EXPECT_EQ(U32(b, 46), 0u);  // colours used
  EXPECT_EQ(U32(b, 50), 0u);
  // The last row of the file is the top row, blue first; padding is zero.
  const std::size_t top = 54 + 2 * rowLength;
  // Rows are stored bottom-up, so the top row is the third stored row, at 54 + 32 = 86.
  TRGB topLeft = GetPixel24(bitmap, 0, 0);
  EXPECT_EQ(b[top], topLeft.b);
  EXPECT_EQ(b[top + 2], topLeft.r);
  // Five pixels take 15 bytes, so byte 15 of the row is the single pad byte.
  EXPECT_EQ(b[top + 15], 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, BmpWriterResolution,
                         ::testing::Values(ResolutionCase{96, 3780}, ResolutionCase{300, 11811},
                                           ResolutionCase{72, 2835}, ResolutionCase{0, 0}));

TEST(BmpWriter, AlphaChannelGives32BitsWithOpaqueFourthByteUnlessAsked) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 2);
  TImgBitmap& alpha = bitmap.AlphaChannel();
  // Only pixel 1 of the top row gets a non-opaque alpha.
  alpha.ScanLine(0)[1] = 7;  // top row, second pixel
  for (bool useAlpha : {false, true}) {
    TImgIOParams params;
    params.BMP_UseAlpha = useAlpha;
    Bytes b = Write(bitmap, params);
    ASSERT_EQ(U16(b, 28), 32);
    // Three pixels at 4 bytes each make 12-byte rows, which need no padding.
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    const std::size_t top = 54 + 12;  // second stored row is the top row
    // Pixel 1's alpha byte carries the channel value only when BMP_UseAlpha is set. Otherwise it
    // is written as 255.
    EXPECT_EQ(b[top + 4 + 3], useAlpha ? 7 : 255);
    EXPECT_EQ(b[top + 3], 255);
    TRGB c = GetPixel24(bitmap, 1, 0);
    EXPECT_EQ(b[top + 4], c.b);
    EXPECT_EQ(b[top + 6], c.r);
  }
}

struct DepthCase {
  int bitsPerSample;
  int samplesPerPixel;
  bool alpha;
  int expectedBits;
};

class BmpWriterDepth : public ::testing::TestWithParam<DepthCase> {};

// The requested bits and samples choose the output depth. The table length, the pixel-data offset
// and the ColorMapCount that the writer leaves in params must all agree with it.
TEST_P(BmpWriterDepth, FollowsRecordAndAlpha) {
  const DepthCase& c = GetParam();
  TImgBitmap bitmap;
  MakeFewColours(bitmap, 7, 3, kFiveColours);
  if (c.alpha) bitmap.AlphaChannel();
  TImgIOParams params;
  params.BitsPerSample = c.bitsPerSample;
  params.SamplesPerPixel = c.samplesPerPixel;
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(U16(b, 28), c.expectedBits);
  // Palette depths have 2^bits entries of 4 bytes each. For 4 bits that is 16 entries, giving an
  // offset of 54 + 64 = 118. Direct-colour depths have no table.
  const std::uint32_t colours = c.expectedBits <= 8 ? 1u << c.expectedBits : 0;
  EXPECT_EQ(U32(b, 46), colours);
  EXPECT_EQ(U32(b, 10), 54 + 4 * colours);
  EXPECT_EQ(params.ColorMapCount(), static_cast<int>(colours));
}

// One sample or fewer than 8 bits gives a palette depth whatever the alpha. With 8 bits and 3
// samples, alpha alone decides between 24 and 32.
INSTANTIATE_TEST_SUITE_P(Rule, BmpWriterDepth,
                         ::testing::Values(DepthCase{8, 3, false, 24}, DepthCase{8, 3, true, 32},
                                           DepthCase{8, 1, false, 8}, DepthCase{8, 1, true, 8},
                                           DepthCase{4, 1, false, 4}, DepthCase{4, 3, true, 4},
                                           DepthCase{1, 1, false, 1}, DepthCase{1, 3, true, 1}));

TEST(BmpWriter, FourBitsKeepFewColoursExactlyInPackedRows) {
  TImgBitmap bitmap;
  MakeFewColours(bitmap, 5, 2, kFiveColours);
  TImgIOParams params;
  params.BitsPerSample = 4;
  params.SamplesPerPixel = 1;
  Bytes b = Write(bitmap, params);
  // The pixel data starts after the 16-entry, 4-byte table.
  const std::size_t offset = 54 + 16 * 4;
  ASSERT_EQ(U32(b, 10), offset);
  ASSERT_EQ(b.size(), offset + 2 * 4);  // 5 pixels: 3 bytes padded to 4
  // The table holds the five colours in the order the pixels first show them. Each entry is blue,
  // green, red, then a zero byte.
  for (std::size_t i = 0; i < kFiveColours.size(); ++i) {
    EXPECT_EQ(b[54 + 4 * i], kFiveColours[i].b);
    EXPECT_EQ(b[54 + 4 * i + 1], kFiveColours[i].g);
    EXPECT_EQ(b[54 + 4 * i + 2], kFiveColours[i].r);
    EXPECT_EQ(b[54 + 4 * i + 3], 0);
  }
  for (int y = 0; y < 2; ++y) {
    // Row y sits at stored position 1 - y, because storage is bottom-up.
    const std::size_t row = offset + (1 - y) * 4;
    for (int x = 0; x < 5; ++x) {
      // Even x is the high nibble and odd x the low one.
      const int index = (b[row + x / 2] >> (x % 2 ? 0 : 4)) & 15;
      EXPECT_EQ(params.ColorMap[index], GetPixel24(bitmap, x, y)) << x << "," << y;
    }
    // The low nibble of byte 2 would be a sixth pixel, past the width, so it must stay zero.
    EXPECT_EQ(b[row + 2] & 0x0F, 0);
    EXPECT_EQ(b[row + 3], 0);
  }
}

TEST(BmpWriter, BilevelImageKeepsBitsWithBlackWhiteTable) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(10, 2, pf1g, 0);
  bitmap.ScanLine(0)[0] = 0xA5;
  bitmap.ScanLine(0)[1] = 0x40;
  bitmap.ScanLine(1)[0] = 0x3C;
  bitmap.ScanLine(1)[1] = 0xFF;  // bits past the width must not reach the file
  TImgIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  Bytes b = Write(bitmap, params);
  // 62 is 54 plus two 4-byte table entries. Ten 1-bit pixels need 2 bytes, padded to 4.
  ASSERT_EQ(b.size(), 62u + 2 * 4);
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
  // The bottom row comes first. Its 0xFF second byte becomes 0xC0, because only the first two bits
  // of that byte fall inside the width of 10.
  EXPECT_EQ(Bytes(b.begin() + 62, b.end()), (Bytes{0x3C, 0xC0, 0, 0, 0xA5, 0x40, 0, 0}));
}

TEST(BmpWriter, TwoColourImageBecomesDarkerThenLighterTable) {
  const TRGB light{40, 200, 250};
  const TRGB dark{200, 30, 10};  // bright blue but low luminance
  TImgBitmap bitmap;
  // The checker starts with light at the top-left and alternates every pixel.
  test::MakeChecker(bitmap, 9, 2, 1, light, dark);
  TImgIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62),
            (Bytes{dark.b, dark.g, dark.r, 0, light.b, light.g, light.r, 0}));
  // Top row (stored last): light, dark, light ... => bits 1 0 1 0 1 0 1 0 | 1
  EXPECT_EQ(b[62 + 4], 0xAA);
  // The ninth pixel is light, so it sets the high bit of the second byte and leaves the rest zero.
  EXPECT_EQ(b[62 + 5], 0x80);
}

// Version 2 writes a 12-byte core header with 16-bit width, height, planes and bit count, and
// 3-byte table entries. Version 3 writes a 64-byte header whose last 24 bytes are zero.
TEST(BmpWriter, HeaderVersionsLayOutCoreAndOs2Headers) {
  TImgBitmap bitmap;
  MakeFewColours(bitmap, 3, 2, kFiveColours);
  TImgIOParams params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.BMP_Version = 2;
  params.BMP_Compression = 1;  // no compression field in a core header
  Bytes core = Write(bitmap, params);
  EXPECT_EQ(U32(core, 14), 12u);
  EXPECT_EQ(U16(core, 18), 3);
  EXPECT_EQ(U16(core, 20), 2);
  EXPECT_EQ(U16(core, 22), 1);
  EXPECT_EQ(U16(core, 24), 8);
  // 14 + 12 + 768 = 794. The size on the next line shows two uncompressed 4-byte rows, so the
  // compression request was ignored.
  EXPECT_EQ(U32(core, 10), 14u + 12 + 256 * 3);
  EXPECT_EQ(core.size(), 14u + 12 + 256 * 3 + 2 * 4);
  EXPECT_EQ(core[26], kFiveColours[0].b);
  // With 3-byte entries, entry 1 starts at 26 + 3.
  EXPECT_EQ(core[29], kFiveColours[1].b);  // 3-byte entries

  params.BMP_Version = 3;
  params.BMP_Compression = 0;
  Bytes os2 = Write(bitmap, params);
  EXPECT_EQ(U32(os2, 14), 64u);
  EXPECT_EQ(U32(os2, 10), 14u + 64 + 256 * 4);
  EXPECT_EQ(Bytes(os2.begin() + 14 + 40, os2.begin() + 14 + 64), Bytes(24, 0));
}

TEST(BmpWriter, Rle8FileEndsRowsAndBitmap) {
  TImgBitmap bitmap;
  // With 3-pixel cells and only two rows, both rows read three of one colour, then three of the
  // other.
  test::MakeChecker(bitmap, 6, 2, 3, TRGB{1, 2, 3}, TRGB{4, 5, 6});
  TImgIOParams params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.BMP_Compression = 1;
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(U32(b, 30), 1u);
  const std::size_t offset = 54 + 1024;
  // Exact colours: (1,2,3) is entry 0, (4,5,6) entry 1. Bottom row first.
  EXPECT_EQ(Bytes(b.begin() + offset, b.end()), (Bytes{3, 0, 3, 1, 0, 0, 3, 0, 3, 1, 0, 0, 0, 1}));
  // The image size counts only the encoded bytes: 6 per row (two pairs and an end-of-line), plus
  // the 2-byte end-of-bitmap marker.
  EXPECT_EQ(U32(b, 34), 14u);
  EXPECT_EQ(U32(b, 2), b.size());
}

// ---- Read-back by other decoders --------------------------------------------

struct ReadBackCase {
  const char* name;
  int bitsPerSample;
  int samplesPerPixel;
  int version;
  int compression;
};

class BmpWriterReadBack : public ::testing::TestWithParam<ReadBackCase> {
 protected:
  // A 17 x 5 image the output depth holds exactly: at most 16 colours with runs
  // for 4 and 8 bits, black and white for 1 bit, a gradient otherwise.
  void MakeSource() {
    const ReadBackCase& c = GetParam();
    if (c.bitsPerSample == 1) {
      test::MakeChecker(m_source, 17, 5, 2, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    } else if (c.bitsPerSample == 4 || c.samplesPerPixel == 1) {
      // Colour changes every three pixels and shifts per row, which gives the RLE cases real runs.
      m_source.AllocateFilled(17, 5, pf24RGB, 0);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x) SetPixel24(m_source, x, y, kFiveColours[(x / 3 + y) % 5]);
    } else {
      test::MakeGradient(m_source, 17, 5);
    }
  }
  TImgIOParams Params() const {
    const ReadBackCase& c = GetParam();
    TImgIOParams params;
    params.BitsPerSample = c.bitsPerSample;
    params.SamplesPerPixel = c.samplesPerPixel;
    params.BMP_Version = c.version;
    params.BMP_Compression = c.compression;
    return params;
  }
  // ImageMagick reads from a path, so the bytes go to a file in the temporary directory.
  std::string WriteFile(const test::TempDir& dir) {
    TImgIOParams params = Params();
    Bytes b = Write(m_source, params);
    std::string path = dir.File("out.bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
    return path;
  }
  TImgBitmap m_source;
};

TEST_P(BmpWriterReadBack, ImageMagickDecodesThePixels) {
  // Skips rather than fails when the converter is missing.
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick convert not installed";
  MakeSource();
  test::TempDir dir;
  auto decoded = test::MagickDecodeRgb(WriteFile(dir));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(test::MatchesRgb(m_source, *decoded));
}

TEST_P(BmpWriterReadBack, OwnReaderDecodesThePixels) {
  MakeSource();
  TImgIOParams params = Params();
  Bytes b = Write(m_source, params);
  ByteReader in(b.data(), b.size());
  TImgBitmap decoded;
  TImgIOParams readParams;
  TImgProgress progress;
  Status status = ReadBmpStream(in, decoded, readParams, progress, ReadOptions{});
  // A layout the own reader reports as Unsupported is skipped, so only a real decode error fails
  // the test.
  if (!status && status.error().code == ErrorCode::Unsupported) GTEST_SKIP() << status.error().message;
  ASSERT_TRUE(status) << status.error().message;
  // The decoded image may be a palette or carry alpha. Converting it to 24-bit RGB lets it be
  // compared with the source exactly, with tolerance 0.
  decoded.RemoveAlphaChannel();
  ASSERT_TRUE(decoded.ConvertToPixelFormat(pf24RGB));
  EXPECT_IMAGES_EQUAL(decoded, m_source, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpWriterReadBack,
                         ::testing::Values(ReadBackCase{"Rgb24", 8, 3, 1, 0},
                                           ReadBackCase{"Rgb24Core", 8, 3, 2, 0},
                                           ReadBackCase{"Palette8", 8, 1, 1, 0},
                                           ReadBackCase{"Palette8Rle", 8, 1, 1, 1},
                                           ReadBackCase{"Palette8Version0", 8, 1, 0, 0},
                                           ReadBackCase{"Palette4", 4, 1, 1, 0},
                                           ReadBackCase{"Palette4Rle", 4, 1, 1, 1},
                                           ReadBackCase{"Palette4Core", 4, 1, 2, 0},
                                           ReadBackCase{"Bilevel", 1, 1, 1, 0},
                                           ReadBackCase{"BilevelCore", 1, 1, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures --------------------------------------------------------------

TEST(BmpWriter, AbortAfterFirstRowLeavesProvisionalHeader) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 4, 4);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  int rowsStarted = 0;
  // The callback runs as each row starts. Aborting on the second call leaves exactly one row
  // written.
  progress.Callback = [&](int) {
    if (++rowsStarted == 2) progress.Abort();
  };
  Status status = WriteBmpStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_TRUE(progress.Aborted());
  const Bytes& b = out.Bytes();
  // 54 header bytes plus one row of 4 pixels at 3 bytes each.
  ASSERT_EQ(b.size(), 54u + 12);  // headers and one row
  // The file size, offset, bit count and image size are still zero. The aborted run never
  // completed the header.
  EXPECT_EQ(U32(b, 2), 0u);
  EXPECT_EQ(U32(b, 10), 0u);
  EXPECT_EQ(U16(b, 28), 0);
  EXPECT_EQ(U32(b, 34), 0u);
}

TEST(BmpWriter, FailedWriteReportsErrorAndSetsAbortFlag) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 40, 30);
  for (int compression : {0, 1})
    for (std::size_t capacity : {0, 20, 60, 1000}) {
      TImgIOParams params;
      // The RLE runs ask for one sample per pixel, which makes them 8-bit palette files.
      params.SamplesPerPixel = compression ? 1 : 3;
      params.BMP_Compression = compression;
      FailingByteWriter out(capacity);
      TImgProgress progress;
      Status status = WriteBmpStream(out, bitmap, params, progress);
      EXPECT_FALSE(status) << capacity;
      EXPECT_TRUE(progress.Aborted()) << capacity;
    }
}

}  // namespace
}  // namespace rasterra
