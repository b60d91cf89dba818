/*
 * Checks the PCX reader on files built in memory from a PcxSpec, on corpus files compared with
 * ImageMagick's decode, and on broken headers and data. BuildPcx writes the header through
 * StorePcxHeader, appends the coded plane lines, then the optional marker and 256-colour palette.
 * Read hands those bytes to ReadPcxStream through the shared decode harness. Layout cases check
 * each pixel, the parameter tests read with paramsOnly, and the error tests expect each fault to
 * come back as a status starting "PCX: " with its own ErrorCode.
 */
#include "imaging/readers/pcx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/formats/pcx_format.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/magick_decode.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Describes one synthetic file; the defaults make a valid 1 x 1, 8-bit, run-coded image whose
// single line is padded to two bytes, so each test sets only the fields it varies.
struct PcxSpec {
  std::uint8_t version = 5;
  std::uint8_t encoding = kPcxEncodingRle;
  std::uint8_t bitsPerPixel = 8;
  std::uint8_t planes = 1;
  int width = 1;
  int height = 1;
  std::uint16_t bytesPerLine = 2;
  std::uint16_t dpiX = 72, dpiY = 72;
  std::vector<TRGB> headerPalette;  // up to 16 entries
  Bytes body;                       // the coded plane lines
  std::vector<TRGB> vgaPalette;     // written after the marker byte when not empty
  // Byte written in front of vgaPalette; a case sets it to 0 to show the trailing palette is still
  // taken without the marker.
  std::uint8_t marker = kPcxVgaPaletteMarker;
};

Bytes BuildPcx(const PcxSpec& s) {
  PcxHeader h;
  h.version = s.version;
  h.encoding = s.encoding;
  h.bitsPerPixel = s.bitsPerPixel;
  // The header stores the last column and row, so a width of 3 becomes xMax 2; a width of 0 would
  // wrap to 65535.
  h.xMax = static_cast<std::uint16_t>(s.width - 1);
  h.yMax = static_cast<std::uint16_t>(s.height - 1);
  h.horzDpi = s.dpiX;
  h.vertDpi = s.dpiY;
  h.planes = s.planes;
  h.bytesPerLine = s.bytesPerLine;
  // Entries past 16 are dropped, since the header palette holds 16 triples, 48 bytes.
  for (std::size_t i = 0; i < s.headerPalette.size() && i < 16; ++i) {
    h.palette[3 * i] = s.headerPalette[i].r;
    h.palette[3 * i + 1] = s.headerPalette[i].g;
    h.palette[3 * i + 2] = s.headerPalette[i].b;
  }
  // Sized for header plus body so the body lands right after the header; marker and palette are
  // appended behind it.
  Bytes file(kPcxHeaderSize + s.body.size());
  StorePcxHeader(h, file.data());
  std::copy(s.body.begin(), s.body.end(), file.begin() + kPcxHeaderSize);
  if (!s.vgaPalette.empty()) {
    file.push_back(s.marker);
    for (TRGB c : s.vgaPalette) {
      file.push_back(c.r);
      file.push_back(c.g);
      file.push_back(c.b);
    }
  }
  return file;
}

using ReadResult = test::Decoded;

void Read(const Bytes& file, ReadResult& r, bool paramsOnly = false) { test::Decode(ReadPcxStream, file, r, paramsOnly); }

// No two entries are equal, so a pixel decoded through the wrong index shows up as a wrong colour.
std::vector<TRGB> Sixteen() {
  std::vector<TRGB> p;
  for (int i = 0; i < 16; ++i)
    p.push_back(TRGB{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)});
  return p;
}

std::vector<TRGB> Vga() {
  std::vector<TRGB> p;
  for (int i = 0; i < 256; ++i)
    p.push_back(TRGB{static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i)});
  return p;
}

// ---------------------------------------------------------------- layouts

struct LayoutCase {
  const char* name;
  PcxSpec spec;
  std::vector<std::vector<TRGB>> expected;  // rows of pixels, top first
};

// Each call rebuilds the whole palette and returns entry i.
TRGB S(int i) { return Sixteen()[static_cast<std::size_t>(i)]; }
TRGB V(int i) { return Vga()[static_cast<std::size_t>(i)]; }

std::vector<LayoutCase> LayoutCases() {
  std::vector<LayoutCase> cases;
  {
    // Two 4-bit pixels per byte, high nibble first, through the header map.
    LayoutCase c{"4 bits, 1 plane", {}, {{S(1), S(2), S(3)}, {S(4), S(5), S(4)}}};
    c.spec.bitsPerPixel = 4;
    c.spec.width = 3;
    c.spec.height = 2;
    c.spec.headerPalette = Sixteen();
    // Row 0 is literal 0x12 0x30, giving indices 1, 2, 3 and a pad nibble; row 1 is the run 0xC2
    // 0x45, giving 0x45 0x45, so indices 4, 5, 4 and a pad 5.
    c.spec.body = {0x12, 0x30, 0xC2, 0x45};
    cases.push_back(c);
  }
  {
    // A run crosses the line end: 0xC5 7 gives row 0's 4 bytes and row 1's first.
    LayoutCase c{"8 bits, trailing palette", {}, {{V(7), V(7), V(7)}, {V(7), V(200), V(255)}}};
    c.spec.width = 3;
    c.spec.height = 2;
    c.spec.bytesPerLine = 4;
    c.spec.body = {0xC5, 7, 0xC1, 200, 0xC1, 255, 0};
    c.spec.vgaPalette = Vga();
    cases.push_back(c);
  }
  {
    LayoutCase c{"8 bits, palette without marker, uncompressed", {}, {{V(1), V(2)}, {V(192), V(255)}}};
    c.spec.encoding = kPcxEncodingNone;
    c.spec.width = 2;
    c.spec.height = 2;
    // Without run coding, 192 and 255 are pixel values, not run counts; the marker 0 still leaves
    // the palette at the file end, so they map to V(192) and V(255).
    c.spec.body = {1, 2, 192, 255};
    c.spec.vgaPalette = Vga();
    c.spec.marker = 0;
    cases.push_back(c);
  }
  {
    // Red, green and blue lines of each row; a run spans the green and blue lines.
    LayoutCase c{"24 bits, 3 planes", {}, {{{20, 20, 10}, {20, 20, 11}}, {{3, 2, 1}, {6, 5, 4}}}};
    c.spec.planes = 3;
    c.spec.width = 2;
    c.spec.height = 2;
    c.spec.body = {10, 11, 0xC4, 20, 1, 4, 2, 5, 3, 6};
    cases.push_back(c);
  }
  {
    // Plane p gives bit p of the index: indices 15, 1, 2, 4, 8, 0, 5, 10.
    LayoutCase c{"1 bit, 4 planes", {}, {{S(15), S(1), S(2), S(4), S(8), S(0), S(5), S(10)}}};
    c.spec.bitsPerPixel = 1;
    c.spec.planes = 4;
    c.spec.width = 8;
    c.spec.height = 1;
    c.spec.headerPalette = Sixteen();
    c.spec.encoding = kPcxEncodingNone;
    // Uncoded, so 0xC2 and the others are plain bits; each plane line is one data byte and a pad
    // 0, as bytesPerLine stays at 2.
    c.spec.body = {0xC2, 0, 0xA1, 0, 0x92, 0, 0x89, 0};
    cases.push_back(c);
  }
  return cases;
}

// Lets gtest print a failing case by its name rather than dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PcxLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PcxLayouts, DecodesPixels) {
  const LayoutCase& c = GetParam();
  ReadResult r;
  Read(BuildPcx(c.spec), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  // Every layout, indexed or planar, must come out as 24-bit RGB, so one comparison covers them
  // all.
  ASSERT_EQ(r.bitmap.PixelFormat(), pf24RGB);
  ASSERT_EQ(r.bitmap.Height(), static_cast<int>(c.expected.size()));
  for (std::size_t y = 0; y < c.expected.size(); ++y)
    for (std::size_t x = 0; x < c.expected[y].size(); ++x)
      EXPECT_EQ(test::GetPixel24(r.bitmap, static_cast<int>(x), static_cast<int>(y)), c.expected[y][x])
          << "(" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PcxLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(PcxReader, OneBitRowsCopyAndRunsCrossLineEnds) {
  PcxSpec s;
  s.bitsPerPixel = 1;
  s.width = 10;
  s.height = 2;
  s.body = {0xC3, 0xA5, 0x3F};  // A5 A5 | A5 3F
  ReadResult r;
  Read(BuildPcx(s), r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  ASSERT_EQ(r.bitmap.PixelFormat(), pf1g);
  EXPECT_EQ(r.bitmap.ScanLine(0)[0], 0xA5);
  // Ten pixels use only the top two bits of each row's second byte: 0xA5 gives 10 and 0x3F gives
  // 00, while the one-plane 1-bit image keeps its bits in pf1g.
  EXPECT_EQ(r.bitmap.ScanLine(0)[1] & 0xC0, 0x80);
  EXPECT_EQ(r.bitmap.ScanLine(1)[0], 0xA5);
  EXPECT_EQ(r.bitmap.ScanLine(1)[1] & 0xC0, 0x00);
  EXPECT_EQ(r.params.BitsPerSample, 1);
  EXPECT_EQ(r.params.SamplesPerPixel, 1);
  EXPECT_EQ(r.params.ColorMapCount(), 2);
}

// ---------------------------------------------------------------- parameters

TEST(PcxReader, ParametersByLayout) {
  // Four 1-bit planes combine into a 4-bit index with 16 colours, while three 8-bit planes are
  // direct RGB with no colour map.
  struct Case {
    const char* name;
    std::uint8_t bits, planes;
    int bitsPerSample, samplesPerPixel, colours;
  } cases[] = {{"8 x 1", 8, 1, 8, 1, 256}, {"1 x 4", 1, 4, 4, 1, 16}, {"4 x 1", 4, 1, 4, 1, 16},
               {"8 x 3", 8, 3, 8, 3, 0},   {"1 x 1", 1, 1, 1, 1, 2},   {"2 x 1", 2, 1, 2, 1, 4}};
  for (const Case& c : cases) {
    PcxSpec s;
    s.bitsPerPixel = c.bits;
    s.planes = c.planes;
    s.width = 300;
    s.height = 20;
    s.version = 3;
    s.dpiX = 150;
    s.dpiY = 75;
    s.headerPalette = Sixteen();
    // Only 8 bits in one plane gets the trailing 256-colour palette; the other layouts take their
    // colours from the header entries.
    if (c.bits == 8 && c.planes == 1) s.vgaPalette = Vga();
    ReadResult r;
    // With paramsOnly the header is read but no pixels, so the bitmap must stay empty.
    Read(BuildPcx(s), r, true);
    ASSERT_TRUE(r.status) << c.name << ": " << r.status.error().message;
    EXPECT_TRUE(r.bitmap.IsEmpty());
    EXPECT_EQ(r.params.Width, 300) << c.name;
    EXPECT_EQ(r.params.Height, 20) << c.name;
    EXPECT_EQ(r.params.DpiX, 150) << c.name;
    EXPECT_EQ(r.params.DpiY, 75) << c.name;
    EXPECT_EQ(r.params.PCX_Version, 3) << c.name;
    EXPECT_EQ(r.params.BitsPerSample, c.bitsPerSample) << c.name;
    EXPECT_EQ(r.params.SamplesPerPixel, c.samplesPerPixel) << c.name;
    EXPECT_EQ(r.params.ColorMapCount(), c.colours) << c.name;
    // Index 3 of a 256-entry map must come from the trailing palette, index 1 of the smaller maps
    // from the header.
    if (c.colours == 256) {
      EXPECT_EQ(r.params.ColorMap[3], V(3));
    } else if (c.colours > 0) {
      EXPECT_EQ(r.params.ColorMap[1], S(1));
    }
  }
}

TEST(PcxReader, ZeroResolutionMeansDefaultForBoth) {
  PcxSpec s;
  s.dpiX = 0;
  s.dpiY = 96;
  s.vgaPalette = Vga();
  ReadResult r;
  Read(BuildPcx(s), r, true);
  ASSERT_TRUE(r.status);
  // A zero in either dpi field makes both fall back to 300, so dpiY's 96 is dropped as well.
  EXPECT_EQ(r.params.DpiX, 300);
  EXPECT_EQ(r.params.DpiY, 300);
}

// ---------------------------------------------------------------- corpus

std::vector<std::string> CorpusPcxFiles() {
  return {"pillow/odd_stride.pcx",          "pillow/p_4_planes.pcx",
          "pillow/pil184.pcx",              "zigimg-test-suite/fixtures/pcx/test-bpp1.pcx",
          "zigimg-test-suite/fixtures/pcx/test-bpp4.pcx", "zigimg-test-suite/fixtures/pcx/test-bpp8.pcx",
          "zigimg-test-suite/fixtures/pcx/test-bpp24.pcx"};
}

class PcxCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(PcxCorpus, MatchesImageMagick) {
  const std::string path = test::CorpusFile(GetParam());
  auto bytes = ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  ReadResult r;
  Read(*bytes, r);
  ASSERT_TRUE(r.status) << r.status.error().message;
  // The read above runs first, so the reader is exercised on the corpus even where ImageMagick is
  // missing.
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  auto expected = test::MagickDecodeRgb(path);
  ASSERT_TRUE(expected);
  // Intended divergence: a one-plane 1-bit file keeps its bits (1 is white,
  // as the two-level image defines it); ImageMagick shows 1 as black.
  const TRGB whiteBlack[2] = {TRGB{255, 255, 255}, TRGB{0, 0, 0}};
  EXPECT_TRUE(test::MatchesRgb(r.bitmap, *expected, 0, whiteBlack));
}

INSTANTIATE_TEST_SUITE_P(Corpus, PcxCorpus, ::testing::ValuesIn(CorpusPcxFiles()),
                         [](const auto& info) { return "File" + std::to_string(info.index); });

TEST(PcxReader, DamagedCorpusFilesFailCleanly) {
  // Corpus files the reader must refuse with an error rather than decode.
  for (const char* name : {"pillow/01r_00.pcx", "pillow/pcx_overrun.bin", "pillow/pcx_overrun2.bin"}) {
    auto bytes = ReadWholeFile(test::CorpusFile(name));
    ASSERT_TRUE(bytes) << name;
    ReadResult r;
    Read(*bytes, r);
    ASSERT_FALSE(r.status) << name;
    // rfind from position 0 tests that the message starts with the "PCX: " prefix.
    EXPECT_EQ(r.status.error().message.rfind("PCX: ", 0), 0u) << r.status.error().message;
  }
}

// ---------------------------------------------------------------- errors

TEST(PcxReader, RejectedFilesReportTheirFault) {
  // Builds a valid 4 x 2 file whose two 4-byte lines come from the one run 0xC8 9, then applies
  // one change, so each case breaks a single rule.
  auto make = [](auto change) {
    PcxSpec s;
    s.width = 4;
    s.height = 2;
    s.bytesPerLine = 4;
    s.body = {0xC8, 9};
    s.vgaPalette = Vga();
    change(s);
    return BuildPcx(s);
  };
  Bytes badMaker = make([](PcxSpec&) {});
  // Changing the manufacturer byte to 11 must give BadSignature rather than a later failure.
  badMaker[0] = 11;
  Bytes emptyWindow = make([](PcxSpec&) {});
  // xMin 9 lies past xMax 3, so the window has no columns.
  emptyWindow[kPcxOffXMin] = 9;
  // "data ends" gives 5 of the 8 needed bytes, "run value missing" stops after the count 0xC1,
  // "raw data short" reads the two body bytes as raw pixels, "huge from tiny data" must report
  // Truncated rather than fail on the size, and "header cut" is 100 bytes, shorter than the
  // header, with 10 in every byte.
  test::ExpectRejected(ReadPcxStream, "PCX: ", {
      {"manufacturer", badMaker, ErrorCode::BadSignature},
      {"16 bits", make([](PcxSpec& s) { s.bitsPerPixel = 16; }), ErrorCode::Corrupt},
      {"encoding 2", make([](PcxSpec& s) { s.encoding = 2; }), ErrorCode::Corrupt},
      {"empty window", emptyWindow, ErrorCode::Corrupt},
      {"short line", make([](PcxSpec& s) { s.bytesPerLine = 3; }), ErrorCode::Corrupt},
      {"data ends", make([](PcxSpec& s) { s.body = {0xC5, 9}; }), ErrorCode::Truncated},
      {"run value missing", make([](PcxSpec& s) { s.body = {0xC7, 9, 0xC1}; }), ErrorCode::Truncated},
      {"palette missing", make([](PcxSpec& s) { s.vgaPalette.clear(); }), ErrorCode::Truncated},
      {"raw data short", make([](PcxSpec& s) { s.encoding = 0; }), ErrorCode::Truncated},
      {"2 planes of 8 bits", make([](PcxSpec& s) { s.planes = 2; s.bitsPerPixel = 8; }), ErrorCode::Unsupported},
      {"huge from tiny data", make([](PcxSpec& s) { s.width = 4000; s.height = 4000; s.bytesPerLine = 4000; }),
       ErrorCode::Truncated},
      {"header cut", Bytes(100, 10), ErrorCode::Truncated}});
}

TEST(PcxReader, CutDataLeavesUndecodedRowsZero) {
  PcxSpec s;
  s.planes = 3;
  s.width = 2;
  s.height = 3;
  s.body = {0xC6, 200};  // row 0 only
  ReadResult r;
  Read(BuildPcx(s), r);
  // The read fails as Truncated yet keeps the bitmap: row 0 is decoded and rows 1 and 2 stay zero.
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().code, ErrorCode::Truncated);
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 0), (TRGB{200, 200, 200}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 1, 1), (TRGB{0, 0, 0}));
  EXPECT_EQ(test::GetPixel24(r.bitmap, 0, 2), (TRGB{0, 0, 0}));
}

TEST(PcxReader, AbortBetweenRowsCancels) {
  PcxSpec s;
  s.width = 2;
  s.height = 8;
  // Each row is its own run 0xC2 5, so rows end on code boundaries between progress calls.
  for (int row = 0; row < 8; ++row) s.body.insert(s.body.end(), {0xC2, 5});
  s.vgaPalette = Vga();
  // The harness aborts at the second progress call; the read must end Cancelled with no call after
  // it.
  test::AbortedRead read = test::ReadAbortingAtCall(&ReadPcxStream, BuildPcx(s), 2);
  ASSERT_FALSE(read.status);
  EXPECT_EQ(read.status.error().code, ErrorCode::Cancelled);
  EXPECT_EQ(read.calls, 2);
}

TEST(PcxReader, ImageIoDispatchSetsFileType) {
  PcxSpec s;
  s.planes = 3;
  s.width = 2;
  s.height = 1;
  s.body = {0xC6, 1};
  test::DispatchedRead read;
  // The .pcx name selects the reader; both the load and the measured info must report ftPCX.
  test::ReadThroughImageIo(BuildPcx(s), "image.pcx", read);
  ASSERT_TRUE(read.loaded) << read.loaded.error().message;
  EXPECT_EQ(read.params.FileType, ftPCX);
  ASSERT_TRUE(read.measured);
  EXPECT_EQ(read.info.FileType, ftPCX);
  EXPECT_EQ(read.info.SamplesPerPixel, 3);
}

TEST(PcxReader, CorruptionSweep) {
  PcxSpec indexed;
  indexed.width = 3;
  indexed.height = 2;
  indexed.bytesPerLine = 4;
  indexed.body = {0xC5, 7, 0xC1, 200, 0xC1, 255, 0};
  indexed.vgaPalette = Vga();
  PcxSpec planes;
  planes.bitsPerPixel = 1;
  planes.planes = 4;
  planes.width = 9;
  planes.height = 2;
  planes.headerPalette = Sixteen();
  // 0xC9 0xF0 gives nine bytes of 0xF0 and with 1 to 7 makes 16 bytes: two rows of four planes
  // with two-byte lines, since 9 pixels need two bytes.
  planes.body = {0xC9, 0xF0, 1, 2, 3, 4, 5, 6, 7};
  // One indexed file with a trailing palette and one planar file both go through the corruption
  // sweep, whose result must be positive.
  for (const Bytes& original : {BuildPcx(indexed), BuildPcx(planes)})
    EXPECT_GT(test::CorruptionSweep(&ReadPcxStream, original, test::kEveryByte, kPcxHeaderSize), 0);}

}  // namespace
}  // namespace rasterra
