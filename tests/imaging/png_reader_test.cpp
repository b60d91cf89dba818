/*
 * Tests ReadPngStream, the PNG reader, against the PngSuite corpus, files built in memory, and
 * broken input. For valid files, each decoded pixel is compared with libpng's simplified API, run
 * on a copy with its colour-correction chunks removed. Decode wraps test::Decode so that each test
 * fills a Decoded with a status, a bitmap and parameters; paramsOnly reads only the header.
 * PngSpec, SpecRow and EncodePng use libpng's writer to build small files for cases the corpus
 * lacks. Other tests check formats and header fields, text, background, resolution, native
 * formats, truncation, progress and abort, size limits, crashers, the IO registry and a corruption
 * sweep.
 */
#include "imaging/readers/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/checked_math.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be read is recorded as a non-fatal failure naming the path. An empty byte
// vector is returned so the test goes on and fails in the decode.
Bytes LoadFile(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes ? *bytes : Bytes{};
}

using test::Decoded;

void Decode(const Bytes& bytes, Decoded& out, bool paramsOnly = false) {
  test::Decode(&ReadPngStream, bytes, out, paramsOnly);
}

// PNG stores chunk lengths and header fields big-endian.
std::uint32_t BigEndian32(const std::uint8_t* p) { return LoadU32BE(p); }

// The file without the chunks that make libpng's simplified reader correct
// colours (gamma, chromaticity, profiles, significant bits). The product's
// reader ignores them, so the oracle must too.
Bytes WithoutColourChunks(const Bytes& png) {
  // The 8-byte signature is copied unchanged.
  Bytes out(png.begin(), png.begin() + 8);
  std::size_t pos = 8;
  // Each chunk takes 4 length bytes, 4 type bytes, its data and a 4-byte CRC, which is 12 + length
  // in all.
  while (pos + 12 <= png.size()) {
    std::size_t length = BigEndian32(&png[pos]);
    // Written as a subtraction, this cannot overflow, since the loop has already made sure that
    // pos + 12 fits. A chunk that runs past the end stops the copy, and the rest is dropped.
    if (length > png.size() - pos - 12) break;
    std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
    if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP" && type != "sBIT")
      out.insert(out.end(), png.begin() + pos, png.begin() + pos + 12 + length);
    pos += 12 + length;
  }
  return out;
}

// The independent decoder: libpng's simplified API. 8-bit files come out as
// BGRA bytes; 16-bit files as linear 16-bit RGBA (no gamma change, colour
// premultiplied by alpha), whose high bytes are what stripping 16 to 8 keeps.
struct Oracle {
  // ok is set only when png_image_finish_read succeeds.
  bool ok = false;
  // sixteen is set from the linear flag that libpng reports for 16-bit sources. It selects which
  // buffer holds the pixels.
  bool sixteen = false;
  int width = 0;
  int height = 0;
  // bgra holds four bytes per pixel and rgba16 holds four 16-bit values per pixel. Only one of
  // them is filled.
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint16_t> rgba16;
};

Oracle DecodeWithLibpng(const Bytes& file) {
  Bytes bytes = WithoutColourChunks(file);
  Oracle o;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // If the header cannot be read, the result comes back with ok false and zero size.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return o;
  o.width = static_cast<int>(image.width);
  o.height = static_cast<int>(image.height);
  o.sixteen = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  if (o.sixteen) {
    image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    // PNG_IMAGE_SIZE counts bytes, and halving it gives the number of 16-bit values.
    o.rgba16.resize(PNG_IMAGE_SIZE(image) / 2);
    // A row stride of 0 lets libpng use its default packed stride.
    o.ok = png_image_finish_read(&image, nullptr, o.rgba16.data(), 0, nullptr) != 0;
  } else {
    image.format = PNG_FORMAT_BGRA;
    o.bgra.resize(PNG_IMAGE_SIZE(image));
    o.ok = png_image_finish_read(&image, nullptr, o.bgra.data(), 0, nullptr) != 0;
  }
  png_image_free(&image);
  return o;
}

// Compares the product's decode with the oracle's; returns the first difference.
::testing::AssertionResult MatchesOracle(const TImgBitmap& bitmap, const Oracle& o) {
  if (bitmap.Width() != o.width || bitmap.Height() != o.height)
    return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height()
                                         << " vs " << o.width << "x" << o.height;
  // This is null when the bitmap has no alpha plane. Alpha is then taken as 255.
  const TImgBitmap* alpha = bitmap.AlphaChannelIfAny();
  for (int y = 0; y < o.height; ++y) {
    for (int x = 0; x < o.width; ++x) {
      // Index of the pixel in the oracle buffers, which hold four entries per pixel.
      std::size_t i = static_cast<std::size_t>(y) * o.width + x;
      int want[4];  // b, g, r, a
      bool colourDefined = true;
      if (o.sixteen) {
        const std::uint16_t* p = &o.rgba16[4 * i];
        // Reorders RGBA into b, g, r, a and keeps each high byte, so 0xABCD becomes 0xAB.
        want[0] = p[2] >> 8;
        want[1] = p[1] >> 8;
        want[2] = p[0] >> 8;
        want[3] = p[3] >> 8;
        // Colour is compared only where the pixel is fully opaque. Elsewhere libpng's values are
        // premultiplied, so only the alpha channel (3) is checked.
        colourDefined = p[3] == 0xFFFF;  // premultiplied elsewhere
      } else {
        for (int c = 0; c < 4; ++c) want[c] = o.bgra[4 * i + c];
      }
      int got[4];
      // A pf1g bitmap has no 24-bit pixels, so each bit becomes 0 or 255 in all three channels.
      if (bitmap.PixelFormat() == pf1g) {
        got[0] = got[1] = got[2] = test::GetBit(bitmap, x, y) ? 255 : 0;
      } else {
        TRGB c = test::GetPixel24(bitmap, x, y);
        got[0] = c.b;
        got[1] = c.g;
        got[2] = c.r;
      }
      got[3] = alpha ? alpha->ScanLine(y)[x] : 255;
      // Starting at channel 3 limits the check to alpha when the colour is undefined.
      for (int c = colourDefined ? 0 : 3; c < 4; ++c)
        if (got[c] != want[c])
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c
                                               << ": " << got[c] << " vs libpng " << want[c];
    }
  }
  return ::testing::AssertionSuccess();
}

// Names that begin with "x" are the corrupt files; corrupt selects that group or the rest. Sorting
// gives a fixed order, because directory_iterator order is unspecified.
std::vector<std::string> ListFiles(const std::string& folder, bool corrupt) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(test::CorpusFile(folder))) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png" || name == "PngSuite.png") continue;
    // rfind(..., 0) == 0 is a prefix test.
    if ((name.rfind("x", 0) == 0) == corrupt) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// gtest parameter names may hold only letters, digits and underscores. The extension is cut off
// and any other character becomes '_', so "basn0g01.png" becomes "basn0g01".
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  name = name.substr(0, name.rfind('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class PngSuiteGood : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteGood, DecodesLikeLibpng) {
  Bytes bytes = LoadFile(test::CorpusFile("pngsuite/" + GetParam()));
  Decoded d;
  Decode(bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  Oracle oracle = DecodeWithLibpng(bytes);
  ASSERT_TRUE(oracle.ok);
  EXPECT_TRUE(MatchesOracle(d.bitmap, oracle));
}

INSTANTIATE_TEST_SUITE_P(PngReader, PngSuiteGood, ::testing::ValuesIn(ListFiles("pngsuite", false)),
                         TestName);

class PngCorruptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(PngCorruptFiles, FailCleanly) {
  Bytes bytes = LoadFile(test::CorpusFile(GetParam()));
  Decoded d;
  Decode(bytes, d);
  ASSERT_FALSE(d.status);
  // Every reader error message must begin with "PNG: ".
  EXPECT_EQ(d.status.error().message.rfind("PNG: ", 0), 0u) << d.status.error().message;
}

// The folder prefix is added back because ListFiles returns bare names and CorpusFile resolves the
// full path.
std::vector<std::string> CorruptFiles() {
  std::vector<std::string> files;
  for (const std::string& name : ListFiles("pngsuite", true)) files.push_back("pngsuite/" + name);
  for (const std::string& name : ListFiles("image-png-extra/bugfixes", true))
    files.push_back("image-png-extra/bugfixes/" + name);
  return files;
}

INSTANTIATE_TEST_SUITE_P(PngReader, PngCorruptFiles, ::testing::ValuesIn(CorruptFiles()), TestName);

TEST(PngReader, CorruptSuiteHasTheFourteenFiles) {
  // A short directory listing would make the parameterised suite run fewer cases without any
  // error. This fixed count catches that.
  EXPECT_EQ(ListFiles("pngsuite", true).size(), 14u);
}

// Output formats and the parameters the header gives, per kind of file.
struct FormatCase {
  const char* file;
  TImgPixelFormat format;
  int bitsPerSample;
  int samplesPerPixel;
  bool alpha;
  int colorMapCount;
  bool interlaced;
};

class PngFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PngFormats, GiveFormatAndParameters) {
  const FormatCase& c = GetParam();
  Decoded d;
  Decode(LoadFile(test::CorpusFile(std::string("pngsuite/") + c.file)), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_EQ(d.bitmap.PixelFormat(), c.format);
  EXPECT_EQ(d.params.BitsPerSample, c.bitsPerSample);
  EXPECT_EQ(d.params.SamplesPerPixel, c.samplesPerPixel);
  EXPECT_EQ(d.bitmap.HasAlphaChannel(), c.alpha);
  EXPECT_EQ(d.params.ColorMapCount(), c.colorMapCount);
  EXPECT_EQ(d.params.PNG_Interlaced, c.interlaced);
  // Every listed file is 32 x 32. The height is read from OriginalHeight.
  EXPECT_EQ(d.params.Width, 32);
  EXPECT_EQ(d.params.OriginalHeight, 32);
}

INSTANTIATE_TEST_SUITE_P(
    PngReader, PngFormats,
    ::testing::Values(FormatCase{"basn2c08.png", pf24RGB, 8, 3, false, 0, false},
                      FormatCase{"basn6a08.png", pf24RGB, 8, 4, true, 0, false},
                      FormatCase{"basn4a16.png", pf24RGB, 16, 2, true, 0, false},
                      FormatCase{"tm3n3p02.png", pf24RGB, 2, 1, true, 4, false},
                      FormatCase{"basn0g01.png", pf1g, 1, 1, false, 0, false},
                      FormatCase{"basi3p01.png", pf24RGB, 1, 1, false, 2, true},
                      FormatCase{"basn0g16.png", pf24RGB, 16, 1, false, 0, false},
                      FormatCase{"basi0g04.png", pf24RGB, 4, 1, false, 0, true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      std::string name = info.param.file;
      // The test name is the file name cut at the first dot.
      return name.substr(0, name.find('.'));
    });

TEST(PngReader, BilevelPaletteUsesBothPaletteColours) {
  Decoded d;
  Decode(LoadFile(test::CorpusFile("pngsuite/basn3p01.png")), d);
  ASSERT_TRUE(d.status);
  ASSERT_EQ(d.params.ColorMapCount(), 2);
  bool seen[2] = {false, false};
  for (int y = 0; y < d.bitmap.Height(); ++y)
    for (int x = 0; x < d.bitmap.Width(); ++x) {
      TRGB c = test::GetPixel24(d.bitmap, x, y);
      ASSERT_TRUE(c == d.params.ColorMap[0] || c == d.params.ColorMap[1]);
      // The index is 1 for the second palette entry and 0 for the first. Both entries must appear
      // somewhere.
      seen[c == d.params.ColorMap[1]] = true;
    }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(PngReader, SixteenBitGreyKeepsHighBytesInAllChannels) {
  Bytes bytes = LoadFile(test::CorpusFile("pngsuite/basn0g16.png"));
  Decoded d;
  Decode(bytes, d);
  ASSERT_TRUE(d.status);
  Oracle o = DecodeWithLibpng(bytes);
  ASSERT_TRUE(o.ok && o.sixteen);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      TRGB c = test::GetPixel24(d.bitmap, x, y);
      // The oracle's red value, shifted right by 8, is the high byte that all three channels
      // should hold.
      std::uint8_t high = static_cast<std::uint8_t>(o.rgba16[4 * (y * 32 + x)] >> 8);
      ASSERT_EQ(c, (TRGB{high, high, high})) << x << "," << y;
    }
}

TEST(PngReader, TextChunksInFileOrder) {
  // Three files are used, each with a list of at least three text chunks. The first two keys and
  // matching key and value counts are checked for each.
  for (const char* file : {"ct1n0g04.png", "ctzn0g04.png", "cten0g04.png"}) {
    Decoded d;
    Decode(LoadFile(test::CorpusFile(std::string("pngsuite/") + file)), d, true);
    ASSERT_TRUE(d.status) << file;
    ASSERT_GE(d.params.PNG_TextKeys.size(), 3u) << file;
    EXPECT_EQ(d.params.PNG_TextKeys[0], "Title") << file;
    EXPECT_EQ(d.params.PNG_TextKeys[1], "Author") << file;
    EXPECT_EQ(d.params.PNG_TextKeys.size(), d.params.PNG_TextValues.size());
    EXPECT_FALSE(d.params.PNG_TextValues[0].empty()) << file;
  }
}

// The background chunk holds samples at the image's bit depth: 16-bit values
// keep their high byte, 8-bit ones stay as they are.
TEST(PngReader, BackgroundChunkScaledToEightBits) {
  struct Case {
    const char* file;
    TRGB expected;
  } cases[] = {
      {"bgyn6a16.png", TRGB{0x00, 0xFF, 0xFF}},  // yellow, 16-bit
      {"bgwn6a08.png", TRGB{0xFF, 0xFF, 0xFF}},  // white, 8-bit
      {"tbrn2c08.png", TRGB{0x00, 0x00, 0xFF}},  // red, 8-bit
      {"bggn4a16.png", TRGB{0xAB, 0xAB, 0xAB}},  // grey, 16-bit
      {"tbbn3p08.png", TRGB{}},                  // palette entry, filled below
  };
  for (const Case& c : cases) {
    Decoded d;
    // The background is preset to a marker, so a file without a background chunk can be seen to
    // leave it alone, as the final basn2c08 check expects.
    d.params.PNG_Background = TRGB{1, 2, 3};
    Decode(LoadFile(test::CorpusFile(std::string("pngsuite/") + c.file)), d, true);
    ASSERT_TRUE(d.status) << c.file;
    TRGB expected = c.expected;
    // For the palette file, the expected colour is taken from the decoded ColorMap, so the check
    // follows that file's palette.
    if (std::string(c.file) == "tbbn3p08.png") expected = d.params.ColorMap.at(0xF5);
    EXPECT_EQ(d.params.PNG_Background, expected) << c.file;
  }
  Decoded none;
  none.params.PNG_Background = TRGB{1, 2, 3};
  Decode(LoadFile(test::CorpusFile("pngsuite/basn2c08.png")), none, true);
  EXPECT_EQ(none.params.PNG_Background, (TRGB{1, 2, 3}));
}

// A small PNG written by libpng itself, for cases the suite lacks.
struct PngSpec {
  // Defaults give a 5 x 4, 8-bit RGB, non-interlaced file at zlib level 6. A density of 0 on both
  // axes means no pHYs chunk is written.
  int width = 5;
  int height = 4;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  int compression = 6;
  std::vector<png_color> palette;
  std::vector<png_byte> trns;
  png_uint_32 ppmX = 0;
  png_uint_32 ppmY = 0;
  int ppmUnit = PNG_RESOLUTION_METER;
};

// libpng's write callback appends each block it emits to the Bytes passed as the io pointer.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Pixel bytes of row y: sample value (x + 3y) modulo 2^depth, repeated per channel.
Bytes SpecRow(const PngSpec& s, int y) {
  // Palette and grey files have one channel.
  int channels = s.colorType == PNG_COLOR_TYPE_RGB          ? 3
                 : s.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                 : s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                            : 1;
  std::size_t bits = static_cast<std::size_t>(s.width) * channels * s.bitDepth;
  // The bits in a row are rounded up to whole bytes.
  Bytes row((bits + 7) / 8, 0);
  unsigned max = (1u << s.bitDepth) - 1;
  std::size_t bit = 0;
  for (int x = 0; x < s.width; ++x)
    for (int c = 0; c < channels; ++c, bit += s.bitDepth) {
      // Channel c adds 7c, so the first channel holds (x + 3y) modulo 2^depth. At depth 4, pixel
      // (2, 1) gives 5.
      unsigned v = static_cast<unsigned>(x + 3 * y + 7 * c) % (max + 1);
      // Palette indices are also reduced by the palette size so they stay inside PLTE. With 12
      // entries on a 5 x 4 image, x + 3y is at most 13, so the index is (x + 3y) % 12.
      if (s.colorType == PNG_COLOR_TYPE_PALETTE) v %= s.palette.size();
      if (s.bitDepth == 16) {
        // 16-bit samples are written high byte first, as PNG stores them.
        row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
        row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
      } else {
        // Sub-byte samples are packed from the top bit. At depth 4, bit 4 is shifted by 8 - 4 - 4
        // = 0 into the low nibble.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bitDepth - bit % 8));
      }
    }
  return row;
}

Bytes EncodePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<Bytes> rows;
  // The pointer list points into rows, so rows must not change once the pointers are taken.
  for (int y = 0; y < s.height; ++y) rows.push_back(SpecRow(s, y));
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  // libpng reports write errors by jumping back here. The structs are freed, and empty bytes mark
  // the failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_compression_level(png, s.compression);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trns.empty())
    png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  // pHYs is written only when a density is non-zero.
  if (s.ppmX || s.ppmY) png_set_pHYs(png, info, s.ppmX, s.ppmY, s.ppmUnit);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Entry i is red i * 13, green 255 - 7i and blue 31i, each truncated to a byte.
std::vector<png_color> Palette(int n) {
  std::vector<png_color> p;
  for (int i = 0; i < n; ++i)
    p.push_back(png_color{static_cast<png_byte>(i * 13), static_cast<png_byte>(255 - i * 7),
                          static_cast<png_byte>(i * 31)});
  return p;
}

TEST(PngReader, FourBitPaletteWithTransparencyExpandsThroughThePalette) {
  PngSpec s;
  s.bitDepth = 4;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.palette = Palette(12);
  // Only indices 0 to 3 get a transparency value. Every other index decodes with alpha 255.
  s.trns = {0, 128, 255, 64};
  Bytes bytes = EncodePng(s);
  Decoded d;
  Decode(bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_EQ(d.bitmap.PixelFormat(), pf24RGB);
  EXPECT_EQ(d.params.BitsPerSample, 4);
  EXPECT_EQ(d.params.SamplesPerPixel, 1);
  EXPECT_EQ(d.params.ColorMapCount(), 12);
  ASSERT_TRUE(d.bitmap.HasAlphaChannel());
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      int index = (x + 3 * y) % 12;
      const png_color& c = s.palette[index];
      // TRGB lists blue first, so png_color's red goes last.
      EXPECT_EQ(test::GetPixel24(d.bitmap, x, y), (TRGB{c.blue, c.green, c.red}));
      int alpha = index < 4 ? s.trns[index] : 255;
      EXPECT_EQ(d.bitmap.AlphaChannelIfAny()->ScanLine(y)[x], alpha);
    }
}

TEST(PngReader, ResolutionFromPhysChunk) {
  struct Case {
    png_uint_32 ppmX, ppmY;
    int unit;
    int dpiX, dpiY;
  } cases[] = {
      {0, 0, PNG_RESOLUTION_METER, 300, 300},          // no chunk
      {3780, 3780, PNG_RESOLUTION_METER, 96, 96},      // 96.012
      {2835, 11811, PNG_RESOLUTION_METER, 72, 300},    // 72.009, 299.9994
      {5000, 5000, PNG_RESOLUTION_UNKNOWN, 300, 300},  // aspect ratio only
  };
  for (const Case& c : cases) {
    PngSpec s;
    s.ppmX = c.ppmX;
    s.ppmY = c.ppmY;
    s.ppmUnit = c.unit;
    Decoded d;
    Decode(EncodePng(s), d, true);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.params.DpiX, c.dpiX) << c.ppmX;
    EXPECT_EQ(d.params.DpiY, c.dpiY) << c.ppmY;
  }
}

TEST(PngReader, NativePixelFormats) {
  {
    PngSpec s;
    s.bitDepth = 16;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    Decoded d;
    d.params.NativePixelFormat = true;
    Decode(EncodePng(s), d);
    ASSERT_TRUE(d.status);
    ASSERT_EQ(d.bitmap.PixelFormat(), pf16g);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        EXPECT_EQ(LoadU16LE(d.bitmap.ScanLine(y) + 2 * x), x + 3 * y);
  }
  {
    PngSpec s;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = Palette(20);
    s.trns = {10, 20};
    Decoded d;
    d.params.NativePixelFormat = true;
    Decode(EncodePng(s), d);
    ASSERT_TRUE(d.status);
    ASSERT_EQ(d.bitmap.PixelFormat(), pf8p);
    // The 20-entry palette is padded out to 256.
    EXPECT_EQ(d.bitmap.IndexedColorCount, 256);
    EXPECT_EQ(d.bitmap.PaletteLength(), 256);
    // Entry 19 has red 247, green 122 and blue 589, which wraps to 77 in a byte. TRGB lists them
    // blue first.
    EXPECT_EQ(d.bitmap.Palette()[19],
              (TRGB{static_cast<std::uint8_t>(19 * 31), static_cast<std::uint8_t>(255 - 19 * 7),
                    static_cast<std::uint8_t>(19 * 13)}));
    ASSERT_TRUE(d.bitmap.HasAlphaChannel());
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        int index = (x + 3 * y) % 20;
        EXPECT_EQ(d.bitmap.ScanLine(y)[x], index);
        // Indices 0 and 1 carry the file's alpha values, and all other indices are opaque.
        EXPECT_EQ(d.bitmap.AlphaChannelIfAny()->ScanLine(y)[x], index < 2 ? s.trns[index] : 255);
      }
  }
  {
    // Storage that holds no 16-bit grey gets the high bytes as 8-bit grey.
    PngSpec s;
    s.bitDepth = 16;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    Decoded d;
    d.params.NativePixelFormat = true;
    d.bitmap.SetViewStorage(true);
    Decode(EncodePng(s), d);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.bitmap.PixelFormat(), pf8g);
  }
}

TEST(PngReader, ParamsOnlyDecodesNoPixels) {
  Decoded d;
  // basn3p08 has a 256-entry palette. With no pHYs chunk, the resolution stays at the default 300.
  Decode(LoadFile(test::CorpusFile("pngsuite/basn3p08.png")), d, true);
  ASSERT_TRUE(d.status);
  EXPECT_TRUE(d.bitmap.IsEmpty());
  EXPECT_EQ(d.params.Width, 32);
  EXPECT_EQ(d.params.Height, 32);
  EXPECT_EQ(d.params.BitsPerSample, 8);
  EXPECT_EQ(d.params.ColorMapCount(), 256);
  EXPECT_EQ(d.params.DpiX, 300);
}

// An uncompressed, unfiltered file cut in its image data keeps the rows before
// the cut and leaves zero bytes after it.
TEST(PngReader, TruncatedFileFailsWithRowsBeforeTheCut) {
  PngSpec s;
  s.width = 200;
  s.height = 100;
  // Level 0 writes stored deflate blocks, so the file bytes follow the row data in step.
  s.compression = 0;  // image data in several IDAT chunks, cut between rows
  Bytes full = EncodePng(s);
  Decoded whole;
  Decode(full, whole);
  ASSERT_TRUE(whole.status);
  // Half the file keeps rows 0, 10 and 20, but not the last row.
  Bytes cut(full.begin(), full.begin() + full.size() / 2);
  Decoded d;
  Decode(cut, d);
  ASSERT_FALSE(d.status);
  EXPECT_EQ(d.status.error().code, ErrorCode::Truncated);
  // After the failure the bitmap still has its full height, and the missing rows are zero.
  ASSERT_EQ(d.bitmap.Height(), 100);
  for (int y : {0, 10, 20})
    EXPECT_EQ(std::memcmp(d.bitmap.ScanLine(y), whole.bitmap.ScanLine(y), 3 * 200), 0) << y;
  const std::uint8_t* last = d.bitmap.ScanLine(99);
  EXPECT_TRUE(std::all_of(last, last + d.bitmap.RowLen(), [](std::uint8_t b) { return b == 0; }));
}

TEST(PngReader, ProgressReachesHundredAndAbortStops) {
  Bytes bytes = LoadFile(test::CorpusFile("pngsuite/basi2c08.png"));
  {
    ByteReader in(bytes);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    int last = -1;
    int calls = 0;
    progress.Callback = [&](int percent) {
      // The reported percentage must never decrease.
      EXPECT_GE(percent, last);
      last = percent;
      ++calls;
    };
    ASSERT_TRUE(ReadPngStream(in, bitmap, params, progress, ReadOptions{}));
    // One report per row of every pass; the running percentage is summed in
    // floating point and may end a hair below 100.
    EXPECT_EQ(calls, 32 * 7);
    EXPECT_GE(last, 99);
  }
  {
    ByteReader in(bytes);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    progress.Callback = [&](int percent) {
      // Setting the abort flag once 10% is reached must make the reader stop and return Cancelled.
      if (percent >= 10) *progress.AbortFlag = 1;
    };
    Status status = ReadPngStream(in, bitmap, params, progress, ReadOptions{});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
  }
}

// Sizes beyond the reader's pixel limit fail before any raster is allocated;
// the header alone still reads.
TEST(PngReader, HugeDimensionsFailCleanly) {
  PngSpec s;
  Bytes bytes = EncodePng(s);
  // IHDR data starts at 16: width, height (big-endian); then fix its CRC.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    // Writes v big-endian, as PNG stores IHDR fields.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put32(16, 900000);
  put32(20, 900000);
  // The CRC covers the chunk type at 12 and the 13 data bytes, 17 bytes in all. It is stored right
  // after the data, at 16 + 13 = 29.
  put32(29, static_cast<std::uint32_t>(crc32(0, &bytes[12], 17)));
  Decoded head;
  // A header-only read succeeds at this size, because the limit applies only when pixels are read.
  Decode(bytes, head, true);
  ASSERT_TRUE(head.status) << head.status.error().message;
  EXPECT_EQ(head.params.Width, 900000);
  Decoded d;
  Decode(bytes, d);
  ASSERT_FALSE(d.status);
  EXPECT_EQ(d.status.error().code, ErrorCode::LimitExceeded);
  // The bitmap must stay empty, so no raster was allocated.
  EXPECT_TRUE(d.bitmap.IsEmpty());
}

// Inputs that once hung or crashed the reader; each must fail cleanly.
TEST(PngReader, KeptCrashersFailCleanly) {
  for (const auto& entry :
       std::filesystem::directory_iterator(test::TestDataFile("png/crashers"))) {
    Decoded d;
    // Any failure status passes. Only a success counts as an error here.
    Decode(LoadFile(entry.path().string()), d);
    EXPECT_FALSE(d.status) << entry.path();
  }
}

// The registry hands the file to this reader for a full and a header read.
TEST(PngReader, ReadsThroughTheIoObject) {
  TImgBitmap bitmap;
  TImgIO io(&bitmap);
  // The registry chooses the reader and records the file type in Params.
  Status status = io.LoadImageFile(test::CorpusFile("pngsuite/basi6a08.png"));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(io.Params.FileType, ftPNG);
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_EQ(bitmap.Height(), 32);
  TImgIO header;
  ASSERT_TRUE(header.LoadFileParams(test::CorpusFile("pngsuite/basi6a08.png")));
  EXPECT_EQ(header.Params.FileType, ftPNG);
  EXPECT_EQ(header.Params.Width, 32);
}

// Every prefix and many single-byte changes of small files decode or fail,
// never crash or hang.
TEST(PngReader, CorruptionSweep) {
  for (const char* file : {"basn3p04.png", "basi6a08.png", "basn0g01.png", "tbbn2c16.png"}) {
    Bytes bytes = LoadFile(test::CorpusFile(std::string("pngsuite/") + file));
    // A PNG cut anywhere before its end misses chunks it needs: every prefix fails.
    EXPECT_GT(test::CorruptionSweep(&ReadPngStream, bytes, test::kEveryByte, bytes.size()), 0) << file;
  }
}

}  // namespace
}  // namespace rasterra
