/*
 * Tests the Targa reader by building files byte by byte with BuildTga from a TgaSpec and decoding
 * them with Read, which runs ReadTgaStream through the shared decode harness. A TgaSpec holds the
 * header fields, an optional ID, a colour map, raw pixel or packet bytes and an optional extension
 * area. BuildTga lays these out in file order and adds a footer only when the extension is
 * present. A parameterised suite checks each image type and depth on 2 x 2 images stored
 * bottom-up. Other tests cover the origin bits, header and extension parameters with their
 * defaults, colour maps, corpus files compared with ImageMagick, and rejected or cut input with
 * its error code.
 */
#include "imaging/readers/tga_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/formats/tga_format.h"
#include "imaging/image_io.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v little-endian at b[at] and b[at + 1], the byte order of Targa's
// multi-byte fields; e.g. 495 gives 0xEF then 0x01. The caller must size b so at + 1 is in range.
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

/// Extension area contents; written when `present`.
struct TgaExtension {
  // Only when set does BuildTga append an extension area and a footer pointing at it; otherwise
  // the file ends after the pixel data.
  bool present = false;
  std::string author, jobName;
  // A valid default lets tests switch the area on without setting a date; HeaderAndExtensionFields
  // expects exactly these values back.
  unsigned date[6] = {7, 4, 2024, 13, 5, 9};  // month, day, year, hour, minute, second
  // BuildTga writes it after a leading zero byte as red, green, blue.
  TRGB key{};
  // Numerator then denominator; MissingOrInvalidExtensionFieldsGetDefaults uses a zero denominator
  // as invalid input.
  unsigned aspect[2] = {0, 0};
  // Numerator then denominator, e.g. 22000 / 10000 reads back as 2.2.
  unsigned gamma[2] = {0, 0};
};

// Defaults describe a 1 x 1, 24-bit, uncompressed true-colour image stored bottom-up with no ID,
// map or extension, so each test sets only what it varies.
struct TgaSpec {
  std::uint8_t imageType = kTgaTypeTrueColor;
  std::uint8_t depth = 24;
  // Origin bits; tests set kTgaDescTopDown and kTgaDescRightToLeft here.
  std::uint8_t descriptor = 0;
  int width = 1;
  int height = 1;
  // Its length goes into one header byte, so it must stay under 256 characters.
  std::string id;
  std::uint16_t xOrigin = 0, yOrigin = 0;
  std::uint8_t mapBits = 0;  // 0: no colour map
  // The first stored entry answers pixel value mapFirst; with 2, pixel value 2 selects the first
  // entry of map.
  std::uint16_t mapFirst = 0;
  Bytes map;                 // stored entries
  Bytes pixels;              // stored pixel data or packets
  TgaExtension ext;
};

// Sizes come from the spec, not from width and height, so tests can build short or oversized data
// on purpose.
Bytes BuildTga(const TgaSpec& s) {
  TgaHeader h;
  h.idLength = static_cast<std::uint8_t>(s.id.size());
  h.colorMapType = s.mapBits ? 1 : 0;
  h.imageType = s.imageType;
  h.colorMapFirst = s.mapFirst;
  // Map bytes divided by bytes per entry, the bit count rounded up: 15 or 16 bits take 2 bytes, 24
  // take 3, 32 take 4; the 8-byte 15-bit map gives 4 entries. Leftover bytes that don't fill an
  // entry are not counted.
  h.colorMapLength = s.mapBits ? static_cast<std::uint16_t>(s.map.size() / ((s.mapBits + 7u) / 8u)) : 0;
  h.colorMapEntryBits = s.mapBits;
  h.xOrigin = s.xOrigin;
  h.yOrigin = s.yOrigin;
  // The cast keeps only 16 bits, so 65535 is the largest width a test can express.
  h.width = static_cast<std::uint16_t>(s.width);
  h.height = static_cast<std::uint16_t>(s.height);
  h.pixelDepth = s.depth;
  h.descriptor = s.descriptor;
  std::uint8_t header[kTgaHeaderSize];
  StoreTgaHeader(h, header);
  Bytes file;
  file.reserve(kTgaHeaderSize + s.id.size() + s.map.size() + s.pixels.size() + kTgaExtensionSize +
               kTgaFooterSize);
  file.insert(file.end(), header, header + kTgaHeaderSize);
  file.insert(file.end(), s.id.begin(), s.id.end());
  file.insert(file.end(), s.map.begin(), s.map.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  if (s.ext.present) {
    // Offset of the extension area, taken before it is appended so the footer can point at it.
    const std::size_t at = file.size();
    // Zero fill leaves every field a test doesn't set at zero and keeps short strings
    // NUL-terminated.
    Bytes ext(kTgaExtensionSize, 0);
    // The area's first field is its own size.
    Put16(ext, kTgaExtOffSize, kTgaExtensionSize);
    // Author and job name must fit their fields; the copy does no bounds check.
    std::copy(s.ext.author.begin(), s.ext.author.end(), ext.begin() + kTgaExtOffAuthor);
    std::copy(s.ext.jobName.begin(), s.ext.jobName.end(), ext.begin() + kTgaExtOffJobName);
    // Six 16-bit fields in the order of TgaExtension::date.
    for (int i = 0; i < 6; ++i) Put16(ext, kTgaExtOffDateTime + 2 * i, s.ext.date[i]);
    // The byte at kTgaExtOffKeyColor itself stays zero.
    ext[kTgaExtOffKeyColor + 1] = s.ext.key.r;
    ext[kTgaExtOffKeyColor + 2] = s.ext.key.g;
    ext[kTgaExtOffKeyColor + 3] = s.ext.key.b;
    Put16(ext, kTgaExtOffAspectRatio, s.ext.aspect[0]);
    Put16(ext, kTgaExtOffAspectRatio + 2, s.ext.aspect[1]);
    Put16(ext, kTgaExtOffGamma, s.ext.gamma[0]);
    Put16(ext, kTgaExtOffGamma + 2, s.ext.gamma[1]);
    file.insert(file.end(), ext.begin(), ext.end());
    Bytes footer(kTgaFooterSize);
    StoreTgaFooter(static_cast<std::uint32_t>(at), footer.data());
    file.insert(file.end(), footer.begin(), footer.end());
  }
  return file;
}

using ReadResult = test::Decoded;

// With paramsOnly true, HeaderAndExtensionFields expects the parameters filled and the bitmap left
// empty.
void Read(const Bytes& file, ReadResult& r, bool paramsOnly = false) { test::Decode(ReadTgaStream, file, r, paramsOnly); }

// ---------------------------------------------------------------- pixel layouts

struct LayoutCase {
  // Printed by PrintTo in test output.
  const char* name;
  TgaSpec spec;
  std::vector<TRGB> expected;       // the stored row order is bottom-up: row 0 is the image's last row
  std::vector<int> expectedAlpha;   // empty: no alpha channel
  // What r.params must report, e.g. 5 and 3 for 16-bit colour, 8 and 2 for grey with alpha.
  int bitsPerSample, samplesPerPixel;
};

// 2 x 2 images, stored bottom-up (descriptor 0), so the stored pixels
// p0 p1 | p2 p3 land as rows: top = p2 p3, bottom = p0 p1.
std::vector<LayoutCase> LayoutCases() {
  // TRGB aggregates are given blue, green, red, so red is {0, 0, 255}.
  const TRGB red{0, 0, 255}, green{0, 255, 0}, grey{77, 77, 77};
  std::vector<LayoutCase> cases;
  {
    // Expected lists the top row left to right, then the bottom row. Map entry 0 is red and 1
    // green, so stored {0, 1, 1, 0} puts red, green at the bottom and green, red on top.
    LayoutCase c{"type 1, 24-bit map", {}, {green, red, red, green}, {}, 8, 1};
    c.spec.imageType = kTgaTypeColorMapped;
    c.spec.depth = 8;
    c.spec.mapBits = 24;
    c.spec.map = {0, 0, 255, 0, 255, 0};  // red, green
    c.spec.pixels = {0, 1, 1, 0};
    cases.push_back(c);
  }
  {
    // Entries 5-5-5, each field times 8; the map starts at index 2.
    LayoutCase c{"type 1, 15-bit map from index 2", {}, {{0, 0, 248}, {0, 248, 0}, {248, 0, 0}, {8, 8, 8}}, {}, 8, 1};
    c.spec.imageType = kTgaTypeColorMapped;
    c.spec.depth = 8;
    c.spec.mapBits = 15;
    c.spec.mapFirst = 2;
    c.spec.map = {0x1F, 0x00, 0x00, 0x7C, 0xE0, 0x03, 0x21, 0x04};  // blue, red, green, (1,1,1)
    // Stored {2, 5, 3, 4} gives a bottom row of blue and (8, 8, 8) and a top row of red and green;
    // 0x7C00 has red field 31, widened to 248.
    c.spec.pixels = {2, 5, 3, 4};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 1, 16-bit map", {}, {{0, 248, 0}, {0, 248, 0}, {0, 0, 248}, {0, 0, 248}}, {}, 8, 1};
    c.spec.imageType = kTgaTypeColorMapped;
    c.spec.depth = 8;
    c.spec.mapBits = 16;
    // Both entries have bit 15 set, yet the case expects no alpha channel, so that bit is not read
    // as alpha in map entries.
    c.spec.map = {0x00, 0xFC, 0xE0, 0x83};  // red (top bit set), green (top bit set)
    c.spec.pixels = {0, 0, 1, 1};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 1, 32-bit map keeps alpha", {}, {red, green, green, red}, {10, 200, 200, 10}, 8, 1};
    c.spec.imageType = kTgaTypeColorMapped;
    c.spec.depth = 8;
    c.spec.mapBits = 32;
    // Entries are blue, green, red, alpha; each pixel takes its entry's alpha, giving 10, 200 on
    // top and 200, 10 at the bottom.
    c.spec.map = {0, 255, 0, 200, 0, 0, 255, 10};  // green a=200, red a=10
    c.spec.pixels = {0, 1, 1, 0};
    cases.push_back(c);
  }
  {
    // 0x0C41 splits into red 3, green 2, blue 1, widened to 24, 16, 8; stored rows are red, green
    // at the bottom and blue with that mixed colour on top.
    LayoutCase c{"type 2, 16 bits", {}, {{248, 0, 0}, {8, 16, 24}, {0, 0, 248}, {0, 248, 0}}, {}, 5, 3};
    c.spec.depth = 16;
    c.spec.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x41, 0x0C};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 2, 24 bits", {}, {{7, 8, 9}, {10, 11, 12}, {1, 2, 3}, {4, 5, 6}}, {}, 8, 3};
    c.spec.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    cases.push_back(c);
  }
  {
    // Alpha is each pixel's fourth byte: 128, 64 stored at the bottom and 0, 255 on top give {0,
    // 255, 128, 64} top row first.
    LayoutCase c{"type 2, 32 bits", {}, {{7, 8, 9}, {10, 11, 12}, {1, 2, 3}, {4, 5, 6}}, {0, 255, 128, 64}, 8, 4};
    c.spec.depth = 32;
    c.spec.pixels = {1, 2, 3, 128, 4, 5, 6, 64, 7, 8, 9, 0, 10, 11, 12, 255};
    cases.push_back(c);
  }
  {
    // Grey levels read as equal red, green and blue, since every layout is expected as pf24RGB.
    LayoutCase c{"type 3, grey ramp", {}, {{9, 9, 9}, {200, 200, 200}, grey, {0, 0, 0}}, {}, 8, 1};
    c.spec.imageType = kTgaTypeGrey;
    c.spec.depth = 8;
    c.spec.pixels = {77, 0, 9, 200};
    cases.push_back(c);
  }
  {
    // A run packet of 3 crosses from the bottom row into the top row.
    LayoutCase c{"type 9, packets across rows", {}, {red, green, red, red}, {}, 8, 1};
    c.spec.imageType = kTgaTypeRleColorMapped;
    c.spec.depth = 8;
    c.spec.mapBits = 24;
    c.spec.map = {0, 0, 255, 0, 255, 0};
    // 0x82 is a run of 3 of index 0, covering the bottom row and the first top pixel; 0x00 is a
    // raw packet of one index 1.
    c.spec.pixels = {0x82, 0, 0x00, 1};
    cases.push_back(c);
  }
  {
    // Raw packet of 3 then a run of 1, spanning both rows.
    LayoutCase c{"type 10, 24 bits", {}, {{7, 8, 9}, {9, 9, 9}, {1, 2, 3}, {4, 5, 6}}, {}, 8, 3};
    c.spec.imageType = kTgaTypeRleTrueColor;
    // 0x02 starts a raw packet of 3 pixels; 0x80 is a run of 1.
    c.spec.pixels = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 9, 9, 9};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 10, 32 bits", {}, {{5, 6, 7}, {5, 6, 7}, {1, 2, 3}, {5, 6, 7}}, {99, 99, 50, 99}, 8, 4};
    c.spec.imageType = kTgaTypeRleTrueColor;
    c.spec.depth = 32;
    // 0x00 is a raw pixel with alpha 50, then 0x82 a run of three with alpha 99, so only the
    // bottom-left pixel carries 50.
    c.spec.pixels = {0x00, 1, 2, 3, 50, 0x82, 5, 6, 7, 99};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 10, 16 bits", {}, {{0, 0, 248}, {0, 0, 248}, {0, 0, 248}, {0, 0, 248}}, {}, 5, 3};
    c.spec.imageType = kTgaTypeRleTrueColor;
    c.spec.depth = 16;
    // One run of four copies of 0x7C00, red 248.
    c.spec.pixels = {0x83, 0x00, 0x7C};
    cases.push_back(c);
  }
  {
    LayoutCase c{"type 11, grey", {}, {grey, grey, {1, 1, 1}, grey}, {}, 8, 1};
    c.spec.imageType = kTgaTypeRleGrey;
    c.spec.depth = 8;
    // A raw pixel of level 1, then a run of 3 of 77 that fills the rest of the bottom row and the
    // whole top row.
    c.spec.pixels = {0x00, 1, 0x82, 77};
    cases.push_back(c);
  }
  {
    // Grey with alpha: the low byte is the grey level, the high byte alpha.
    LayoutCase c{"type 3, 16-bit grey and alpha", {}, {grey, grey, {1, 1, 1}, grey}, {255, 255, 0, 128}, 8, 2};
    c.spec.imageType = kTgaTypeGrey;
    c.spec.depth = 16;
    // Stored pairs (1, 0) and (77, 128) form the bottom row, so grey 1 carries alpha 0.
    c.spec.pixels = {1, 0, 77, 128, 77, 255, 77, 255};
    cases.push_back(c);
  }
  // Aggregate initialisation above leaves each spec at its 1 x 1 default; the size is set here,
  // after the per-case edits.
  for (LayoutCase& c : cases) c.spec.width = c.spec.height = 2;
  return cases;
}

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TgaLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Every layout, grey and colour-mapped ones included, must decode to pf24RGB; pixel i is compared
// at x = i % 2, y = i / 2, so expected lists start with the top row.
TEST_P(TgaLayouts, DecodesPixelsAndAlpha) {
  const LayoutCase& c = GetParam();
  ReadResult r;
  Read(BuildTga(c.spec), r);
  ASSERT_TRUE(r.status) << c.name << ": " << r.status.error().message;
  ASSERT_EQ(r.bitmap.PixelFormat(), pf24RGB) << c.name;
  ASSERT_EQ(r.bitmap.Width(), 2);
  ASSERT_EQ(r.bitmap.Height(), 2);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(test::GetPixel24(r.bitmap, i % 2, i / 2), c.expected[static_cast<std::size_t>(i)])
        << c.name << ": pixel " << i;
  ASSERT_EQ(r.bitmap.HasAlphaChannel(), !c.expectedAlpha.empty()) << c.name;
  for (std::size_t i = 0; i < c.expectedAlpha.size(); ++i)
    EXPECT_EQ(r.bitmap.AlphaChannel().ScanLine(static_cast<int>(i / 2))[i % 2], c.expectedAlpha[i])
        << c.name << ": alpha " << i;
  EXPECT_EQ(r.params.BitsPerSample, c.bitsPerSample) << c.name;
  EXPECT_EQ(r.params.SamplesPerPixel, c.samplesPerPixel) << c.name;
  // Types 9, 10 and 11 are the run-length ones, so imageType >= 9 marks compression.
  EXPECT_EQ(r.params.TGA_Compressed, c.spec.imageType >= 9) << c.name;
}

// Cases are named by index, since gtest test names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, TgaLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Bilevel rows keep pf1g and their bytes as stored: width 9 takes 2 bytes per row, and
// kTgaDescTopDown makes the first stored row row 0.
TEST(TgaReader, OneBitRowsAreCopied) {
  TgaSpec s;
  s.imageType = kTgaTypeGrey;
  s.depth = 1;
  s.width = 9;
  s.height = 2;
  s.descriptor = kTgaDescTopDown;
  s.pixels = {0xA5, 0x80, 0x0F, 0x00};
  ReadResult r;
  Read(BuildTga(s), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  ASSERT_EQ(r.bitmap.PixelFormat(), pf1g);
  EXPECT_EQ(r.bitmap.ScanLine(0)[0], 0xA5);
  // Pixel 8 of row 0 is the top bit of the second byte, 0x80.
  EXPECT_TRUE(test::GetBit(r.bitmap, 8, 0));
  EXPECT_EQ(r.bitmap.ScanLine(1)[0], 0x0F);
  // Bilevel images report a two-entry palette.
  EXPECT_EQ(r.params.ColorMapCount(), 2);
  EXPECT_EQ(r.params.BitsPerSample, 1);
}

// ---------------------------------------------------------------- origin

TEST(TgaReader, OriginBitsGiveRowOrderAndMirror) {
  TImgBitmap source;
  test::MakeGradient(source, 5, 3);
  // Writes source in the order the descriptor declares: bottom-up uses y = 2 - k, right-to-left
  // reads x = 4 - i, so the reader must undo both to match.
  auto stored = [&](bool topDown, bool rightToLeft) {
    TgaSpec s;
    s.width = 5;
    s.height = 3;
    s.descriptor = static_cast<std::uint8_t>((topDown ? kTgaDescTopDown : 0) | (rightToLeft ? kTgaDescRightToLeft : 0));
    for (int k = 0; k < 3; ++k) {
      const int y = topDown ? k : 2 - k;
      for (int i = 0; i < 5; ++i) {
        const TRGB c = test::GetPixel24(source, rightToLeft ? 4 - i : i, y);
        s.pixels.insert(s.pixels.end(), {c.b, c.g, c.r});
      }
    }
    return BuildTga(s);
  };
  // All four combinations of the two origin bits must decode to the same image.
  for (bool topDown : {false, true}) {
    for (bool rightToLeft : {false, true}) {
      ReadResult r;
      Read(stored(topDown, rightToLeft), r);
      ASSERT_TRUE(r.status);
      EXPECT_IMAGES_EQUAL(r.bitmap, source, 0);
    }
  }
}

// ---------------------------------------------------------------- parameters

TEST(TgaReader, HeaderAndExtensionFields) {
  TgaSpec s;
  s.id = "picture";
  s.xOrigin = 12;
  s.yOrigin = 34;
  s.imageType = kTgaTypeRleTrueColor;
  // One run packet covering the single pixel.
  s.pixels = {0x80, 1, 2, 3};
  s.ext.present = true;
  s.ext.author = "Ann Author";
  s.ext.jobName = "job 7";
  s.ext.key = TRGB{30, 20, 10};
  s.ext.aspect[0] = 3;
  s.ext.aspect[1] = 2;
  s.ext.gamma[0] = 22000;
  s.ext.gamma[1] = 10000;
  ReadResult r;
  Read(BuildTga(s), r, true);
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_TRUE(r.bitmap.IsEmpty());
  EXPECT_EQ(r.params.TGA_ImageName, "picture");
  EXPECT_EQ(r.params.TGA_XPos, 12);
  EXPECT_EQ(r.params.TGA_YPos, 34);
  EXPECT_TRUE(r.params.TGA_Compressed);
  EXPECT_FALSE(r.params.TGA_Grayscale);
  EXPECT_EQ(r.params.DpiX, 300);
  EXPECT_EQ(r.params.DpiY, 300);
  EXPECT_EQ(r.params.TGA_Author, "Ann Author");
  EXPECT_EQ(r.params.TGA_JobName, "job 7");
  EXPECT_EQ(r.params.TGA_KeyColor, (TRGB{30, 20, 10}));
  // Aspect 3 / 2 and gamma 22000 / 10000 as BuildTga wrote them.
  EXPECT_DOUBLE_EQ(r.params.TGA_AspectRatio, 1.5);
  EXPECT_DOUBLE_EQ(r.params.TGA_Gamma, 2.2);
  // These come from TgaExtension's default date.
  EXPECT_EQ(r.params.TGA_Date.year, 2024);
  EXPECT_EQ(r.params.TGA_Date.month, 7);
  EXPECT_EQ(r.params.TGA_Date.day, 4);
  EXPECT_EQ(r.params.TGA_Date.hour, 13);
  EXPECT_EQ(r.params.TGA_Date.minute, 5);
  EXPECT_EQ(r.params.TGA_Date.second, 9);
}

// Three files must all leave extension parameters at their defaults: one with month 13 and aspect
// 5 / 0, one with no extension or footer, and one whose footer offset is altered.
TEST(TgaReader, MissingOrInvalidExtensionFieldsGetDefaults) {
  TgaSpec withBadDate;
  withBadDate.pixels = {1, 2, 3};
  withBadDate.ext.present = true;
  withBadDate.ext.date[0] = 13;  // month 13
  withBadDate.ext.aspect[0] = 5;  // denominator 0
  TgaSpec without;
  without.pixels = {1, 2, 3};
  Bytes pastEnd = BuildTga(withBadDate);
  // The footer starts with the 32-bit extension offset, so this is its low byte.
  pastEnd[pastEnd.size() - kTgaFooterSize] = 0xF0;  // extension offset beyond the file

  for (const Bytes& file : {BuildTga(withBadDate), BuildTga(without), pastEnd}) {
    ReadResult r;
    // Values planted before reading; the gamma check below shows a preset 1.0 replaced by the
    // default 2.2.
    r.params.TGA_Author = "left over";
    r.params.TGA_Gamma = 1.0;
    Read(file, r);
    ASSERT_TRUE(r.status) << r.status.error().message;
    EXPECT_EQ(r.params.TGA_JobName, "");
    EXPECT_DOUBLE_EQ(r.params.TGA_AspectRatio, 1.0);
    EXPECT_DOUBLE_EQ(r.params.TGA_Gamma, 2.2);
    EXPECT_EQ(r.params.TGA_KeyColor, (TRGB{0, 0, 0}));
    // Only a lower bound works, since the replacement date depends on when the test runs.
    EXPECT_GE(r.params.TGA_Date.year, 2024);  // today
    EXPECT_NE(r.params.TGA_Date.month, 13);
  }
}

// A colour-mapped file reports its map; an 8-bit grey file reports a 256-entry ramp whose entry i
// is (i, i, i) and sets TGA_Grayscale.
TEST(TgaReader, ColourMapAndGreyRampInParameters) {
  TgaSpec mapped;
  mapped.imageType = kTgaTypeColorMapped;
  mapped.depth = 8;
  mapped.mapBits = 24;
  // Nine bytes make three 24-bit entries; entry 2 is bytes 7, 8, 9, read as TRGB{7, 8, 9} in blue,
  // green, red order.
  mapped.map = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  mapped.pixels = {0};
  ReadResult a;
  Read(BuildTga(mapped), a, true);
  ASSERT_TRUE(a.status);
  ASSERT_EQ(a.params.ColorMapCount(), 3);
  EXPECT_EQ(a.params.ColorMap[2], (TRGB{7, 8, 9}));
  EXPECT_FALSE(a.params.TGA_Grayscale);

  TgaSpec grey;
  grey.imageType = kTgaTypeGrey;
  grey.depth = 8;
  grey.pixels = {0};
  ReadResult b;
  Read(BuildTga(grey), b, true);
  ASSERT_TRUE(b.status);
  ASSERT_EQ(b.params.ColorMapCount(), 256);
  EXPECT_EQ(b.params.ColorMap[100], (TRGB{100, 100, 100}));
  EXPECT_TRUE(b.params.TGA_Grayscale);
}

// A 32-bit file whose alpha bytes are all zero must read as opaque; the bitmap is pre-filled and
// given alpha so the test also shows leftover alpha is removed.
TEST(TgaReader, AllZeroAlphaReadsOpaque) {
  TgaSpec s;
  s.depth = 32;
  s.width = 2;
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  ReadResult r;
  r.bitmap.AllocateFilled(2, 1, pf24RGB, 0);
  r.bitmap.AlphaChannel();
  Read(BuildTga(s), r);
  ASSERT_TRUE(r.status);
  EXPECT_FALSE(r.bitmap.HasAlphaChannel());
  // The second stored pixel's bytes 4, 5, 6 land directly in TRGB's blue, green, red order.
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 0), (TRGB{4, 5, 6}));
}

// ---------------------------------------------------------------- corpus

std::vector<std::string> CorpusTgaFiles() {
  // Keeps the first column of index lines that hold a "\tTGA\t" field and a field starting
  // "valid"; an unreadable index yields no files.
  std::vector<std::string> files;
  auto index = ReadWholeFile(test::CorpusFile("INDEX.tsv"));
  if (!index) return files;
  std::string text(index->begin(), index->end());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Steps past the newline; at may then exceed text.size(), which ends the loop.
    at = end + 1;
    const std::size_t tab = line.find('\t');
    // A line with no tab can't give a path.
    if (tab == std::string::npos || line.find("\tTGA\t") == std::string::npos) continue;
    if (line.find("\tvalid") == std::string::npos) continue;
    files.push_back(line.substr(0, tab));
  }
  return files;
}

class TgaCorpus : public ::testing::TestWithParam<std::string> {};

// Valid corpus files decode like ImageMagick. Intended divergence: 5-bit
// fields are widened by shifting (31 reads as 248), so 16-bit colour
// compares with a tolerance of 7.
TEST_P(TgaCorpus, MatchesImageMagick) {
  const std::string path = test::CorpusFile(GetParam());
  auto bytes = ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  ReadResult r;
  Read(*bytes, r);
  // Checked after the decode, so the reader still runs on every corpus file when ImageMagick is
  // absent.
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  auto expected = test::MagickDecodeRgb(path);
  if (!expected) {
    // Neither decoder accepts it; ours must say why.
    ASSERT_FALSE(r.status);
    // rfind from position 0 only matches at the start, so the message must begin with "Targa: ".
    EXPECT_EQ(r.status.error().message.rfind("Targa: ", 0), 0u);
    return;
  }
  ASSERT_TRUE(r.status) << r.status.error().message;
  if (r.params.SamplesPerPixel == 2)
    GTEST_SKIP() << "ImageMagick reads 16-bit grey as colour fields; GreyAlphaFilesMatchGreyTwins checks these";
  // Header byte 7 holds the colour map entry size in bits.
  const std::uint8_t mapBits = (*bytes)[7];
  // Takes 5-bit fields in 15- or 16-bit map entries as well as in 16-bit pixels.
  const bool fiveBit = r.params.BitsPerSample == 5 || mapBits == 15 || mapBits == 16;
  EXPECT_TRUE(test::MatchesRgb(r.bitmap, *expected, fiveBit ? 7 : 0));
}

INSTANTIATE_TEST_SUITE_P(Corpus, TgaCorpus, ::testing::ValuesIn(CorpusTgaFiles()),
                         [](const auto& info) { return "File" + std::to_string(info.index); });

// Grey with alpha stores the grey level in the low byte: each such file
// gives the grey image of its grey-only twin, plus an alpha channel.
TEST(TgaReader, GreyAlphaFilesMatchGreyTwins) {
  // Each variant names a pair of corpus files, with and without alpha.
  for (const char* variant : {"bl_raw", "bl_rle", "tl_raw", "tl_rle"}) {
    auto la = ReadWholeFile(test::CorpusFile(std::string("pillow/tga/common/200x32_la_") + variant + ".tga"));
    auto l = ReadWholeFile(test::CorpusFile(std::string("pillow/tga/common/200x32_l_") + variant + ".tga"));
    ASSERT_TRUE(la && l) << variant;
    ReadResult withAlpha, grey;
    Read(*la, withAlpha);
    Read(*l, grey);
    ASSERT_TRUE(withAlpha.status && grey.status) << variant;
    EXPECT_TRUE(withAlpha.bitmap.HasAlphaChannel()) << variant;
    // Alpha is dropped so only grey levels are compared.
    withAlpha.bitmap.RemoveAlphaChannel();
    EXPECT_IMAGES_EQUAL(withAlpha.bitmap, grey.bitmap, 0);
    EXPECT_TRUE(withAlpha.params.TGA_Grayscale) << variant;
  }
}

// A corpus file whose data end early must fail with Truncated.
TEST(TgaReader, TruncatedCorpusFileFails) {
  auto bytes = ReadWholeFile(test::CorpusFile("pillow/cross_scan_line_truncated.tga"));
  ASSERT_TRUE(bytes);
  ReadResult r;
  Read(*bytes, r);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().code, ErrorCode::Truncated) << r.status.error().message;
}

// ---------------------------------------------------------------- errors

TEST(TgaReader, RejectedFilesReportTheirFault) {
  // Builds a valid 4 x 2 raw 24-bit file of 24 pixel bytes after letting each case change the
  // spec.
  auto make = [](auto change) {
    TgaSpec s;
    s.width = 4;
    s.height = 2;
    s.pixels.assign(24, 5);
    change(s);
    return BuildTga(s);
  };
  // Each rejection must carry the "Targa: " prefix and the listed error code.
  test::ExpectRejected(ReadTgaStream, "Targa: ", {
      {"image type 4", make([](TgaSpec& s) { s.imageType = 4; }), ErrorCode::Corrupt},
      {"image type 0", make([](TgaSpec& s) { s.imageType = 0; }), ErrorCode::Corrupt},
      {"depth 15", make([](TgaSpec& s) { s.depth = 15; }), ErrorCode::Corrupt},
      {"zero width", make([](TgaSpec& s) { s.width = 0; }), ErrorCode::Corrupt},
      {"raw data short", make([](TgaSpec& s) { s.pixels.resize(23); }), ErrorCode::Truncated},
      {"packets end", make([](TgaSpec& s) {
         s.imageType = kTgaTypeRleTrueColor;
         // Runs of 4 and 2 fill 6 of 8 pixels; raw header 0x05 then promises 6 pixels with no
         // bytes after it.
         s.pixels = {0x83, 1, 2, 3, 0x81, 4, 5, 6, 0x05};
       }),
       ErrorCode::Truncated},
      {"raw packet short", make([](TgaSpec& s) {
         s.imageType = kTgaTypeRleTrueColor;
         // Raw header 0x03 asks for 4 pixels, 12 bytes, but only 6 follow.
         s.pixels = {0x03, 1, 2, 3, 4, 5, 6};
       }),
       ErrorCode::Truncated},
      {"colour map short", make([](TgaSpec& s) {
         s.imageType = kTgaTypeColorMapped;
         s.depth = 8;
         s.mapBits = 24;
         s.map.assign(6, 1);
         // With no pixel data the file ends right after its two map entries, though 8 index bytes
         // are needed.
         s.pixels.clear();
       }),
       ErrorCode::Truncated},
      {"8-bit map entries", make([](TgaSpec& s) {
         s.imageType = kTgaTypeColorMapped;
         s.depth = 8;
         s.mapBits = 8;
         // Four 8-bit entries; the entry size is what is expected to be Unsupported.
         s.map.assign(4, 1);
       }),
       ErrorCode::Unsupported},
      {"4-bit pixels", make([](TgaSpec& s) { s.depth = 4; }), ErrorCode::Unsupported},
      {"huge from little data", make([](TgaSpec& s) {
         s.imageType = kTgaTypeRleTrueColor;
         s.width = 65535;
         // The same 24 data bytes are expected to give LimitExceeded at this size but Truncated at
         // 4000 x 4000.
         s.height = 65535;
       }),
       ErrorCode::LimitExceeded},
      {"large from little data", make([](TgaSpec& s) {
         s.imageType = kTgaTypeRleTrueColor;
         s.width = 4000;
         s.height = 4000;
       }),
       ErrorCode::Truncated},
      {"header cut", Bytes(10, 2), ErrorCode::Truncated}});
}

// A 2 x 3 top-down RLE file cut mid-packet must fail with Truncated yet keep the decoded pixels
// and leave the rest zero.
TEST(TgaReader, CutPacketsLeaveUndecodedRowsZero) {
  TgaSpec s;
  s.imageType = kTgaTypeRleTrueColor;
  s.width = 2;
  s.height = 3;
  s.descriptor = kTgaDescTopDown;
  s.pixels = {0x82, 9, 9, 9, 0x85, 1, 2};  // row 0 and one pixel of row 1, then cut
  ReadResult r;
  Read(BuildTga(s), r);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().code, ErrorCode::Truncated);
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 0), (TRGB{9, 9, 9}));
  // (1, 1) lies past the cut packet, and the whole last row stays zero.
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 1), (TRGB{0, 0, 0}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 2), (TRGB{0, 0, 0}));
}

// The harness aborts at the second progress call of a 6-row raw image; the read must end with
// Cancelled.
TEST(TgaReader, AbortAfterRowCancels) {
  TgaSpec s;
  s.width = 1;
  s.height = 6;
  s.pixels.assign(18, 3);
  test::AbortedRead read = test::ReadAbortingAtCall(&ReadTgaStream, BuildTga(s), 2);
  ASSERT_FALSE(read.status);
  EXPECT_EQ(read.status.error().code, ErrorCode::Cancelled);
  // No progress call may follow the abort.
  EXPECT_EQ(read.calls, 2);
}

// Reading through the general image I/O path with a .tga name must report ftTGA when loading and
// when measuring, with the measured width.
TEST(TgaReader, ImageIoDispatchSetsFileType) {
  TgaSpec s;
  s.width = 2;
  s.pixels.assign(6, 1);
  s.ext.present = true;
  test::DispatchedRead read;
  test::ReadThroughImageIo(BuildTga(s), "image.tga", read);
  ASSERT_TRUE(read.loaded);
  EXPECT_EQ(read.params.FileType, ftTGA);
  ASSERT_TRUE(read.measured);
  EXPECT_EQ(read.info.FileType, ftTGA);
  EXPECT_EQ(read.info.Width, 2);
}

// Two valid RLE files, one colour-mapped with 32-bit entries, an ID and an extension, the other
// 16-bit top-down right-to-left, go through the corruption sweep, which must return a positive
// count.
TEST(TgaReader, CorruptionSweep) {
  TgaSpec mapped;
  mapped.imageType = kTgaTypeRleColorMapped;
  mapped.depth = 8;
  mapped.mapBits = 32;
  mapped.map = {0, 0, 255, 9, 0, 255, 0, 0};
  mapped.width = 3;
  mapped.height = 2;
  mapped.id = "x";
  // 0x82 is a run of 3 of index 1, 0x01 a raw 0 and 1, 0x80 a run of one 0: exactly 3 x 2 pixels.
  mapped.pixels = {0x82, 1, 0x01, 0, 1, 0x80, 0};
  mapped.ext.present = true;
  TgaSpec rgb;
  rgb.imageType = kTgaTypeRleTrueColor;
  rgb.depth = 16;
  rgb.width = 3;
  rgb.height = 2;
  rgb.descriptor = kTgaDescTopDown | kTgaDescRightToLeft;
  // A raw packet of 3 two-byte pixels, then a run of 3: six pixels.
  rgb.pixels = {0x02, 1, 2, 3, 4, 5, 6, 0x82, 7, 8};
  for (const Bytes& original : {BuildTga(mapped), BuildTga(rgb)})
    EXPECT_GT(test::CorruptionSweep(&ReadTgaStream, original, test::kEveryByte, kTgaHeaderSize), 0);}

}  // namespace
}  // namespace rasterra
