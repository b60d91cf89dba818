/*
 * Tests the Targa writer: Write runs WriteTgaStream into memory and returns the bytes. Tests check
 * them field by field against the header, RLE packet, extension and footer layout, and decode them
 * again with ImageMagick and with ReadTgaStream. EncodeTgaRleRow is checked alone on single rows.
 * The params record is input and output, so tests also check the compression flag and colour map
 * the writer leaves in it. Failure tests cover an unsupported pixel format, an abort from the
 * progress callback and a failing byte sink.
 */
#include "imaging/writers/tga_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/readers/tga_reader.h"
#include "imaging/writers/tga_rle.h"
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

// Little-endian reads, Targa's byte order.
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Failure is a non-fatal expectation, so the caller still gets whatever was written; params is by
// reference because the writer may change it.
Bytes Write(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteTgaStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << status.error().message;
  return out.Bytes();
}

// Five colours, few enough for a 16-entry map.
const std::vector<TRGB> kColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};

// Stripes three pixels wide that shift one colour per row: pixel (7, 1) takes kColours[(2 + 1) %
// 5] = {0, 0, 200}.
void MakeStripes(TImgBitmap& bitmap) {
  bitmap.AllocateFilled(17, 5, pf24RGB, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 17; ++x) SetPixel24(bitmap, x, y, kColours[(x / 3 + y) % 5]);
}

// ImageMagick carries the Targa image ID into a PPM comment, which the PPM
// parser does not take; drop it in a first conversion.
std::optional<test::RgbImage> MagickDecodeTga(const test::TempDir& dir, const Bytes& bytes) {
  const std::string tga = dir.File("out.tga");
  const std::string ppm = dir.File("out.ppm");
  std::ofstream(tga, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Paths are single-quoted for the shell; stderr is discarded, so a failing convert shows only as
  // a nonzero status.
  const std::string command = "convert '" + tga + "' +set comment '" + ppm + "' 2>/dev/null";
  // A nonzero exit, including convert being absent, gives nullopt.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return test::MagickDecodeRgb(ppm);
}

// ---- Packets ---------------------------------------------------------------------

struct PacketCase {
  const char* name;
  Bytes pixels;  // one byte per pixel, or three with pixelBytes 3
  // Pixel count is pixels.size() / pixelBytes.
  std::size_t pixelBytes;
  // A run header is 0x80 plus count minus 1 followed by one pixel; a raw header is count minus 1
  // followed by the pixels.
  Bytes expected;
};

using test::Concat;

class TgaPackets : public ::testing::TestWithParam<PacketCase> {};

// Packet boundaries must match exactly, not just decode to the same row.
TEST_P(TgaPackets, CodeRowExactly) {
  const PacketCase& c = GetParam();
  Bytes out;
  EncodeTgaRleRow(c.pixels.data(), c.pixels.size() / c.pixelBytes, c.pixelBytes, out);
  EXPECT_EQ(out, c.expected);
}

// Two equal pixels already make a run; packets hold at most 128 pixels, so 129 equal ones give a
// run of 128 and a raw 1, while 129 distinct ones give raw packets of 127 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TgaPackets,
    ::testing::Values(
        PacketCase{"RunThenRaw24", {1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}},
        PacketCase{"RawStopsBeforeRun", {4, 5, 6, 6}, 1, {0x01, 4, 5, 0x81, 6}},
        PacketCase{"RunOf128", Bytes(128, 9), 1, {0xFF, 9}},
        PacketCase{"RunOf129", Bytes(129, 9), 1, {0xFF, 9, 0x00, 9}},
        PacketCase{"Raw128EndingTheRow", test::Ramp(128), 1, Concat({{0x7F}, test::Ramp(128)})},
        PacketCase{"Raw129SplitsAt127", test::Ramp(129), 1,
                   Concat({{0x7E}, test::Ramp(127), {0x01, 127, 128}})},
        PacketCase{"SinglePixel", {5}, 1, {0x00, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Layout ----------------------------------------------------------------------

TEST(TgaWriter, DefaultRecordWritesCodedTrueColourWithExtensionAndFooter) {
  // Default params give RLE 24-bit true colour stored top-down, a one-byte ID, a 495-byte
  // extension area and a 26-byte footer.
  TImgBitmap bitmap;
  bitmap.AllocateFilled(4, 1, pf24RGB, 0);
  // a, a, b2, c code as a run of 2 then a raw packet of 2.
  const TRGB a{1, 2, 3}, b2{4, 5, 6}, c{7, 8, 9};
  SetPixel24(bitmap, 0, 0, a);
  SetPixel24(bitmap, 1, 0, a);
  SetPixel24(bitmap, 2, 0, b2);
  SetPixel24(bitmap, 3, 0, c);
  TImgIOParams params;
  params.TGA_XPos = 3;
  // 258 is stored as 2, 1, so both bytes of the origin are checked.
  params.TGA_YPos = 258;
  params.TGA_Date = TImgDateTime{2024, 5, 17, 0, 0, 0};
  params.TGA_KeyColor = TRGB{30, 20, 10};  // blue, green, red
  // Only the first 40 characters appear, followed by a zero.
  params.TGA_Author = std::string(50, 'a');
  params.TGA_JobName = "job";
  Bytes b = Write(bitmap, params);
  // Type 10, width 4, height 1, depth 24; descriptor 0x20 is the top-down bit, and byte 0 counts
  // the one ID byte.
  const Bytes header = {1, 0, 10, 0, 0, 0, 0, 0, 3, 0, 2, 1, 4, 0, 1, 0, 24, 0x20};
  ASSERT_GE(b.size(), 18u + 1 + 11 + 495 + 26);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 18), header);
  EXPECT_EQ(b[18], 0);  // empty image ID and its terminator
  EXPECT_EQ(Bytes(b.begin() + 19, b.begin() + 30), (Bytes{0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}));
  // Header 18, ID 1 and 11 packet bytes.
  const std::size_t ext = 30;
  ASSERT_EQ(b.size(), ext + 495 + 26);
  EXPECT_EQ(U16(b, ext), 495);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ext + 2])), std::string(40, 'a'));
  // Month, day, year and hour from offset 367, as set in params.
  EXPECT_EQ(U16(b, ext + 367), 5);
  EXPECT_EQ(U16(b, ext + 369), 17);
  EXPECT_EQ(U16(b, ext + 371), 2024);
  EXPECT_EQ(U16(b, ext + 373), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[ext + 379])), "job");
  // A zero byte, then red 10, green 20, blue 30.
  EXPECT_EQ(Bytes(b.begin() + ext + 470, b.begin() + ext + 474), (Bytes{0, 10, 20, 30}));
  // Aspect 10000 / 10000 and gamma 22000 / 10000 are written though the test leaves both at their
  // defaults.
  EXPECT_EQ(U16(b, ext + 474), 10000);
  EXPECT_EQ(U16(b, ext + 476), 10000);
  EXPECT_EQ(U16(b, ext + 478), 22000);
  EXPECT_EQ(U16(b, ext + 480), 10000);
  EXPECT_EQ(b[ext + 494], 0);
  const std::size_t footer = ext + 495;
  // The footer points back at the extension area; the next 32 bits are 0, then the signature with
  // its NUL.
  EXPECT_EQ(U32(b, footer), ext);
  EXPECT_EQ(U32(b, footer + 4), 0u);
  EXPECT_EQ(std::memcmp(&b[footer + 8], "TRUEVISION-XFILE.\0", 18), 0);
}

// A bitmap with alpha is written raw in 32 bits, compression being the default, and
// params.TGA_Compressed is cleared to say so.
TEST(TgaWriter, AlphaGivesUncodedThirtyTwoBitsAndSwitchesCodingOff) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 2);
  // Alpha of pixel (2, 0), the third pixel of the first stored row.
  bitmap.AlphaChannel().ScanLine(0)[2] = 77;
  TImgIOParams params;
  params.TGA_ImageName = "name";
  Bytes b = Write(bitmap, params);
  // Four characters and a terminating zero.
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[16], 32);
  // Top-down bit 0x20 plus 8 alpha bits.
  EXPECT_EQ(b[17], 0x28);
  EXPECT_FALSE(params.TGA_Compressed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[18])), "name");
  // First stored row is the top row: blue, green, red, alpha.
  const std::size_t pixels = 18 + 5;
  const TRGB c = GetPixel24(bitmap, 2, 0);
  EXPECT_EQ(Bytes(b.begin() + pixels + 8, b.begin() + pixels + 12), (Bytes{c.b, c.g, c.r, 77}));
  // Alpha of (0, 0) was never set and is expected as 255.
  EXPECT_EQ(b[pixels + 3], 255);
  // Two rows of three four-byte pixels precede the extension area.
  EXPECT_EQ(b.size(), pixels + 2 * 12 + 495 + 26);
}

struct MapCase {
  const char* name;
  int bitsPerSample;
  bool grayscale;
  std::uint8_t type;
  std::uint8_t mapType;
  std::uint16_t mapLength;
  // Expected value of params.TGA_Compressed after writing.
  bool compressedAfter;
};

class TgaWriterLayout : public ::testing::TestWithParam<MapCase> {};

// Depth and grey flag choose the type: 8-bit colour gives RLE mapped (9) with 256 entries, 8-bit
// grey RLE grey (11), 4-bit raw mapped (1) with 16 entries and compression cleared, 1-bit raw grey
// (3).
TEST_P(TgaWriterLayout, HeaderFollowsDepth) {
  const MapCase& c = GetParam();
  TImgBitmap bitmap;
  MakeStripes(bitmap);
  TImgIOParams params;
  params.BitsPerSample = c.bitsPerSample;
  params.SamplesPerPixel = 1;
  params.TGA_Grayscale = c.grayscale;
  Bytes b = Write(bitmap, params);
  EXPECT_EQ(b[1], c.mapType);
  EXPECT_EQ(b[2], c.type);
  EXPECT_EQ(U16(b, 5), c.mapLength);
  // Entries are 24 bits whenever a map is written.
  EXPECT_EQ(b[7], c.mapLength ? 24 : 0);
  EXPECT_EQ(b[16], c.bitsPerSample);
  EXPECT_EQ(params.TGA_Compressed, c.compressedAfter);
  if (c.mapLength) {
    // Colour map entries blue, green, red right after the one-byte image ID.
    EXPECT_EQ(Bytes(b.begin() + 19, b.begin() + 22), (Bytes{kColours[0].b, kColours[0].g, kColours[0].r}));
    EXPECT_EQ(params.ColorMapCount(), c.mapLength);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, TgaWriterLayout,
                         ::testing::Values(MapCase{"Mapped8", 8, false, 9, 1, 256, true},
                                           MapCase{"Grey8", 8, true, 11, 0, 0, true},
                                           MapCase{"Mapped4", 4, false, 1, 1, 16, false},
                                           MapCase{"Bilevel", 1, false, 3, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected levels fit weights of 21, 71 and 8 per hundred for red, green and blue; red 200
// gives 200 * 21 / 100 = 42.
TEST(TgaWriter, GreyLevelsAreLuminanceOfPaletteColours) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(2, 1, pf24RGB, 0);
  SetPixel24(bitmap, 0, 0, TRGB{0, 0, 200});   // red 200: 42
  SetPixel24(bitmap, 1, 0, TRGB{100, 50, 0});  // 35 + 8 = 43
  TImgIOParams params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.TGA_Grayscale = true;
  params.TGA_Compressed = false;
  Bytes b = Write(bitmap, params);
  // Type 3, raw grey, with pixels from byte 19 after the one-byte ID.
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[19], 42);
  EXPECT_EQ(b[20], (71 * 50 + 8 * 100) / 100);
}

// ---- Read-back -------------------------------------------------------------------

struct ReadBackCase {
  const char* name;
  int bitsPerSample;
  int samplesPerPixel;
  bool compressed;
  bool grayscale;
};

class TgaWriterReadBack : public ::testing::TestWithParam<ReadBackCase> {
 protected:
  // Picks a source each depth can hold exactly: black and white for 1 bit, two greys for grey, the
  // five stripe colours for 8-bit mapped, a gradient for 24 bits.
  void SetUp() override {
    const ReadBackCase& c = GetParam();
    if (c.bitsPerSample == 1)
      test::MakeChecker(m_source, 17, 5, 2, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    else if (c.grayscale)
      test::MakeChecker(m_source, 17, 5, 2, TRGB{50, 50, 50}, TRGB{200, 200, 200});
    else if (c.samplesPerPixel == 1)
      MakeStripes(m_source);
    else
      test::MakeGradient(m_source, 17, 5);
    TImgIOParams params;
    params.BitsPerSample = c.bitsPerSample;
    params.SamplesPerPixel = c.samplesPerPixel;
    params.TGA_Compressed = c.compressed;
    params.TGA_Grayscale = c.grayscale;
    m_bytes = Write(m_source, params);
  }
  TImgBitmap m_source;
  Bytes m_bytes;
};

TEST_P(TgaWriterReadBack, ImageMagickDecodesThePixels) {
  if (GetParam().bitsPerSample == 1) GTEST_SKIP() << "ImageMagick does not read 1-bit Targa files";
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick convert not installed";
  test::TempDir dir;
  auto decoded = MagickDecodeTga(dir, m_bytes);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(test::MatchesRgb(m_source, *decoded));
}

TEST_P(TgaWriterReadBack, OwnReaderDecodesThePixels) {
  ByteReader in(m_bytes.data(), m_bytes.size());
  TImgBitmap decoded;
  TImgIOParams params;
  TImgProgress progress;
  Status status = ReadTgaStream(in, decoded, params, progress, ReadOptions{});
  // Depths the reader rejects as Unsupported are skipped, not failed.
  if (!status && status.error().code == ErrorCode::Unsupported) GTEST_SKIP() << status.error().message;
  ASSERT_TRUE(status) << status.error().message;
  // Alpha is dropped and the format converted so the decode compares with the 24-bit source.
  decoded.RemoveAlphaChannel();
  ASSERT_TRUE(decoded.ConvertToPixelFormat(pf24RGB));
  EXPECT_IMAGES_EQUAL(decoded, m_source, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TgaWriterReadBack,
                         ::testing::Values(ReadBackCase{"Rgb24Coded", 8, 3, true, false},
                                           ReadBackCase{"Rgb24Raw", 8, 3, false, false},
                                           ReadBackCase{"Mapped8Coded", 8, 1, true, false},
                                           ReadBackCase{"Mapped8Raw", 8, 1, false, false},
                                           ReadBackCase{"Grey8Coded", 8, 1, true, true},
                                           ReadBackCase{"Bilevel", 1, 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Alpha 0 at one pixel makes the file carry real alpha; only colour is compared, against a copy
// without alpha.
TEST(TgaWriter, ThirtyTwoBitsReadBackWithAlpha) {
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick convert not installed";
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 5, 3);
  bitmap.AlphaChannel().ScanLine(1)[3] = 0;
  TImgIOParams params;
  Bytes b = Write(bitmap, params);
  test::TempDir dir;
  auto decoded = MagickDecodeTga(dir, b);
  ASSERT_TRUE(decoded);
  TImgBitmap plain;
  plain.Assign(bitmap);
  plain.RemoveAlphaChannel();
  EXPECT_TRUE(test::MatchesRgb(plain, *decoded));
}

// ---- Failures --------------------------------------------------------------------

TEST(TgaWriter, OtherPixelFormatsWriteNothing) {
  TImgBitmap bitmap;
  test::MakeIndexed(bitmap, 4, 4, kColours);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteTgaStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_TRUE(out.Bytes().empty());
}

// The callback aborts on its first call; with compression off the output must end after the first
// raw row, with no extension or footer.
TEST(TgaWriter, AbortStopsRowsWithoutFooter) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 8, 8);
  TImgIOParams params;
  params.TGA_Compressed = false;
  MemoryByteWriter out;
  TImgProgress progress;
  progress.Callback = [&](int) { progress.Abort(); };
  Status status = WriteTgaStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_EQ(out.Bytes().size(), 18u + 1 + 8 * 3);  // header, ID and the first row only
}

// Every pairing of compression and sink capacity must fail and set the progress abort flag.
TEST(TgaWriter, FailedWriteReportsErrorAndSetsAbortFlag) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 40, 30);
  for (bool compressed : {false, true})
    for (std::size_t capacity : {0, 10, 300, 3700}) {
      TImgIOParams params;
      params.TGA_Compressed = compressed;
      FailingByteWriter out(capacity);
      TImgProgress progress;
      Status status = WriteTgaStream(out, bitmap, params, progress);
      EXPECT_FALSE(status) << capacity;
      EXPECT_TRUE(progress.Aborted()) << capacity;
    }
}

}  // namespace
}  // namespace rasterra
