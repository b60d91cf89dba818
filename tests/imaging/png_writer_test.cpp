/*
 * Checks the PNG writer by encoding fixture bitmaps into memory with WritePngStream, reading the
 * bytes back through libpng, and comparing header fields, ancillary chunks and pixels with what
 * the parameters ask for. Encode runs the writer, DecodeInto drives libpng's read path from a
 * memory cursor with a longjmp error handler, and PixelsAre compares the decoded RGBA with an
 * expected 24-bit bitmap. Parameterised suites cover colour type and depth choices, pHYs
 * resolution, row filters, compression levels and agreement with pngcheck and ImageMagick. The
 * last tests make the write fail, abort it through progress, or trigger a library error.
 */
#include "imaging/writers/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/magick_decode.h"
#include "support/png_inspect.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::GetPixel24;
using test::SetPixel24;

// ---- Reference decoding through libpng ----------------------------------------------

struct Decoded {
  // False when libpng raised an error during decoding; error then holds the message that ReadError
  // stored.
  bool ok = false;
  std::string error;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = -1;
  int interlace = -1;
  int paletteSize = 0;
  std::vector<png_color> palette;
  std::vector<png_byte> transparency;
  bool hasPhys = false;
  png_uint_32 xPpm = 0, yPpm = 0;
  int physUnit = -1;
  bool hasBackground = false;
  // Only meaningful when hasBackground is set; for palette files its index field names the palette
  // entry.
  png_color_16 background{};
  std::vector<std::pair<std::string, std::string>> texts;
  Bytes rgba;  // 8-bit red, green, blue, alpha, rows top to bottom

  // Byte offset (y * width + x) * 4 into rgba; for example x = 2, y = 1 in a 17-pixel-wide image
  // gives (17 + 2) * 4 = 76.
  const png_byte* At(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Memory cursor that libpng pulls from through ReadData; bytes is borrowed, and pos counts bytes
// already handed out.
struct Source {
  const Bytes* bytes;
  std::size_t pos;
};

void ReadData(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  // Reading past the end calls png_error, which reaches ReadError and longjmps back to
  // DecodeInto's setjmp, so a truncated file makes the decode fail instead of reading beyond the
  // vector.
  if (src->pos + n > src->bytes->size()) png_error(png, "read past the end");
  std::memcpy(out, src->bytes->data() + src->pos, n);
  src->pos += n;
}

// Stores libpng's message in the string registered as the error pointer (Decoded::error), then
// longjmps; a libpng error handler must not return to the library.
void ReadError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// Reads the header fields, then the pixels expanded to 8-bit RGBA.
bool DecodeInto(const Bytes& bytes, Decoded& d, std::vector<png_bytep>& rows) {
  // Order matters: the error handler and setjmp must be in place before any read, header and chunk
  // getters are only valid after png_read_info, and transforms must be set before
  // png_read_update_info.
  Source src{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, ReadError, nullptr);
  png_infop info = png_create_info_struct(png);
  // Non-zero only when ReadError jumps back here; the structs are freed and the caller sees false
  // with d.error filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, ReadData);
  png_read_info(png, info);
  png_get_IHDR(png, info, &d.width, &d.height, &d.bitDepth, &d.colorType, &d.interlace, nullptr, nullptr);
  png_colorp palette = nullptr;
  // The palette is copied because libpng's storage is released with the read struct.
  if (png_get_PLTE(png, info, &palette, &d.paletteSize)) d.palette.assign(palette, palette + d.paletteSize);
  png_bytep trans = nullptr;
  int transCount = 0;
  // Only an alpha array is kept; without one, transparency stays empty.
  if (png_get_tRNS(png, info, &trans, &transCount, nullptr) && trans) d.transparency.assign(trans, trans + transCount);
  d.hasPhys = png_get_pHYs(png, info, &d.xPpm, &d.yPpm, &d.physUnit);
  png_color_16p bg = nullptr;
  if (png_get_bKGD(png, info, &bg)) {
    d.hasBackground = true;
    d.background = *bg;
  }
  png_textp texts = nullptr;
  int textCount = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < textCount; ++i) d.texts.emplace_back(texts[i].key, texts[i].text);
  // Transforms make every file 8-bit RGBA: expand turns palette and low-bit grey into 8-bit
  // samples and tRNS into alpha, strip_16 keeps the high byte of 16-bit samples, and add_alpha
  // appends 255 where the file has no alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image rebuild Adam7 files into whole rows, so interlaced and plain files fill
  // rgba alike.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d.rgba.resize(static_cast<std::size_t>(d.width) * d.height * 4);
  rows.resize(d.height);
  for (png_uint_32 y = 0; y < d.height; ++y) rows[y] = d.rgba.data() + static_cast<std::size_t>(y) * d.width * 4;
  png_read_image(png, rows.data());
  // Reads the chunks after the image data up to IEND; a file that stops before IEND fails here
  // through ReadData.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The row pointers live in this caller rather than in the frame that calls setjmp, since
// DecodeInto changes them after setjmp and locals changed that way are not reliable after a
// longjmp.
void Decode(const Bytes& bytes, Decoded& d) {
  std::vector<png_bytep> rows;
  d.ok = DecodeInto(bytes, d, rows);
}

// Uses non-fatal expectations so a failed write still returns whatever bytes were produced, and
// the decode that follows reports its own error.
Bytes Encode(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WritePngStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << status.error().message;
  EXPECT_FALSE(progress.Aborted());
  return out.Bytes();
}

// The decoded pixels equal the expected colours (and alpha 255 unless given).
::testing::AssertionResult PixelsAre(const Decoded& d, const TImgBitmap& expected, const TImgBitmap* alpha = nullptr) {
  // Alpha 255 is expected unless an alpha plane is given; colour is compared only where alpha is
  // non-zero, so fully transparent pixels may hold any colour.
  if (static_cast<int>(d.width) != expected.Width() || static_cast<int>(d.height) != expected.Height())
    return ::testing::AssertionFailure() << "size " << d.width << "x" << d.height;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      const TRGB c = GetPixel24(expected, x, y);
      const png_byte* p = d.At(x, y);
      // The alpha plane holds one byte per pixel, indexed by x within ScanLine(y).
      const int a = alpha ? alpha->ScanLine(y)[x] : 255;
      if (p[3] != a || (a != 0 && (p[0] != c.r || p[1] != c.g || p[2] != c.b)))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << int{p[0]} << "," << int{p[1]}
                                             << "," << int{p[2]} << "," << int{p[3]} << " expected " << int{c.r}
                                             << "," << int{c.g} << "," << int{c.b} << "," << a;
    }
  return ::testing::AssertionSuccess();
}

// TRGB brace lists put blue first: TRGB{1, 2, 3} has red 3, as the palette test checks, so {200,
// 0, 0} here is blue.
const std::vector<TRGB> kColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};

// Colour index is (x / 3 + y) % 5, e.g. x = 7, y = 1 gives (2 + 1) % 5 = 3; only five colours
// occur, so the image fits any palette of 4 bits or more.
void MakeStripes(TImgBitmap& bitmap, int width = 17, int height = 5) {
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel24(bitmap, x, y, kColours[(x / 3 + y) % 5]);
}

void MakeGreyRamp(TImgBitmap& bitmap) {
  bitmap.AllocateFilled(17, 5, pf24RGB, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 17; ++x) {
      // For example x = 16, y = 4 gives (240 + 200) % 256 = 184.
      const auto v = static_cast<std::uint8_t>((x * 15 + y * 50) % 256);
      SetPixel24(bitmap, x, y, TRGB{v, v, v});
    }
}

// ---- Colour types and depths -------------------------------------------------------

enum class Fixture { Gradient, Stripes, GreyRamp, Bilevel, TwoColours, Indexed };

// bitsPerSample and samplesPerPixel are the requested parameters; colorType, bitDepth and
// paletteSize are what the file header must hold.
struct LayoutCase {
  const char* name;
  Fixture fixture;
  int bitsPerSample;
  int samplesPerPixel;
  int colorType;
  int bitDepth;
  int paletteSize;
  int bitsAfter;  // BitsPerSample in the record after writing
};

void MakeFixture(TImgBitmap& bitmap, Fixture f) {
  switch (f) {
    case Fixture::Gradient: test::MakeGradient(bitmap, 17, 5); break;
    case Fixture::Stripes: MakeStripes(bitmap); break;
    case Fixture::GreyRamp: MakeGreyRamp(bitmap); break;
    case Fixture::Bilevel:
      // Seventeen one-bit pixels fill 3 bytes per row; the XOR pattern makes each byte differ by
      // row and position.
      bitmap.AllocateFilled(17, 5, pf1g, 0);
      for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 3; ++i) bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(0x5A ^ (y * 37 + i));
      break;
    case Fixture::TwoColours: test::MakeChecker(bitmap, 17, 5, 2, TRGB{40, 200, 250}, TRGB{200, 30, 10}); break;
    case Fixture::Indexed: test::MakeIndexed(bitmap, 17, 5, kColours); break;
  }
}

// What the file should show: pf1g as black and white, grey at low depths
// quantised, everything else the image's own colours.
void ExpectedColours(const TImgBitmap& source, const LayoutCase& c, TImgBitmap& expected) {
  // At depth 1 the checker's colour whose red is 10 becomes black and the other white; the source
  // is not converted first, and the early return skips the grey step below.
  expected.Assign(source);
  if (c.fixture == Fixture::TwoColours && c.bitDepth == 1) {
    // Darker colour becomes black.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 17; ++x)
        SetPixel24(expected, x, y, GetPixel24(source, x, y).r == 10 ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
    return;
  }
  expected.ConvertToPixelFormat(pf24RGB);
  // Depths 1, 8 and 16 compare the original values: pf1g converts to pure black and white, and
  // strip_16 leaves the high byte of a 16-bit sample.
  if (c.colorType == PNG_COLOR_TYPE_GRAY && c.bitDepth > 1 && c.bitDepth < 8) {
    const int levels = (1 << c.bitDepth) - 1;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 17; ++x) {
        // Keeps the top bits and scales back to 0..255; for depth 4, 184 >> 4 = 11 and 11 * 255 /
        // 15 = 187, the value libpng's expansion gives.
        const int v = (GetPixel24(expected, x, y).r >> (8 - c.bitDepth)) * 255 / levels;
        SetPixel24(expected, x, y, TRGB{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
      }
  }
}

class PngWriterLayout : public ::testing::TestWithParam<LayoutCase> {};

// Also checks that the writer leaves the caller's pixel format alone and writes the depth it
// really used back into params.BitsPerSample.
TEST_P(PngWriterLayout, LibpngDecodesExactPixels) {
  const LayoutCase& c = GetParam();
  TImgBitmap bitmap;
  MakeFixture(bitmap, c.fixture);
  TImgIOParams params;
  params.BitsPerSample = c.bitsPerSample;
  params.SamplesPerPixel = c.samplesPerPixel;
  const TImgPixelFormat formatBefore = bitmap.PixelFormat();
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(bitmap.PixelFormat(), formatBefore);
  EXPECT_EQ(d.colorType, c.colorType);
  EXPECT_EQ(d.bitDepth, c.bitDepth);
  EXPECT_EQ(d.paletteSize, c.paletteSize);
  EXPECT_EQ(params.BitsPerSample, c.bitsAfter);
  TImgBitmap expected;
  ExpectedColours(bitmap, c, expected);
  EXPECT_TRUE(PixelsAre(d, expected));
}

// ThreeBitsBecomeEight asks for a depth PNG lacks and expects 8 both in the file and in params;
// palette cases write full 2^depth palettes, e.g. 256 entries for five colours.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngWriterLayout,
    ::testing::Values(LayoutCase{"Rgb", Fixture::Gradient, 8, 3, PNG_COLOR_TYPE_RGB, 8, 0, 8},
                      LayoutCase{"BilevelAsRgb", Fixture::Bilevel, 8, 3, PNG_COLOR_TYPE_RGB, 8, 0, 8},
                      LayoutCase{"IndexedAsRgb", Fixture::Indexed, 8, 3, PNG_COLOR_TYPE_RGB, 8, 0, 8},
                      LayoutCase{"Palette8", Fixture::Stripes, 8, 1, PNG_COLOR_TYPE_PALETTE, 8, 256, 8},
                      LayoutCase{"Palette4", Fixture::Stripes, 4, 1, PNG_COLOR_TYPE_PALETTE, 4, 16, 4},
                      LayoutCase{"Palette2", Fixture::TwoColours, 2, 1, PNG_COLOR_TYPE_PALETTE, 2, 4, 2},
                      LayoutCase{"ThreeBitsBecomeEight", Fixture::Stripes, 3, 1, PNG_COLOR_TYPE_PALETTE, 8, 256, 8},
                      LayoutCase{"OwnPaletteIndices", Fixture::Indexed, 8, 1, PNG_COLOR_TYPE_PALETTE, 8, 256, 8},
                      LayoutCase{"Grey8", Fixture::GreyRamp, 8, 1, PNG_COLOR_TYPE_GRAY, 8, 0, 8},
                      LayoutCase{"Grey16", Fixture::GreyRamp, 16, 1, PNG_COLOR_TYPE_GRAY, 16, 0, 16},
                      LayoutCase{"Grey4", Fixture::GreyRamp, 4, 1, PNG_COLOR_TYPE_GRAY, 4, 0, 4},
                      LayoutCase{"Bilevel", Fixture::Bilevel, 1, 1, PNG_COLOR_TYPE_GRAY, 1, 0, 1},
                      LayoutCase{"TwoColoursToBits", Fixture::TwoColours, 1, 1, PNG_COLOR_TYPE_GRAY, 1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Creating the alpha plane without changing it must still give plain RGB; only after two pixels
// drop below 255 does the file become RGBA.
TEST(PngWriter, OpaqueAlphaIsPlainRgbAndTranslucentIsRgba) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 9, 4);
  bitmap.AlphaChannel();
  TImgIOParams params;
  Decoded opaque;
  Decode(Encode(bitmap, params), opaque);
  ASSERT_TRUE(opaque.ok) << opaque.error;
  EXPECT_EQ(opaque.colorType, PNG_COLOR_TYPE_RGB);

  bitmap.AlphaChannel().ScanLine(2)[5] = 0;
  bitmap.AlphaChannel().ScanLine(3)[1] = 128;
  Decoded translucent;
  Decode(Encode(bitmap, params), translucent);
  ASSERT_TRUE(translucent.ok) << translucent.error;
  EXPECT_EQ(translucent.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_TRUE(PixelsAre(translucent, bitmap, bitmap.AlphaChannelIfAny()));
}

// Four bits are asked for, but entry 0 is reserved as the transparent entry on top of the 16
// colour entries, making 17, which needs depth 8; entry 0 holds PNG_Background (red 3, blue 1) and
// is also the bKGD index.
TEST(PngWriter, PaletteWithAlphaReservesTransparentEntryZero) {
  TImgBitmap bitmap;
  MakeStripes(bitmap);
  TImgBitmap& alpha = bitmap.AlphaChannel();
  alpha.ScanLine(1)[4] = 0;
  alpha.ScanLine(3)[9] = 200;  // anything below 255 becomes transparent
  TImgIOParams params;
  params.BitsPerSample = 4;
  params.SamplesPerPixel = 1;
  params.PNG_Background = TRGB{1, 2, 3};
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(d.bitDepth, 8);
  EXPECT_EQ(d.paletteSize, 17);
  EXPECT_EQ(d.transparency, Bytes{0});
  EXPECT_EQ(d.palette[0].red, 3);
  EXPECT_EQ(d.palette[0].blue, 1);
  ASSERT_TRUE(d.hasBackground);
  EXPECT_EQ(d.background.index, 0);
  TImgBitmap expectedAlpha;
  expectedAlpha.Assign(alpha);
  expectedAlpha.ScanLine(3)[9] = 0;
  // The 200 pixel is expected fully transparent, since any alpha below 255 maps to the reserved
  // entry.
  EXPECT_TRUE(PixelsAre(d, bitmap, &expectedAlpha));
}

// ---- Chunks --------------------------------------------------------------------

struct PhysCase {
  // Expected pixels per metre is dpi / 0.0254 rounded: 96 gives 3779.53 to 3780, 300 gives
  // 11811.02 to 11811, 72 gives 2834.65 to 2835.
  int dpi;
  png_uint_32 pixelsPerMetre;
};

class PngWriterPhys : public ::testing::TestWithParam<PhysCase> {};

TEST_P(PngWriterPhys, StoresPixelsPerMetre) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 3);
  TImgIOParams params;
  params.DpiX = GetParam().dpi;
  // DpiY stays at 72, so yPpm is always 2835.
  params.DpiY = 72;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok && d.hasPhys) << d.error;
  EXPECT_EQ(d.physUnit, PNG_RESOLUTION_METER);
  EXPECT_EQ(d.xPpm, GetParam().pixelsPerMetre);
  EXPECT_EQ(d.yPpm, 2835u);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PngWriterPhys,
                         ::testing::Values(PhysCase{96, 3780}, PhysCase{300, 11811}, PhysCase{72, 2835}));

// Three keys meet two values; only the paired keys are written, and Extra is dropped.
TEST(PngWriter, TextChunksPairKeysWithValues) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 3);
  TImgIOParams params;
  params.PNG_TextKeys = {"Title", "Author", "Extra"};
  params.PNG_TextValues = {"A picture", "Someone"};
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.texts, (std::vector<std::pair<std::string, std::string>>{{"Title", "A picture"}, {"Author", "Someone"}}));
}

// As RGB the background holds the colour's own 8-bit samples; kColours[2] has green 200 and red 0.
TEST(PngWriter, BackgroundChunkHoldsTheColourAtTheImageDepth) {
  TImgBitmap bitmap;
  MakeStripes(bitmap);
  TImgIOParams params;
  params.PNG_Background = kColours[2];
  Decoded rgb;
  Decode(Encode(bitmap, params), rgb);
  ASSERT_TRUE(rgb.ok && rgb.hasBackground) << rgb.error;
  EXPECT_EQ(rgb.background.green, 200);
  EXPECT_EQ(rgb.background.red, 0);

  params.SamplesPerPixel = 1;
  Decoded mapped;
  Decode(Encode(bitmap, params), mapped);
  ASSERT_TRUE(mapped.ok && mapped.hasBackground) << mapped.error;
  // Stripes meets kColours in order along row 0, so with first-seen palette order kColours[2] is
  // entry 2.
  EXPECT_EQ(mapped.background.index, 2);  // the exact colour's entry
}

// 23 x 13 leaves several Adam7 passes with partial rows; the second half repeats the round trip
// for a 4-bit palette image.
TEST(PngWriter, InterlacedFileDecodesToTheSameImage) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 23, 13);
  TImgIOParams params;
  params.PNG_Interlaced = true;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.interlace, PNG_INTERLACE_ADAM7);
  EXPECT_TRUE(PixelsAre(d, bitmap));

  params.SamplesPerPixel = 1;
  params.BitsPerSample = 4;
  MakeStripes(bitmap, 23, 13);
  Decoded mapped;
  Decode(Encode(bitmap, params), mapped);
  ASSERT_TRUE(mapped.ok) << mapped.error;
  EXPECT_TRUE(PixelsAre(mapped, bitmap));
}

struct FilterCase {
  int filter;
  int onlyType;  // -1: any of the five
};

// Case 9 lies outside 0..5 and is expected to give filter none on every row.
class PngWriterFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(PngWriterFilter, RowsUseOnlyTheAllowedFilter) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 40, 12);
  TImgIOParams params;
  params.PNG_Filter = GetParam().filter;
  const Bytes png = Encode(bitmap, params);
  // Rows are 40 * 3 = 120 bytes, giving one filter-type byte for each of the 12 rows.
  const Bytes filters = test::PngRowFilterTypes(png, 40 * 3, 12);
  ASSERT_EQ(filters.size(), 12u);
  // Row 0 is left unchecked, so the writer may use any type there.
  for (std::size_t r = 1; r < filters.size(); ++r) {
    if (GetParam().onlyType >= 0)
      EXPECT_EQ(filters[r], GetParam().onlyType) << "row " << r;
    else
      EXPECT_LE(filters[r], 4) << "row " << r;
  }
  Decoded d;
  Decode(png, d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(PixelsAre(d, bitmap));
}

// PNG_Filter 0 none, 1 sub, 2 paeth, 3 up, 4 average, 5 all; the file's types
// are 0 none, 1 sub, 2 up, 3 average, 4 paeth.
INSTANTIATE_TEST_SUITE_P(Masks, PngWriterFilter,
                         ::testing::Values(FilterCase{0, 0}, FilterCase{1, 1}, FilterCase{2, 4}, FilterCase{3, 2},
                                           FilterCase{4, 3}, FilterCase{5, -1}, FilterCase{9, 0}));

// At level 0, stored blocks carry every byte of the 64 * 64 * 3 = 12288 pixels plus filter bytes
// and headers, so the file is larger; at level 9 the regular checker must shrink below half of
// that.
TEST(PngWriter, CompressionLevelReachesZlib) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 64, 64, 4, TRGB{1, 2, 3}, TRGB{200, 100, 50});
  TImgIOParams stored, best;
  stored.PNG_Compression = 0;
  best.PNG_Compression = 9;
  const Bytes a = Encode(bitmap, stored);
  const Bytes b = Encode(bitmap, best);
  EXPECT_GT(a.size(), 64u * 64 * 3);  // stored blocks hold every byte
  EXPECT_LT(b.size(), a.size() / 2);
}

// Every level decodes to the same pixels, and on a photo its stream is no
// larger than zlib's at that level over the very same filtered rows.
class PngWriterLevel : public ::testing::TestWithParam<int> {};

// PngFilteredRows recovers the filtered rows the writer produced, and compress2 at the same level
// sets the size bound; compressBound sizes the buffer, and zlibSize is then cut to the real
// output.
TEST_P(PngWriterLevel, DecodesExactlyAndIsNoLargerThanZlib) {
  const int level = GetParam();
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 301, 67);
  TImgIOParams params;
  params.PNG_Compression = level;
  params.PNG_Filter = 5;
  const Bytes png = Encode(bitmap, params);
  Decoded d;
  Decode(png, d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(PixelsAre(d, bitmap));
  const Bytes raw = test::PngFilteredRows(png, 301 * 3, 67);
  ASSERT_FALSE(raw.empty());
  uLongf zlibSize = compressBound(raw.size());
  Bytes zlibStream(zlibSize);
  ASSERT_EQ(compress2(zlibStream.data(), &zlibSize, raw.data(), raw.size(), level), Z_OK);
  EXPECT_LE(test::PngIdatStream(png).size(), zlibSize);
}

// Levels 0 to 9, the whole zlib range.
INSTANTIATE_TEST_SUITE_P(Levels, PngWriterLevel, ::testing::Range(0, 10));

struct ToolCase {
  const char* name;
  Fixture fixture;
  int bitsPerSample;
  int samplesPerPixel;
  int filter;
  bool interlaced;
};

class PngWriterTools : public ::testing::TestWithParam<ToolCase> {};

// pngcheck finds every chunk and its CRC sound, and ImageMagick decodes the
// pixels libpng decodes.
TEST_P(PngWriterTools, PngcheckAndImageMagickAgreeWithLibpng) {
  // Skips rather than fails when either outside tool is absent; the check for pngcheck goes
  // through the shell.
  if (!test::MagickAvailable() || std::system("command -v pngcheck >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick or pngcheck missing";
  const ToolCase& c = GetParam();
  TImgBitmap bitmap;
  MakeFixture(bitmap, c.fixture);
  // The Gradient fixture is replaced by a 37 x 23 photo-like image, so the RGB cases run on less
  // regular data.
  if (c.fixture == Fixture::Gradient) test::MakePhotoLike(bitmap, 37, 23);
  TImgIOParams params;
  params.BitsPerSample = c.bitsPerSample;
  params.SamplesPerPixel = c.samplesPerPixel;
  params.PNG_Filter = c.filter;
  params.PNG_Interlaced = c.interlaced;
  params.PNG_TextKeys = {"Comment"};
  params.PNG_TextValues = {"written by a test"};
  const Bytes png = Encode(bitmap, params);
  test::TempDir dir;
  const std::string path = dir.File("out.png");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);
  // pngcheck must exit with 0 on the written file; -q keeps it quiet.
  EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null").c_str()), 0);
  Decoded d;
  Decode(png, d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.interlace, c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
  const auto magick = test::MagickDecodeRgb(path);
  ASSERT_TRUE(magick);
  ASSERT_EQ(magick->width, static_cast<int>(d.width));
  ASSERT_EQ(magick->height, static_cast<int>(d.height));
  // Only the first three bytes of each pixel are compared, so alpha plays no part.
  for (int y = 0; y < magick->height; ++y)
    for (int x = 0; x < magick->width; ++x)
      ASSERT_EQ(0, std::memcmp(magick->At(x, y), d.At(x, y), 3)) << "pixel (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngWriterTools,
    ::testing::Values(ToolCase{"RgbNone", Fixture::Gradient, 8, 3, 0, false},
                      ToolCase{"RgbSub", Fixture::Gradient, 8, 3, 1, false},
                      ToolCase{"RgbPaeth", Fixture::Gradient, 8, 3, 2, false},
                      ToolCase{"RgbUp", Fixture::Gradient, 8, 3, 3, false},
                      ToolCase{"RgbAverage", Fixture::Gradient, 8, 3, 4, false},
                      ToolCase{"RgbAdaptive", Fixture::Gradient, 8, 3, 5, false},
                      ToolCase{"RgbAdaptiveInterlaced", Fixture::Gradient, 8, 3, 5, true},
                      ToolCase{"Palette4AdaptiveInterlaced", Fixture::Stripes, 4, 1, 5, true},
                      ToolCase{"Grey4PaethInterlaced", Fixture::GreyRamp, 4, 1, 2, true},
                      ToolCase{"BilevelAverageInterlaced", Fixture::Bilevel, 1, 1, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failures ------------------------------------------------------------------

TEST(PngWriter, FailedWriteReportsErrorAndSetsAbortFlag) {
  // Stored compression keeps the stream above 300 * 200 * 3 = 180000 bytes, so capacities 0, 100
  // and 70000 all fail, the last after a full 64 KiB piece has gone through.
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 300, 200);  // more than one 64 KiB piece
  for (std::size_t capacity : {0, 100, 70000}) {
    TImgIOParams params;
    params.PNG_Compression = 0;
    FailingByteWriter out(capacity);
    TImgProgress progress;
    Status status = WritePngStream(out, bitmap, params, progress);
    EXPECT_FALSE(status) << capacity;
    EXPECT_TRUE(progress.Aborted()) << capacity;
  }
}

// The callback aborts once progress reaches 50; last staying 50 shows that no further progress is
// reported after the abort.
TEST(PngWriter, AbortLeavesFileWithoutEnd) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 64, 64);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  int last = -1;
  progress.Callback = [&](int percent) {
    last = percent;
    if (percent >= 50) progress.Abort();
  };
  Status status = WritePngStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_EQ(last, 50);
  const Bytes& b = out.Bytes();
  ASSERT_GT(b.size(), 8u);
  EXPECT_EQ(std::memcmp(b.data(), "\x89PNG", 4), 0);
  // The 4 bytes at end - 8 are where the IEND type sits in a finished file; here they must not
  // hold it, and libpng must then fail to read the file.
  EXPECT_EQ(std::string(b.end() - 8, b.end() - 4) == "IEND", false);
  Decoded d;
  Decode(b, d);
  EXPECT_FALSE(d.ok);
}

TEST(PngWriter, LibraryErrorIsReportedWithItsMessage) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 3, 3);
  TImgIOParams params;
  // libpng rejects an empty keyword, which must come back as a failed status with the writer's
  // prefix and an aborted progress.
  params.PNG_TextKeys = {""};  // a keyword must hold 1 to 79 characters
  params.PNG_TextValues = {"x"};
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WritePngStream(out, bitmap, params, progress);
  ASSERT_FALSE(status);
  // rfind from position 0 tests that the message starts with the prefix.
  EXPECT_EQ(status.error().message.rfind("PNG: Error on creating PNG: ", 0), 0u) << status.error().message;
  EXPECT_TRUE(progress.Aborted());
}

}  // namespace
}  // namespace rasterra
