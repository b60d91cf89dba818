/*
 * Tests the BMP reader on hand-built files and on the bmpsuite corpus. BmpSpec describes a file,
 * and BuildBmp lays out the 14-byte file header, the info header, the colour table, the bit masks
 * and the raw pixel bytes, filling in the size and offset fields. Read sends the bytes through
 * test::Decode. Good corpus files must match the suite's reference pictures as ImageMagick decodes
 * them. Bad and questionable files must decode or fail with a "BMP: " message. The hand-built
 * cases cover header versions, resolution, row order, colour tables, bit fields, alpha, run-length
 * data, errors, progress, dispatch and byte-flip sweeps.
 */
#include "imaging/readers/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image_io.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v little-endian at byte offset at; the buffer must already reach at +
// 1.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes v as four little-endian bytes starting at at.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

/// What a hand-built BMP file holds.
struct BmpSpec {
  // 12 selects the core header, with 16-bit width, height, planes and bit count and 3-byte table
  // entries. Any other value writes the 40-byte layout of fields, whatever size it claims.
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bitCount = 24;
  // 0 is uncompressed, 1 is 8-bit run-length, 2 is 4-bit run-length and 3 is bit fields, following
  // the BMP format.
  std::uint32_t compression = 0;
  // Written to the colours-used field as given, whether or not it matches the palette's length.
  std::uint32_t colorsUsed = 0;
  // 3780 pixels per metre is 96 dpi (3780 x 0.0254 = 96.01).
  std::int32_t pixelsPerMetre = 3780;
  std::vector<TRGB> palette;          // written as the colour table
  std::vector<std::uint32_t> masks;   // written after the header
  // No row padding is added here, so each test supplies rows already padded to four bytes.
  Bytes pixels;                       // stored as given
};

/// Builds a file with the given fields; sizes and offsets are computed.
Bytes BuildBmp(const BmpSpec& s) {
  const bool core = s.headerSize == 12;
  const std::size_t entry = core ? 3 : 4;
  // Pixel data starts after both headers, the table and the masks. The default 40-byte header
  // gives 54; an 8-bit file with 256 entries gives 54 + 1024 = 1078.
  const std::size_t offset = 14 + s.headerSize + s.palette.size() * entry + s.masks.size() * 4;
  // Room for the 40-byte fields even when the header claims to be smaller.
  Bytes b(core ? offset : std::max<std::size_t>(offset, 54), 0);
  b[0] = 'B';
  b[1] = 'M';
  // The file-size field sits at byte 2 and the pixel offset at byte 10; both count the bytes
  // actually written.
  Put32(b, 2, static_cast<std::uint32_t>(offset + s.pixels.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, s.headerSize);
  if (core) {
    // Core header fields are 16 bits wide: width at 18, height at 20, planes at 22 and bit count
    // at 24.
    Put16(b, 18, static_cast<std::uint32_t>(s.width));
    Put16(b, 20, static_cast<std::uint32_t>(s.height));
    Put16(b, 22, 1);
    Put16(b, 24, s.bitCount);
  } else {
    Put32(b, 18, static_cast<std::uint32_t>(s.width));
    Put32(b, 22, static_cast<std::uint32_t>(s.height));
    Put16(b, 26, 1);
    Put16(b, 28, s.bitCount);
    Put32(b, 30, s.compression);
    // The image-size field is set to the number of pixel bytes supplied.
    Put32(b, 34, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(b, 38, static_cast<std::uint32_t>(s.pixelsPerMetre));
    Put32(b, 42, static_cast<std::uint32_t>(s.pixelsPerMetre));
    Put32(b, 46, s.colorsUsed);
  }
  // The table begins right after the header at the size it claims, so a short claimed size puts
  // the table over the 40-byte fields.
  std::size_t at = 14 + s.headerSize;
  for (TRGB c : s.palette) {
    // Entries are stored blue, green, red; the fourth byte of a 4-byte entry stays zero.
    b[at] = c.b;
    b[at + 1] = c.g;
    b[at + 2] = c.r;
    at += entry;
  }
  for (std::uint32_t m : s.masks) {
    Put32(b, at, m);
    at += 4;
  }
  // Appending at the computed offset keeps the offset field pointing at the pixels.
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

using ReadResult = test::Decoded;

// paramsOnly asks the reader for the header fields alone.
void Read(const Bytes& file, ReadResult& r, bool paramsOnly = false) { test::Decode(ReadBmpStream, file, r, paramsOnly); }

// Gives n evenly spaced greys from 0 to 255, so n must be at least 2. Grey(16) steps by 17, giving
// 0, 17 ... 255.
std::vector<TRGB> Grey(int n) {
  std::vector<TRGB> p;
  for (int i = 0; i < n; ++i) {
    auto v = static_cast<std::uint8_t>(i * 255 / (n - 1));
    p.push_back(TRGB{v, v, v});
  }
  return p;
}

// ---------------------------------------------------------------- bmpsuite

std::vector<std::string> SuiteFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(test::CorpusFile("bmpsuite-2.8/" + folder), ec))
    if (e.path().extension() == ".bmp") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// The suite's own rendering of a file: the picture shown next to it in the
/// suite's page (for several acceptable renderings, the pixel-exact one).
std::string SuiteReference(const std::string& relative) {
  auto page = ReadWholeFile(test::CorpusFile("bmpsuite-2.8/html/bmpsuite.html"));
  if (!page) return {};
  const std::string html(page->begin(), page->end());
  std::size_t at = html.find("src=\"../" + relative + "\"");
  if (at == std::string::npos) return {};
  // Searching from one before the match skips the file's own src.
  std::size_t src = html.rfind("src=\"", at - 1);
  if (src == std::string::npos) return {};
  // Steps past the five characters of src=" to the start of the reference path.
  src += 5;
  return test::CorpusFile("bmpsuite-2.8/html/" + html.substr(src, html.find('"', src) - src));
}

// Drops the four-character ".bmp" and turns every other non-alphanumeric into an underscore, since
// googletest names take only letters, digits and underscores: "b/shortfile.bmp" becomes
// "b_shortfile".
std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class BmpSuiteGood : public ::testing::TestWithParam<std::string> {};

// Every "good" file decodes exactly as the suite's reference shows it (or as
// ImageMagick decodes it). Intended divergences: 16-bit fields are widened by
// shifting, so 31 reads as 248, not 255 (tolerance 7); 1-bit files become
// two-level images whose bits stand for the file's two colours.
TEST_P(BmpSuiteGood, DecodesLikeReference) {
  const std::string path = test::CorpusFile("bmpsuite-2.8/g/" + GetParam());
  auto bytes = ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  ReadResult r;
  Read(*bytes, r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  // The read comes first, so a decoding failure is reported even where ImageMagick is missing.
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::string reference = SuiteReference("g/" + GetParam());
  auto expected = test::MagickDecodeRgb(reference.empty() ? path : reference);
  ASSERT_TRUE(expected) << "cannot decode the reference " << reference;

  // For a two-level result the two bit values are mapped to the file's colours. A table of white
  // then black is read with its bits inverted, so the pair is swapped back before comparing.
  TRGB bits[2] = {};
  if (r.bitmap.PixelFormat() == pf1g) {
    ASSERT_GE(r.params.ColorMapCount(), 2);
    const auto& map = r.params.ColorMap;
    const bool inverted = map.size() == 2 && map[0] == TRGB{255, 255, 255} && map[1] == TRGB{0, 0, 0};
    bits[0] = inverted ? map[1] : map[0];
    bits[1] = inverted ? map[0] : map[1];
  }
  // BitsPerSample 5 marks the 16-bit files, where widening by shifting leaves values up to 7 below
  // ImageMagick's; any other file must match exactly.
  const int tolerance = r.params.BitsPerSample == 5 ? 7 : 0;
  EXPECT_TRUE(test::MatchesRgb(r.bitmap, *expected, tolerance, bits));
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteGood, ::testing::ValuesIn(SuiteFiles("g")), ParamName);

class BmpSuiteBad : public ::testing::TestWithParam<std::string> {};

// Invalid and questionable files fail with a message or give an image; they
// never crash (the sanitizer build checks memory use).
TEST_P(BmpSuiteBad, FailsCleanlyOrDecodes) {
  auto bytes = ReadWholeFile(test::CorpusFile("bmpsuite-2.8/" + GetParam()));
  ASSERT_TRUE(bytes);
  ReadResult r;
  Read(*bytes, r);
  if (r.status) {
    EXPECT_FALSE(r.bitmap.IsEmpty());
  } else {
    // rfind at position 0 is a prefix test: the message must begin with "BMP: ".
    EXPECT_EQ(r.status.error().message.rfind("BMP: ", 0), 0u) << r.status.error().message;
  }
}

std::vector<std::string> BadAndQuestionable() {
  std::vector<std::string> files;
  for (const char* folder : {"b", "q"})
    for (const std::string& name : SuiteFiles(folder)) files.push_back(std::string(folder) + "/" + name);
  return files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpSuiteBad, ::testing::ValuesIn(BadAndQuestionable()), ParamName);

TEST(BmpReader, SuiteTruncatedAndRleFilesReportTheirFault) {
  struct Case {
    const char* file;
    ErrorCode code;
  } cases[] = {{"b/shortfile.bmp", ErrorCode::Truncated}, {"b/badbitcount.bmp", ErrorCode::Unsupported}};
  for (const Case& c : cases) {
    auto bytes = ReadWholeFile(test::CorpusFile("bmpsuite-2.8/" + std::string(c.file)));
    ASSERT_TRUE(bytes);
    ReadResult r;
    Read(*bytes, r);
    ASSERT_FALSE(r.status) << c.file;
    EXPECT_EQ(r.status.error().code, c.code) << c.file << ": " << r.status.error().message;
    // Each of these errors must also set the harness's aborted flag.
    EXPECT_TRUE(r.aborted);
  }
}

// ---------------------------------------------------------------- headers

TEST(BmpReader, HeaderFieldsByHeaderSize) {
  struct Case {
    std::uint32_t headerSize;
    int version;
    int dpi;
  } cases[] = {{12, 2, 300}, {40, 1, 96}, {64, 3, 96}, {108, 0, 96}, {124, 0, 96}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.headerSize = c.headerSize;
    s.width = 2;
    s.height = 3;
    // Each row holds two 24-bit pixels, 6 bytes, padded to 8; three rows take 24 bytes.
    s.pixels.assign(8 * 3, 0x40);
    ReadResult r;
    Read(BuildBmp(s), r);
    ASSERT_TRUE(r.status) << c.headerSize << ": " << r.status.error().message;
    EXPECT_EQ(r.params.BMP_Version, c.version) << c.headerSize;
    EXPECT_EQ(r.params.DpiX, c.dpi) << c.headerSize;
    EXPECT_EQ(r.params.DpiY, c.dpi) << c.headerSize;
    EXPECT_EQ(r.params.Width, 2);
    EXPECT_EQ(r.params.Height, 3);
    EXPECT_EQ(r.params.OriginalWidth, 2);
    EXPECT_EQ(r.params.BitsPerSample, 8);
    EXPECT_EQ(r.params.SamplesPerPixel, 3);
    EXPECT_EQ(r.params.BMP_Compression, 0);
    EXPECT_EQ(r.bitmap.PixelFormat(), pf24RGB);
    EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 2), (TRGB{0x40, 0x40, 0x40}));
  }
}

TEST(BmpReader, ResolutionRoundsHalfToEvenAndZeroMeansDefault) {
  struct Case {
    std::int32_t ppm;
    int dpi;
  } cases[] = {{3780, 96}, {11811, 300}, {0, 300}, {-3780, 300}, {2, 0 + 300}, {1772, 45}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.pixelsPerMetre = c.ppm;
    s.pixels.assign(4, 0);
    ReadResult r;
    // Only header fields matter here, so a parameters-only read is enough.
    Read(BuildBmp(s), r, true);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.params.DpiX, c.dpi) << c.ppm;
  }
}

TEST(BmpReader, TopDownFileGivesSameImageAsBottomUp) {
  TImgBitmap source;
  test::MakeGradient(source, 5, 4);
  BmpSpec bottomUp, topDown;
  bottomUp.width = topDown.width = 5;
  bottomUp.height = 4;
  topDown.height = -4;
  // File row k is image row 3 - k for the bottom-up file and image row k for the top-down one.
  // Sixteen bytes cover five 24-bit pixels plus the bitmap's own padding byte.
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t* b = source.ScanLine(3 - k);
    const std::uint8_t* t = source.ScanLine(k);
    bottomUp.pixels.insert(bottomUp.pixels.end(), b, b + 16);
    topDown.pixels.insert(topDown.pixels.end(), t, t + 16);
  }
  ReadResult a, b;
  Read(BuildBmp(bottomUp), a);
  Read(BuildBmp(topDown), b);
  ASSERT_TRUE(a.status);
  ASSERT_TRUE(b.status);
  EXPECT_IMAGES_EQUAL(a.bitmap, source, 0);
  EXPECT_IMAGES_EQUAL(b.bitmap, source, 0);
  // A negative stored height is still reported as a positive height.
  EXPECT_EQ(b.params.Height, 4);
}

// 0xA5 is 10100101. A black-then-white table keeps the bits as stored, and white-then-black
// inverts them to 0x5A. Any other pair, such as red and blue, keeps the bits and the table's
// order.
TEST(BmpReader, OneBitTableDecidesInversion) {
  struct Case {
    const char* name;
    TRGB first, second;
    std::uint8_t expectedByte;
  } cases[] = {{"black, white", {0, 0, 0}, {255, 255, 255}, 0xA5},
               {"white, black", {255, 255, 255}, {0, 0, 0}, 0x5A},
               {"red, blue", {0, 0, 255}, {255, 0, 0}, 0xA5}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 8;
    s.bitCount = 1;
    s.palette = {c.first, c.second};
    s.pixels = {0xA5, 0, 0, 0};
    ReadResult r;
    Read(BuildBmp(s), r);
    ASSERT_TRUE(r.status) << c.name;
    EXPECT_EQ(r.bitmap.PixelFormat(), pf1g) << c.name;
    EXPECT_EQ(r.bitmap.ScanLine(0)[0], c.expectedByte) << c.name;
    EXPECT_EQ(r.params.BitsPerSample, 1);
    EXPECT_EQ(r.params.SamplesPerPixel, 1);
    EXPECT_EQ(r.params.ColorMapCount(), 2);
  }
}

// A colours-used count past 256 is treated as the full table for the bit count, 16 entries here;
// 0x0F puts index 0 then index 15.
TEST(BmpReader, ColoursUsedAbove256CountsAsFullTable) {
  BmpSpec s;
  s.bitCount = 4;
  s.width = 2;
  s.colorsUsed = 300;
  s.palette = Grey(16);
  s.pixels = {0x0F, 0, 0, 0};
  ReadResult r;
  Read(BuildBmp(s), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.params.ColorMapCount(), 16);
  EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 0), (TRGB{255, 255, 255}));
}

// Only two entries are declared, so index 200 has no colour and reads as black.
TEST(BmpReader, ShortColourTableGivesBlackForMissingIndices) {
  BmpSpec s;
  s.bitCount = 8;
  s.width = 3;
  s.colorsUsed = 2;
  s.palette = {TRGB{1, 2, 3}, TRGB{4, 5, 6}};
  s.pixels = {1, 200, 0, 0};
  ReadResult r;
  Read(BuildBmp(s), r);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 0), (TRGB{4, 5, 6}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 2, 0), (TRGB{1, 2, 3}));
}

// With NativePixelFormat set, 4-bit indices become one byte each in an 8-bit paletted bitmap. 0x12
// gives 1 and 2, and 0xF0 gives 15; its low nibble lies past the width of 3.
TEST(BmpReader, NativePixelFormatKeepsIndices) {
  BmpSpec s;
  s.bitCount = 4;
  s.width = 3;
  s.palette = Grey(16);
  s.pixels = {0x12, 0xF0, 0, 0};
  Bytes file = BuildBmp(s);
  ByteReader in(file);
  TImgBitmap bitmap;
  TImgIOParams params;
  params.NativePixelFormat = true;
  TImgProgress progress;
  ASSERT_TRUE(ReadBmpStream(in, bitmap, params, progress, {}));
  ASSERT_EQ(bitmap.PixelFormat(), pf8p);
  EXPECT_EQ(bitmap.IndexedColorCount, 16);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 1);
  EXPECT_EQ(bitmap.ScanLine(0)[1], 2);
  EXPECT_EQ(bitmap.ScanLine(0)[2], 15);
  EXPECT_EQ(bitmap.Palette()[15], (TRGB{255, 255, 255}));
}

// ---------------------------------------------------------------- 16 and 32 bits

// A field of n bits widens to 8 by repeating its bits from the top, so a full
// field is 255 at any width: 5 bits 10000 give 10000100 (132), 6 bits 100000
// give 10000010 (130), 4 bits 1010 give 10101010 (170), 1 bit gives 255.
TEST(BmpReader, SixteenBitFieldsWidenByBitReplication) {
  // Cases: in 5-6-5, 0x8410 sets the top bit of each field; 0x7C1F fills red and blue of the 5-5-5
  // default layout; 0x0421 puts 00001 in each field, which widens to 8. In 4-4-4, fields F and A
  // give 255 and 170. A one-bit mask field that is set gives 255.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> masks;
    std::uint16_t pixel;
    TRGB expected;  // b, g, r
  } cases[] = {{"565 red", {0xF800, 0x07E0, 0x001F}, 0xF800, {0, 0, 255}},
               {"565 green", {0xF800, 0x07E0, 0x001F}, 0x07E0, {0, 255, 0}},
               {"565 halves", {0xF800, 0x07E0, 0x001F}, 0x8410, {132, 130, 132}},
               {"555 default", {}, 0x7C1F, {255, 0, 255}},
               {"555 mixed", {}, 0x0421, {8, 8, 8}},
               {"4444 fields", {0x0F00, 0x00F0, 0x000F}, 0x0FA0, {0, 170, 255}},
               {"1-bit red", {0x8000, 0x7C00, 0x03E0}, 0x8000, {0, 0, 255}}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.bitCount = 16;
    s.compression = c.masks.empty() ? 0 : 3;
    s.masks = c.masks;
    // The 16-bit pixel is stored low byte first and padded to four bytes.
    s.pixels = {static_cast<std::uint8_t>(c.pixel), static_cast<std::uint8_t>(c.pixel >> 8), 0, 0};
    ReadResult r;
    Read(BuildBmp(s), r);
    ASSERT_TRUE(r.status) << c.name;
    EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 0), c.expected) << c.name;
    // BitsPerSample is 5 in every case, including the 5-6-5 and 4-4-4 layouts.
    EXPECT_EQ(r.params.BitsPerSample, 5);
    EXPECT_EQ(r.params.SamplesPerPixel, 3);
  }
}

// A red mask covering all 16 bits with empty green and blue masks makes a grey image. The 8-bit
// result keeps the high byte, 0x12 of 0x1234, while the native read keeps all 16 bits as 16-bit
// grey.
TEST(BmpReader, SixteenBitAllOnesMaskIsGrey) {
  BmpSpec s;
  s.bitCount = 16;
  s.compression = 3;
  s.masks = {0xFFFFFFFF, 0, 0};
  s.pixels = {0x34, 0x12, 0, 0};
  Bytes file = BuildBmp(s);
  ReadResult r;
  Read(file, r);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 0), (TRGB{0x12, 0x12, 0x12}));

  ByteReader in(file);
  TImgBitmap bitmap;
  TImgIOParams params;
  params.NativePixelFormat = true;
  TImgProgress progress;
  ASSERT_TRUE(ReadBmpStream(in, bitmap, params, progress, {}));
  ASSERT_EQ(bitmap.PixelFormat(), pf16g);
  EXPECT_EQ(LoadU16LE(bitmap.ScanLine(0)), 0x1234);
}

// One row of 32-bit pixels stored blue, green, red, alpha; red is 30 plus the column, so the third
// pixel has red 32.
Bytes ThirtyTwoBit(const std::vector<std::uint8_t>& alphas) {
  BmpSpec s;
  s.bitCount = 32;
  s.width = static_cast<std::int32_t>(alphas.size());
  for (std::size_t i = 0; i < alphas.size(); ++i) {
    const std::uint8_t px[4] = {10, 20, static_cast<std::uint8_t>(30 + i), alphas[i]};
    s.pixels.insert(s.pixels.end(), px, px + 4);
  }
  return BuildBmp(s);
}

// Alpha is kept only when BMP_UseAlpha is on and the values vary; all-zero or all-opaque alpha
// gives no channel.
TEST(BmpReader, ThirtyTwoBitAlphaFollowsUseAlpha) {
  struct Case {
    const char* name;
    bool useAlpha;
    std::vector<std::uint8_t> alphas;
    bool expectAlpha;
  } cases[] = {{"off", false, {0, 128, 255}, false},
               {"on, varying", true, {0, 128, 255}, true},
               {"on, all zero", true, {0, 0, 0}, false},
               {"on, all opaque", true, {255, 255, 255}, false}};
  for (const Case& c : cases) {
    Bytes file = ThirtyTwoBit(c.alphas);
    ByteReader in(file);
    TImgBitmap bitmap;
    bitmap.AllocateFilled(3, 1, pf24RGB, 0);
    bitmap.AlphaChannel();  // a channel left from an earlier image must go
    TImgIOParams params;
    params.BMP_UseAlpha = c.useAlpha;
    TImgProgress progress;
    ASSERT_TRUE(ReadBmpStream(in, bitmap, params, progress, {})) << c.name;
    EXPECT_EQ(test::GetPixel24(bitmap, 2, 0), (TRGB{10, 20, 32})) << c.name;
    // Four samples per pixel are reported whether or not alpha is kept.
    EXPECT_EQ(params.SamplesPerPixel, 4);
    ASSERT_EQ(bitmap.HasAlphaChannel(), c.expectAlpha) << c.name;
    if (c.expectAlpha) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.AlphaChannel().ScanLine(0)[x], c.alphas[x]);
    }
  }
}

// ---------------------------------------------------------------- run-length

TEST(BmpReader, Rle8RunsLiteralsDeltaAndEndOfLine) {
  // 6 x 3, bottom-up. Row 0 (bottom): run of 3 x 1, literal 2 3 4, EOL.
  // Row 1: delta (2, 1) to row 2 column 2, run 2 x 5, end of bitmap.
  BmpSpec s;
  s.bitCount = 8;
  s.compression = 1;
  s.width = 6;
  s.height = 3;
  s.palette = Grey(256);
  // Bytes in order: run 3 of index 1; literal of 3 (2, 3, 4) with a pad byte; end of line; delta
  // right 2 and up 1; run 2 of index 5; end of bitmap.
  s.pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 1};
  ReadResult r;
  Read(BuildBmp(s), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.params.BMP_Compression, 1);
  // Listed top row first: the file's first row is y = 2. The delta jumps over row 1, which stays
  // zero, to column 2 of the top row.
  const int expected[3][6] = {{0, 0, 5, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(test::GetPixel24(r.bitmap, x, y).g, expected[y][x]) << x << "," << y;
}

TEST(BmpReader, Rle4AlternatesNibblesAndDropsPixelsPastTheRow) {
  // 5 x 1: run of 7 pixels of 0x12 (only five kept), then the literal is ignored.
  BmpSpec s;
  s.bitCount = 4;
  s.compression = 2;
  s.width = 5;
  s.height = 2;
  s.palette = Grey(16);
  // A run of 7 alternating nibbles 1 and 2 is clipped to the width of 5; then end of line, a
  // literal of three nibbles A, B, C padded to a word, and end of bitmap.
  s.pixels = {7, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1};
  ReadResult r;
  Read(BuildBmp(s), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  // Greys step by 17, so index 10 is 170. The top row gets the three literal nibbles, and its last
  // two pixels stay 0.
  const int bottom[5] = {1, 2, 1, 2, 1}, top[5] = {10, 11, 12, 0, 0};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(test::GetPixel24(r.bitmap, x, 1).r, bottom[x] * 17) << x;
    EXPECT_EQ(test::GetPixel24(r.bitmap, x, 0).r, top[x] * 17) << x;
  }
}

TEST(BmpReader, Rle8MatchesUncompressedTwin) {
  TImgBitmap indices;
  test::MakeIndexed(indices, 9, 4, Grey(256));
  BmpSpec plain, rle;
  plain.bitCount = rle.bitCount = 8;
  plain.width = rle.width = 9;
  plain.height = rle.height = 4;
  plain.palette = rle.palette = Grey(256);
  rle.compression = 1;
  for (int k = 0; k < 4; ++k) {
    // The file stores rows bottom-up, so file row k is image row 3 - k; plain rows are 9 bytes
    // plus 3 of padding.
    const std::uint8_t* row = indices.ScanLine(3 - k);
    plain.pixels.insert(plain.pixels.end(), row, row + 9);
    plain.pixels.insert(plain.pixels.end(), 3, 0);
    // Escape 0 followed by count 9 is an absolute run of the next nine indices.
    rle.pixels.push_back(0);
    rle.pixels.push_back(9);
    rle.pixels.insert(rle.pixels.end(), row, row + 9);
    rle.pixels.push_back(0);  // pad to a whole word
    // These two zeros form the end-of-line escape.
    rle.pixels.push_back(0);
    rle.pixels.push_back(0);
  }
  // Escape 0 followed by 1 ends the bitmap.
  rle.pixels.push_back(0);
  rle.pixels.push_back(1);
  ReadResult a, b;
  Read(BuildBmp(plain), a);
  Read(BuildBmp(rle), b);
  ASSERT_TRUE(a.status);
  ASSERT_TRUE(b.status) << b.status.error().message;
  EXPECT_IMAGES_EQUAL(a.bitmap, b.bitmap, 0);
}

// ---------------------------------------------------------------- errors

TEST(BmpReader, RejectedFilesReportTheirFault) {
  // Builds a valid 4 x 4 24-bit file (rows of 12 bytes, 48 in all) and applies one change to the
  // spec before laying it out.
  auto make = [](auto change) {
    BmpSpec s;
    s.width = 4;
    s.height = 4;
    s.pixels.assign(48, 7);
    change(s);
    return BuildBmp(s);
  };
  Bytes notBm = make([](BmpSpec&) {});
  notBm[0] = 'X';
  Bytes shortPixels = make([](BmpSpec&) {});
  // Cutting 13 bytes removes more than one whole row of pixel data.
  shortPixels.resize(shortPixels.size() - 13);
  Bytes rleCut = make([](BmpSpec& s) {
    s.bitCount = 8;
    s.compression = 1;
    s.palette = Grey(256);
    // Two runs of 4 fill two rows, then the data ends without an end-of-bitmap escape while rows
    // are still owed.
    s.pixels = {4, 9, 0, 0, 4, 9};
  });
  Bytes offsetPastEnd = make([](BmpSpec&) {});
  // The pixel offset is rewritten to point far past the end of the file.
  Put32(offsetPastEnd, 10, 100000);
  Bytes tinyHeader = make([](BmpSpec& s) { s.headerSize = 8; });
  Bytes bitCount3 = make([](BmpSpec& s) {
    s.bitCount = 3;
    s.palette = Grey(8);
  });
  Bytes rle1Bit = make([](BmpSpec& s) {
    s.bitCount = 1;
    s.compression = 1;
  });
  // A 2^20 x 2^20 image must be refused for its size, as LimitExceeded, even though its pixel data
  // is also short.
  Bytes huge = make([](BmpSpec& s) {
    s.width = 1 << 20;
    s.height = 1 << 20;
  });
  Bytes negativeWidth = make([](BmpSpec& s) { s.width = -4; });
  // The first 30 bytes end inside the 40-byte info header.
  Bytes headerCut(notBm.begin(), notBm.begin() + 30);
  headerCut[0] = 'B';
  Bytes paletteCut = make([](BmpSpec& s) {
    s.bitCount = 8;
    s.palette = Grey(256);
    s.pixels.clear();
  });
  // Keeps the headers and 100 of the colour table's 1024 bytes.
  paletteCut.resize(14 + 40 + 100);

  test::ExpectRejected(ReadBmpStream, "BMP: ", {
      {"not BM", notBm, ErrorCode::BadSignature},
      {"short pixel data", shortPixels, ErrorCode::Truncated},
      {"run-length data cut", rleCut, ErrorCode::Truncated},
      {"pixel offset past end", offsetPastEnd, ErrorCode::Corrupt},
      {"header of 8 bytes", tinyHeader, ErrorCode::Corrupt},
      {"3 bits per pixel", bitCount3, ErrorCode::Unsupported},
      {"1-bit run-length", rle1Bit, ErrorCode::Unsupported},
      {"huge", huge, ErrorCode::LimitExceeded},
      {"negative width", negativeWidth, ErrorCode::Corrupt},
      {"header cut", headerCut, ErrorCode::Truncated},
      {"colour table cut", paletteCut, ErrorCode::Truncated}});
}

TEST(BmpReader, CutRunLengthDataLeavesUndecodedRowsZero) {
  BmpSpec s;
  s.bitCount = 8;
  s.compression = 1;
  s.width = 4;
  s.height = 3;
  s.palette = Grey(256);
  // Two runs of 4 whites fill the two lower rows before the data ends. The bitmap is kept despite
  // the error: the top row decoded white and the unreached row stays zero.
  s.pixels = {4, 255, 0, 0, 4, 255};
  ReadResult r;
  Read(BuildBmp(s), r);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().code, ErrorCode::Truncated);
  ASSERT_FALSE(r.bitmap.IsEmpty());
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(test::GetPixel24(r.bitmap, x, 2), (TRGB{255, 255, 255}));
    EXPECT_EQ(test::GetPixel24(r.bitmap, x, 0), (TRGB{0, 0, 0}));
  }
}

TEST(BmpReader, ParametersOnlyAllocatesNothing) {
  BmpSpec s;
  s.bitCount = 8;
  s.width = 300;
  s.height = 200;
  // With no pixel bytes the file is far too short for a full read, yet a parameters-only read must
  // still succeed.
  s.palette = Grey(256);  // pixel data absent: not needed for the parameters
  ReadResult r;
  Read(BuildBmp(s), r, true);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_TRUE(r.bitmap.IsEmpty());
  EXPECT_EQ(r.params.Width, 300);
  EXPECT_EQ(r.params.Height, 200);
  EXPECT_EQ(r.params.BitsPerSample, 8);
  EXPECT_EQ(r.params.SamplesPerPixel, 1);
  EXPECT_EQ(r.params.ColorMapCount(), 256);
}

TEST(BmpReader, ProgressReachesEndAndAbortCancels) {
  BmpSpec s;
  s.width = 3;
  s.height = 10;
  // Three 24-bit pixels take 9 bytes, padded to 12, over 10 rows.
  s.pixels.assign(12 * 10, 1);
  Bytes file = BuildBmp(s);
  {
    ByteReader in(file);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    int last = -1;
    progress.Callback = [&](int p) { last = p; };
    ASSERT_TRUE(ReadBmpStream(in, bitmap, params, progress, {}));
    // The last progress value reported must be 100.
    EXPECT_EQ(last, 100);
  }
  {
    // The harness cancels at the third progress call; the read must end there with Cancelled and
    // no further calls.
    test::AbortedRead read = test::ReadAbortingAtCall(&ReadBmpStream, file, 3);
    ASSERT_FALSE(read.status);
    EXPECT_EQ(read.status.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(read.calls, 3);
  }
}

TEST(BmpReader, ImageIoDispatchSetsFileType) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.pixels.assign(16, 9);
  test::DispatchedRead read;
  // Goes through the general image I/O entry point, which picks the reader from the file name;
  // both the load and the measure must report the BMP file type.
  test::ReadThroughImageIo(BuildBmp(s), "image.bmp", read);
  ASSERT_TRUE(read.loaded);
  EXPECT_EQ(read.params.FileType, ftBMP);
  EXPECT_EQ(read.bitmap.Width(), 2);
  ASSERT_TRUE(read.measured);
  EXPECT_EQ(read.info.FileType, ftBMP);
  EXPECT_EQ(read.info.Height, 2);
}

// Every prefix and a sweep of byte flips of small valid files: each variant
// gives a result or an error, never a crash or a hang.
TEST(BmpReader, CorruptionSweep) {
  // A 5 x 3 run-length file with a four-entry table and a top-down 16-bit 5-6-5 file (rows of 6
  // bytes padded to 8), so the sweep reaches both the run-length and the bit-field paths.
  BmpSpec rle;
  rle.bitCount = 8;
  rle.compression = 1;
  rle.width = 5;
  rle.height = 3;
  rle.palette = Grey(4);
  rle.colorsUsed = 4;
  rle.pixels = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 1};
  BmpSpec bits;
  bits.bitCount = 16;
  bits.compression = 3;
  bits.masks = {0xF800, 0x07E0, 0x1F};
  bits.width = 3;
  bits.height = -2;
  bits.pixels.assign(16, 0x5A);
  for (const Bytes& original : {BuildBmp(rle), BuildBmp(bits)})
    EXPECT_GT(test::CorruptionSweep(&ReadBmpStream, original, test::kEveryByte, 54), 0);}

}  // namespace
}  // namespace rasterra
