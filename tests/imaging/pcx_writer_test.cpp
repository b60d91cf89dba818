/*
 * Tests the PCX writer: EncodePcxLine's run coding of single lines, the exact header and data
 * bytes WritePcxStream gives for 24-, 8-, 4- and 1-bit output, and read-back through ImageMagick
 * and through ReadPcxStream. The depth to write goes in as BitsPerSample and SamplesPerPixel of
 * TImgIOParams, and Write fails the test on any error status. The last tests cover a progress
 * abort and a byte writer that fails past a set capacity.
 */
#include "imaging/writers/pcx_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/readers/pcx_reader.h"
#include "imaging/writers/pcx_rle.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::SetPixel24;

// Little-endian 16-bit field at offset at, the byte order of the PCX header.
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

Bytes Write(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WritePcxStream(out, bitmap, params, progress);
  // Only flags the failure; the bytes written so far are still returned.
  EXPECT_TRUE(status) << status.error().message;
  return out.Bytes();
}

TImgIOParams DepthParams(int bitsPerSample, int samplesPerPixel) {
  TImgIOParams params;
  params.BitsPerSample = bitsPerSample;
  params.SamplesPerPixel = samplesPerPixel;
  return params;
}

const std::vector<TRGB> kColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};

// 17 x 5 with runs: at most five colours, or black and white.
void MakeStripes(TImgBitmap& bitmap, bool blackWhite) {
  // Colour index (x / 3 + y) % 5 gives three-pixel runs shifted by one per row, and row 0 shows
  // the colours in kColours order; the black-and-white form switches every two pixels.
  bitmap.AllocateFilled(17, 5, pf24RGB, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 17; ++x)
      SetPixel24(bitmap, x, y,
                 blackWhite ? ((x / 2 + y) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0}) : kColours[(x / 3 + y) % 5]);
}

// ---- Line coding -----------------------------------------------------------

struct LineCase {
  const char* name;
  Bytes data;
  std::size_t bytesPerLine;
  Bytes expected;
};

class PcxLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PcxLine, CodesRunsAndPads) {
  const LineCase& c = GetParam();
  Bytes out;
  // Codes one line and pads it with zero bytes up to bytesPerLine.
  EncodePcxLine(c.data.data(), c.data.size(), c.bytesPerLine, out);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcxLine,
    ::testing::Values(LineCase{"HundredEqualBytes", Bytes(100, 7), 100, {0xFF, 7, 0xE5, 7}},
                      LineCase{"HighByteAloneBecomesRunOfOne", {0xC5}, 2, {0xC1, 0xC5, 0}},
                      LineCase{"LowBytesStayLiteral", {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
                      LineCase{"PairIsARun", {9, 9, 0xBF}, 4, {0xC2, 9, 0xBF, 0}},
                      LineCase{"SixtyFourSplitsIntoRunAndLiteral", Bytes(64, 0x41), 64, {0xFF, 0x41, 0x41}},
                      LineCase{"HighByteRunAfterSplit", Bytes(64, 0xC0), 64, {0xFF, 0xC0, 0xC1, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Header and layout --------------------------------------------------------

TEST(PcxWriter, TwentyFourBitHeaderAndPaddedPlanes) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(5, 2, pf24RGB, 0);
  SetPixel24(bitmap, 0, 0, TRGB{3, 2, 1});  // blue 3, green 2, red 1
  TImgIOParams params;
  params.DpiX = 96;
  params.DpiY = 72;
  params.PCX_Version = 5;
  Bytes b = Write(bitmap, params);
  ASSERT_GE(b.size(), 128u);
  // Manufacturer 10, version 5 from PCX_Version, encoding 1 for run coding, 8 bits per plane,
  // window 0,0 to 4,1 for the 5 x 2 image, then the dpi from params.
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(U16(b, 4), 0);
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U16(b, 8), 4);
  EXPECT_EQ(U16(b, 10), 1);
  EXPECT_EQ(U16(b, 12), 96);
  EXPECT_EQ(U16(b, 14), 72);
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 64), Bytes(48, 0));
  // Reserved byte, 3 planes, lines of 6 bytes (width 5 rounded up to even), palette info 0, and
  // the rest of the 128-byte header zero.
  EXPECT_EQ(b[64], 0);
  EXPECT_EQ(b[65], 3);
  EXPECT_EQ(U16(b, 66), 6);
  EXPECT_EQ(U16(b, 68), 0);
  EXPECT_EQ(Bytes(b.begin() + 70, b.begin() + 128), Bytes(58, 0));
  // Row 0: red plane 1 0 0 0 0, green 2 0 0 0 0, blue 3 0 0 0 0, each with a pad zero.
  const Bytes row0 = {1, 0xC4, 0, 0, 2, 0xC4, 0, 0, 3, 0xC4, 0, 0};
  // Row 1 is all zero: each line is 0xC5 0 for five pixels plus the literal pad.
  const Bytes row1 = {0xC5, 0, 0, 0xC5, 0, 0, 0xC5, 0, 0};
  Bytes expected = row0;
  expected.insert(expected.end(), row1.begin(), row1.end());
  EXPECT_EQ(Bytes(b.begin() + 128, b.end()), expected);
}

TEST(PcxWriter, UncodedLinesAreBytesPerLineLong) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 5, 3);
  TImgIOParams params;
  params.PCX_Compression = false;
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(b[2], 0);
  // Uncoded: 3 rows of 3 plane lines of 6 bytes after the 128-byte header, with no run codes.
  ASSERT_EQ(b.size(), 128u + 3 * 3 * 6);
  EXPECT_EQ(b[128 + 5], 0);  // pad of the first red line
}

TEST(PcxWriter, EightBitsEndWithMarkedPalette) {
  TImgBitmap bitmap;
  MakeStripes(bitmap, false);
  TImgIOParams params = DepthParams(8, 1);
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(b[65], 1);
  // One plane, 17 bytes rounded up to 18, palette info 1.
  EXPECT_EQ(U16(b, 66), 18);
  EXPECT_EQ(U16(b, 68), 1);
  ASSERT_GT(b.size(), 128u + 769);
  // The last 769 bytes are the marker 12 followed by 256 triples.
  const std::size_t palette = b.size() - 769;
  EXPECT_EQ(b[palette], 12);
  for (std::size_t i = 0; i < kColours.size(); ++i) {  // exact colours, first seen first, red first
    EXPECT_EQ(b[palette + 1 + 3 * i], kColours[i].r);
    EXPECT_EQ(b[palette + 3 + 3 * i], kColours[i].b);
  }
}

TEST(PcxWriter, FourAndOneBitPalettesLiveInTheHeader) {
  TImgBitmap bitmap;
  MakeStripes(bitmap, false);
  TImgIOParams four = DepthParams(4, 1);
  Bytes b = Write(bitmap, four);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(U16(b, 66), 10);  // 9 bytes rounded up to even
  EXPECT_EQ(b[16], kColours[0].r);
  // The header palette starts at byte 16, so entry 4's third byte sits at 16 + 12 + 2.
  EXPECT_EQ(b[16 + 3 * 4 + 2], kColours[4].b);

  const TRGB light{40, 200, 250}, dark{200, 30, 10};
  test::MakeChecker(bitmap, 9, 2, 1, light, dark);
  TImgIOParams one = DepthParams(1, 1);
  b = Write(bitmap, one);
  EXPECT_EQ(b[3], 1);
  // Nine 1-bit pixels fit in two bytes; the two header entries must hold dark first, then light.
  EXPECT_EQ(U16(b, 66), 2);
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 22), (Bytes{dark.r, dark.g, dark.b, light.r, light.g, light.b}));
}

TEST(PcxWriter, SamplesAboveThreeAreLoweredInTheRecord) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 4, 4);
  TImgIOParams params = DepthParams(8, 4);
  Bytes b = Write(bitmap, params);
  // The writer lowers the caller's SamplesPerPixel from 4 to 3, so params show what was written.
  EXPECT_EQ(params.SamplesPerPixel, 3);
  EXPECT_EQ(b[65], 3);
}

TEST(PcxWriter, UnwritableDepthIsRefused) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 4, 4);
  TImgIOParams params = DepthParams(16, 1);
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WritePcxStream(out, bitmap, params, progress);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Unsupported);
  // The depth is refused before any byte, the header included, reaches the writer.
  EXPECT_TRUE(out.Bytes().empty());
}

// ---- Read-back -----------------------------------------------------------------

struct ReadBackCase {
  const char* name;
  int bitsPerSample;
  int samplesPerPixel;
  bool compression;
  bool magickReads;  // ImageMagick does not read 4 bits in one plane
};

class PcxWriterReadBack : public ::testing::TestWithParam<ReadBackCase> {
 protected:
  void SetUp() override {
    const ReadBackCase& c = GetParam();
    // 24-bit depths get a gradient, palette depths get stripes of at most five colours, and 1 bit
    // gets the black-and-white stripes, so each depth can hold its source exactly.
    if (c.bitsPerSample * c.samplesPerPixel == 24)
      test::MakeGradient(m_source, 17, 5);
    else
      MakeStripes(m_source, c.bitsPerSample == 1);
    TImgIOParams params = DepthParams(c.bitsPerSample, c.samplesPerPixel);
    params.PCX_Compression = c.compression;
    m_bytes = Write(m_source, params);
  }
  TImgBitmap m_source;
  Bytes m_bytes;
};

TEST_P(PcxWriterReadBack, ImageMagickDecodesThePixels) {
  if (!GetParam().magickReads) GTEST_SKIP() << "ImageMagick does not read this layout";
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick convert not installed";
  test::TempDir dir;
  const std::string path = dir.File("out.pcx");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
  auto decoded = test::MagickDecodeRgb(path);
  ASSERT_TRUE(decoded);
  if (GetParam().bitsPerSample == 1) {
    // ImageMagick ignores the header colours of 1-bit files and shows bit 0 as
    // white; our bit 0 is black. Compare the bits, not the colours.
    const TRGB inverted[2] = {TRGB{255, 255, 255}, TRGB{0, 0, 0}};
    TImgBitmap bits;
    bits.Assign(m_source);
    // Reduces the source to pf1g so the comparison sees the same bits that were written.
    ASSERT_TRUE(bits.ConvertToPixelFormat(pf1g));
    EXPECT_TRUE(test::MatchesRgb(bits, *decoded, 0, inverted));
  } else {
    EXPECT_TRUE(test::MatchesRgb(m_source, *decoded));
  }
}

TEST_P(PcxWriterReadBack, OwnReaderDecodesThePixels) {
  ByteReader in(m_bytes.data(), m_bytes.size());
  TImgBitmap decoded;
  TImgIOParams params;
  TImgProgress progress;
  Status status = ReadPcxStream(in, decoded, params, progress, ReadOptions{});
  // Layouts the reader refuses as Unsupported are skipped, not failed.
  if (!status && status.error().code == ErrorCode::Unsupported) GTEST_SKIP() << status.error().message;
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_TRUE(decoded.ConvertToPixelFormat(pf24RGB));
  // After conversion to 24 bits the decode must equal the source with zero tolerance.
  EXPECT_IMAGES_EQUAL(decoded, m_source, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, PcxWriterReadBack,
                         ::testing::Values(ReadBackCase{"Rgb24", 8, 3, true, true},
                                           ReadBackCase{"Rgb24Uncoded", 8, 3, false, true},
                                           ReadBackCase{"Palette8", 8, 1, true, true},
                                           ReadBackCase{"Palette4", 4, 1, true, false},
                                           ReadBackCase{"Bilevel", 1, 1, true, true},
                                           ReadBackCase{"BilevelUncoded", 1, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures --------------------------------------------------------------------

TEST(PcxWriter, AbortStopsRowsAndLeavesOutThePalette) {
  TImgBitmap bitmap;
  MakeStripes(bitmap, false);
  TImgIOParams params = DepthParams(8, 1);
  MemoryByteWriter out;
  TImgProgress progress;
  // Aborts at the first progress report above 0 percent, once some rows are out.
  progress.Callback = [&](int percent) {
    if (percent > 0) progress.Abort();
  };
  Status status = WritePcxStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_TRUE(progress.Aborted());
  const Bytes& b = out.Bytes();
  // Header and some rows were written, but the file stays shorter than header plus marker and
  // palette, so the palette was left out.
  ASSERT_GT(b.size(), 128u);
  EXPECT_LT(b.size(), 128u + 769);
}

TEST(PcxWriter, FailedWriteReportsErrorAndSetsAbortFlag) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 40, 30);
  for (int bits : {1, 8})
    for (std::size_t capacity : {0, 100, 150}) {
      TImgIOParams params = DepthParams(bits, bits == 8 ? 3 : 1);
      // With capacities of 0, 100 and 150 bytes the writer runs out before, inside and after the
      // 128-byte header; each must give an error status and set the abort flag.
      FailingByteWriter out(capacity);
      TImgProgress progress;
      Status status = WritePcxStream(out, bitmap, params, progress);
      EXPECT_FALSE(status) << bits << " bits, capacity " << capacity;
      EXPECT_TRUE(progress.Aborted());
    }
}

}  // namespace
}  // namespace rasterra
