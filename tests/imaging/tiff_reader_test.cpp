/*
 * Checks the TIFF reader by decoding files with ReadTiffStream and comparing the pixels and
 * reported parameters against one of three references: libtiff's own RGBA decode, ImageMagick's
 * decode where it is available, or values the fixture stores. Some inputs come from the libtiffpic
 * corpus. Others are written on the fly into temporary directories with libtiff's encoder, so each
 * case sets its own compression, depth, planar layout, tiling, alpha kind and orientation.
 * OracleRgba supplies the reference raster, top row first, and StartLibtiffImage, WriteWithLibtiff
 * and WriteAlphaTiff build the fixtures. Further tests cover refusal and failure paths: a cut
 * colour map, truncated strips, an oversized declared width, an abort from the progress callback,
 * an alpha extra sample with no room and a corruption sweep. Each parameterised suite names its
 * instances after a file path or a case name.
 */
#include "imaging/readers/tiff_reader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/magick_decode.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::LoadBytes;
using test::RunReader;

// libtiff's own decode of the first directory, top row first; empty when
// libtiff cannot decode the file.
std::vector<std::uint32_t> OracleRgba(const std::string& path, std::uint32_t& w, std::uint32_t& h) {
  // Null handlers keep libtiff quiet on files it rejects; the corpus test expects some of those
  // and treats them as a skip.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  std::vector<std::uint32_t> raster;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return raster;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // Widening to size_t before multiplying keeps w * h from wrapping in 32 bits for images above
  // four billion pixels.
  raster.resize(std::size_t{w} * h);
  // ORIENTATION_TOPLEFT makes libtiff undo any stored flip, so oracle row 0 lines up with bitmap
  // scanline 0. The trailing 1 stops the decode at the first error. Any failure clears the raster,
  // so callers see an empty result and never a partial one.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) raster.clear();
  TIFFClose(tif);
  return raster;
}

// Whether the first directory's first extra sample is associated alpha.
bool LibtiffAlphaIsAssociated(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  // Short-circuiting dereferences kinds only when the tag is present with at least one entry. The
  // pointer belongs to libtiff's directory, so it is read before TIFFClose.
  bool associated = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 &&
                    kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  TIFFClose(tif);
  return associated;
}

// Lists paths relative to the corpus root so that CorpusFile(param) rebuilds them. The error_code
// overload turns a missing directory into an empty list rather than an exception.
std::vector<std::string> CorpusTiffs() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(test::CorpusFile("libtiffpic"), ec))
    if (e.path().extension() == ".tif") files.push_back(std::filesystem::relative(e.path(), test::CorpusFile("")).string());
  // Directory iteration order is unspecified, so sorting keeps instance order and names the same
  // on every run.
  std::sort(files.begin(), files.end());
  return files;
}

class TiffCorpus : public ::testing::TestWithParam<std::string> {};

// Non-bilevel images match libtiff's RGBA decode; bilevel ones bit for bit.
// Intended divergences: palette maps scale 16-bit entries by >> 8 (libtiff
// rounds x * 255 / 65535, one level apart at most); 16-bit grey rounds to the
// nearest level (libtiff keeps the high byte); and colours next to alpha come
// out straight, where libtiff premultiplies them (except straight alpha next
// to grey), so they are compared premultiplied again.
TEST_P(TiffCorpus, MatchesLibtiffDecode) {
  std::string path = test::CorpusFile(GetParam());
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint32_t> oracle = OracleRgba(path, w, h);

  std::vector<std::uint8_t> bytes = LoadBytes(path);
  TImgBitmap bitmap;
  TImgIOParams params;
  Status status = RunReader(&ReadTiffStream, bytes, bitmap, params);
  // A file libtiff cannot decode has no reference, so any outcome of ours passes; the message just
  // records it.
  if (oracle.empty()) {
    SUCCEED() << "libtiff cannot decode it; ours says: " << (status ? "ok" : status.error().message);
    return;
  }
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_EQ(bitmap.Width(), static_cast<int>(w));
  ASSERT_EQ(bitmap.Height(), static_cast<int>(h));
  EXPECT_EQ(params.Width, static_cast<int>(w));
  // Photometric values above 1 (RGB, palette and beyond) get premultiplied colour from libtiff
  // whatever the alpha kind. Grey (0 or 1) is premultiplied only when the alpha is marked
  // associated.
  const bool libtiffPremultiplies = params.TIFF_Photometric > 1 || LibtiffAlphaIsAssociated(path);
  // Palette (photometric 3) and 16-bit files get one level of slack for the rounding differences
  // listed above; all other files must match exactly.
  const int tolerance = params.TIFF_Photometric == 3 || params.BitsPerSample == 16 ? 1 : 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t p = oracle[std::size_t{y} * w + x];
      // libtiff expands bilevel pixels to 0 or 255, so splitting at 128 maps each oracle pixel to
      // one bit value, which the bitmap's bit must equal.
      if (bitmap.PixelFormat() == pf1g) {
        ASSERT_EQ(test::GetBit(bitmap, x, y), TIFFGetR(p) >= 128) << "at " << x << "," << y;
        continue;
      }
      ASSERT_EQ(bitmap.PixelFormat(), pf24RGB);
      // Without an alpha channel the pixel counts as opaque, which must agree with libtiff's alpha
      // of 255.
      int alpha = bitmap.HasAlphaChannel() ? bitmap.AlphaChannelIfAny()->ScanLine(y)[x] : 255;
      ASSERT_EQ(alpha, static_cast<int>(TIFFGetA(p))) << "alpha at " << x << "," << y;
      TRGB c = test::GetPixel24(bitmap, x, y);
      if (alpha != 255 && libtiffPremultiplies) {
        // At zero alpha libtiff's premultiplied colour is all zero, so there is nothing to
        // compare.
        if (alpha == 0) continue;
        // Straight colours premultiplied again land within a level of libtiff's;
        // a stored colour above its alpha (strike.tif has some) is full colour.
        auto times = [alpha](int v) { return (v * alpha + 127) / 255; };
        // A premultiplied value cannot exceed alpha, so libtiff's output is capped there. At alpha
        // 100 a libtiff red of 240 compares as 100, which is what times(255) gives for a full
        // straight colour.
        auto stored = [alpha](std::uint32_t v) { return std::min(static_cast<int>(v), alpha); };
        // Premultiplying again adds one more rounding step, hence one level beyond the usual
        // tolerance.
        ASSERT_NEAR(times(c.r), stored(TIFFGetR(p)), tolerance + 1) << "red at " << x << "," << y << " alpha " << alpha;
        ASSERT_NEAR(times(c.g), stored(TIFFGetG(p)), tolerance + 1) << "green at " << x << "," << y;
        ASSERT_NEAR(times(c.b), stored(TIFFGetB(p)), tolerance + 1) << "blue at " << x << "," << y;
        continue;
      }
      ASSERT_NEAR(c.r, TIFFGetR(p), tolerance) << "red at " << x << "," << y;
      ASSERT_NEAR(c.g, TIFFGetG(p), tolerance) << "green at " << x << "," << y;
      ASSERT_NEAR(c.b, TIFFGetB(p), tolerance) << "blue at " << x << "," << y;
    }
  }
}

// Test names allow only letters, digits and underscores, so "libtiffpic/jello.tif" becomes
// "libtiffpic_jello_tif". The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Libtiffpic, TiffCorpus, ::testing::ValuesIn(CorpusTiffs()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// One compression scheme to write with libtiff. expectedCode is the value the reader must report
// in TIFF_Compression, in its own numbering: LZW is 5, JPEG 7 and PackBits 8.
struct CompressionCase {
  const char* name;
  std::uint16_t compression;
  // Written only for COMPRESSION_CCITTFAX3; GROUP3OPT_2DENCODING selects the two-dimensional
  // variant.
  std::uint32_t group3Options;
  // Selects a 1-bit min-is-white image when true, and 8-bit RGB otherwise.
  bool bilevel;
  int expectedCode;
};

class TiffCompression : public ::testing::TestWithParam<CompressionCase> {};

// Opens `path` for libtiff's own encoder to write a contiguous image of
// w x h; null when it cannot.
TIFF* StartLibtiffImage(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint16_t compression) {
  // Sets only the size, the contiguous layout and the compression. The caller adds the remaining
  // tags before writing any scanline and must call TIFFClose.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return nullptr;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  return tif;
}

// Writes a small image with libtiff's own encoder.
void WriteWithLibtiff(const std::string& path, const CompressionCase& c, int w, int h) {
  TIFF* tif = StartLibtiffImage(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), c.compression);
  ASSERT_NE(tif, nullptr);
  // X and Y use different values so that a swap between DpiX and DpiY shows up.
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (c.bilevel) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Group 3 options mean something only for fax 3; the other bilevel schemes leave the tag
    // unset.
    if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.group3Options);
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  // Eight rows per strip split the 10-row image into two strips, the second holding only 2 rows,
  // so both multiple strips and a short last strip get decoded.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
  // TIFFScanlineSize depends on the width, bits and samples set above, so it must come after them.
  // At a width of 37 that is 5 bytes for bilevel and 111 bytes for RGB.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = c.bilevel ? static_cast<std::uint8_t>((y * 37 + i * 101) & 0xFF)
                         : static_cast<std::uint8_t>((i / 3 * 8 + y * 16 + (i % 3) * 80) & 0xFF);
    // TIFFWriteScanline returns -1 on failure, so anything below 0 stops the test.
    ASSERT_GE(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 0);
  }
  TIFFClose(tif);
}

TEST_P(TiffCompression, MapsTagAndDecodesPixels) {
  const CompressionCase& c = GetParam();
  test::TempDir dir;
  std::string path = dir.File("x.tif");
  const int w = 37, h = 10;
  WriteWithLibtiff(path, c, w, h);
  std::vector<std::uint8_t> bytes = LoadBytes(path);

  TImgBitmap bitmap;
  TImgIOParams params;
  // This run, with the trailing true, must leave the bitmap empty (checked below), so it tests
  // that the tags map into params without any pixel decode.
  ASSERT_TRUE(RunReader(&ReadTiffStream, bytes, bitmap, params, true));
  EXPECT_EQ(params.TIFF_Compression, c.expectedCode);
  EXPECT_EQ(params.Width, w);
  EXPECT_EQ(params.Height, h);
  EXPECT_EQ(params.DpiX, 200);
  EXPECT_EQ(params.DpiY, 100);
  EXPECT_EQ(params.BitsPerSample, c.bilevel ? 1 : 8);
  EXPECT_EQ(params.SamplesPerPixel, c.bilevel ? 1 : 3);
  EXPECT_TRUE(bitmap.IsEmpty());

  // A second, full run reuses the same bitmap and params and must now produce pixels.
  Status status = RunReader(&ReadTiffStream, bytes, bitmap, params);
  ASSERT_TRUE(status) << status.error().message;
  std::uint32_t ow = 0, oh = 0;
  std::vector<std::uint32_t> oracle = OracleRgba(path, ow, oh);
  // Checks that libtiff reads back its own file at the full size before that decode is used as the
  // reference.
  ASSERT_EQ(oracle.size(), std::size_t{w} * h);
  ASSERT_EQ(bitmap.PixelFormat(), c.bilevel ? pf1g : pf24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = oracle[static_cast<std::size_t>(y) * w + x];
      if (c.bilevel) {
        ASSERT_EQ(test::GetBit(bitmap, x, y), TIFFGetR(p) >= 128) << x << "," << y;
      } else {
        TRGB got = test::GetPixel24(bitmap, x, y);
        // Exact equality holds for every scheme here, JPEG included: the reader must reproduce
        // libtiff's decoded bytes for the file.
        ASSERT_EQ(got.r, TIFFGetR(p)) << x << "," << y;
        ASSERT_EQ(got.g, TIFFGetG(p)) << x << "," << y;
        ASSERT_EQ(got.b, TIFFGetB(p)) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TiffCompression,
    ::testing::Values(CompressionCase{"None", COMPRESSION_NONE, 0, false, 0},
                      CompressionCase{"CcittRle", COMPRESSION_CCITTRLE, 0, true, 1},
                      CompressionCase{"Group3OneD", COMPRESSION_CCITTFAX3, 0, true, 2},
                      CompressionCase{"Group3TwoD", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, true, 3},
                      CompressionCase{"Group4", COMPRESSION_CCITTFAX4, 0, true, 4},
                      CompressionCase{"Lzw", COMPRESSION_LZW, 0, false, 5},
                      CompressionCase{"Jpeg", COMPRESSION_JPEG, 0, false, 7},
                      CompressionCase{"PackBits", COMPRESSION_PACKBITS, 0, false, 8},
                      CompressionCase{"AdobeDeflate", COMPRESSION_ADOBE_DEFLATE, 0, false, 9},
                      CompressionCase{"Deflate", COMPRESSION_DEFLATE, 0, false, 10},
                      CompressionCase{"BilevelNone", COMPRESSION_NONE, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// jello.tif is an 8-bit palette image compressed with PackBits, reported as code 8. It must load
// its 256-entry map and expand to 24-bit RGB rather than keep the indices.
TEST(TiffReader, PaletteFillsColorMapAndExpandsThroughIt) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("libtiffpic/jello.tif"));
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadTiffStream, bytes, bitmap, params));
  EXPECT_EQ(params.TIFF_Photometric, 3);
  EXPECT_EQ(params.ColorMapCount(), 256);
  EXPECT_EQ(params.SamplesPerPixel, 1);
  EXPECT_EQ(params.TIFF_Compression, 8);
  EXPECT_EQ(bitmap.PixelFormat(), pf24RGB);
}

// A palette file whose colour map is cut off is refused; libtiff alone would
// drop the map with a warning and read the indices as grey.
TEST(TiffReader, PaletteWithCutColourMapIsRefused) {
  test::TempDir dir;
  const std::string path = dir.File("palette.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  // Entries are scaled by 257 so that 8-bit level i fills the 16-bit range: 255 * 257 = 65535.
  std::vector<std::uint16_t> red(256), green(256), blue(256, 0);
  for (int i = 0; i < 256; ++i) {
    red[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 257);
    green[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((255 - i) * 257);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  // Index 200 gives red 51400 >> 8 = 200 and green 14135 >> 8 = 55, with no blue. TRGB lists blue
  // first, hence {0, 55, 200} for pixel 3.
  const std::uint8_t row[4] = {1, 2, 3, 200};
  for (std::uint32_t y = 0; y < 2; ++y) ASSERT_GE(TIFFWriteScanline(tif, const_cast<std::uint8_t*>(row), y, 0), 0);
  TIFFClose(tif);

  std::vector<std::uint8_t> bytes = LoadBytes(path);
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadTiffStream, bytes, bitmap, params));
  EXPECT_EQ(test::GetPixel24(bitmap, 3, 0), (TRGB{0, 55, 200}));
  // libtiff writes the map (1536 bytes) after the directory, at the end.
  bytes.resize(bytes.size() - 600);
  Status status = RunReader(&ReadTiffStream, bytes, bitmap, params);
  // Printing the photometric helps when the reader wrongly falls back to reading the indices as
  // grey.
  ASSERT_FALSE(status) << "read as photometric " << params.TIFF_Photometric;
  EXPECT_EQ(status.error().code, ErrorCode::Corrupt);
  EXPECT_NE(status.error().message.find("colour map"), std::string::npos) << status.error().message;
}

TEST(TiffReader, ExtraAlphaSampleBecomesAlphaChannel) {
  // strike.tif stores four samples per pixel, the fourth an alpha with some fully clear pixels.
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("libtiffpic/strike.tif"));
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadTiffStream, bytes, bitmap, params));
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_EQ(params.SamplesPerPixel, 4);
  const TImgBitmap& alpha = *bitmap.AlphaChannelIfAny();
  bool anyTransparent = false;
  // The outer loop stops at the first row holding a clear pixel; the inner loop still runs to the
  // end of that row.
  for (int y = 0; y < alpha.Height() && !anyTransparent; ++y)
    for (int x = 0; x < alpha.Width(); ++x) anyTransparent |= alpha.ScanLine(y)[x] == 0;
  EXPECT_TRUE(anyTransparent);
}

TEST(TiffReader, AbortStopsWithCancelled) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("libtiffpic/cramps.tif"));
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  int calls = 0;
  // The lambda captures progress by reference, so Abort acts on the same object that
  // ReadTiffStream receives.
  progress.Callback = [&](int) {
    if (++calls == 5) progress.Abort();
  };
  Status status = ReadTiffStream(in, bitmap, params, progress, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
  // Exactly 5 calls means the reader makes no further progress call once the abort is seen.
  EXPECT_EQ(calls, 5);
}

TEST(TiffReader, DamagedFilesFailCleanly) {
  TImgBitmap bitmap;
  TImgIOParams params;
  // A little-endian TIFF signature followed by junk, and then no bytes at all; both must fail
  // rather than succeed.
  EXPECT_FALSE(RunReader(&ReadTiffStream, test::ToBytes("II*\0garbage-garbage"), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadTiffStream, {}, bitmap, params));

  // A file cut in the middle of its strips fails rather than passing for whole.
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("libtiffpic/quad-lzw.tif"));
  // Halving the LZW file cuts through its strip data, so the decode meets missing bytes.
  bytes.resize(bytes.size() / 2);
  Status status = RunReader(&ReadTiffStream, bytes, bitmap, params);
  EXPECT_FALSE(status);
}

TEST(TiffReader, HugeDeclaredSizeIsRefusedBeforeAllocation) {
  test::TempDir dir;
  std::string path = dir.File("big.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  // One bilevel row wider than any accepted side.
  const std::uint32_t width = 1u << 21;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<std::uint8_t> row(width / 8, 0);
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFClose(tif);
  std::vector<std::uint8_t> bytes = LoadBytes(path);
  TImgBitmap bitmap;
  TImgIOParams params;
  Status status = RunReader(&ReadTiffStream, bytes, bitmap, params);
  ASSERT_FALSE(status);
  // The refusal must be reported as LimitExceeded and kept apart from Corrupt.
  EXPECT_EQ(status.error().code, ErrorCode::LimitExceeded);
  // A header-only run of the same bytes still succeeds and reports the width, so the limit applies
  // only once pixels are to be decoded.
  EXPECT_TRUE(RunReader(&ReadTiffStream, bytes, bitmap, params, true));
  EXPECT_EQ(params.Width, 1 << 21);
}

TEST(TiffReader, CorruptionSweepNeverCrashes) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("libtiffpic/depth/flower-rgb-contig-08.tif"));
  ASSERT_FALSE(bytes.empty());
  // The sweep must return, which shows no crash, and report a positive count for the 8-bit RGB
  // file and, with the extra argument 150, for the 2D fax file.
  EXPECT_GT(test::CorruptionSweep(&ReadTiffStream, bytes), 0);
  std::vector<std::uint8_t> fax = LoadBytes(test::CorpusFile("libtiffpic/fax2d.tif"));
  EXPECT_GT(test::CorruptionSweep(&ReadTiffStream, fax, 150), 0);
}

}  // namespace
}  // namespace rasterra

namespace rasterra {
namespace {

// Depths libtiff's RGBA interface refuses are unpacked sample by sample; the
// flower matrix stores one picture at every depth, so each must agree with
// its 8-bit twin.
TEST(TiffReader, WideSampleDepthsMatchTheirEightBitTwin) {
  // Each family is stored at 10, 12, 14, 24 and 32 bits per sample, alongside its 8-bit file.
  const std::pair<const char*, std::vector<int>> families[] = {
      {"minisblack", {10, 12, 14, 24, 32}}, {"rgb-contig", {10, 12, 14, 24, 32}}, {"rgb-planar", {10, 12, 14, 24, 32}}};
  for (const auto& [family, depths] : families) {
    TImgBitmap reference;
    TImgIOParams params;
    std::string base = std::string("libtiffpic/depth/flower-") + family + "-";
    // The 8-bit reference is decoded once per family; params is then overwritten by each depth's
    // run.
    ASSERT_TRUE(RunReader(&ReadTiffStream, LoadBytes(test::CorpusFile(base + "08.tif")), reference, params));
    for (int depth : depths) {
      std::string name = base + std::to_string(depth) + ".tif";
      TImgBitmap bitmap;
      Status status = RunReader(&ReadTiffStream, LoadBytes(test::CorpusFile(name)), bitmap, params);
      ASSERT_TRUE(status) << name << ": " << status.error().message;
      EXPECT_EQ(params.BitsPerSample, depth);
      // One level of slack allows for the rounding when wide samples are reduced to 8 bits.
      EXPECT_IMAGES_EQUAL(bitmap, reference, 1) << name;
    }
  }
  // Separate 8-bit planes in strips are unpacked plane by plane; they hold
  // the same picture as the contiguous file, which libtiff hands over whole.
  TImgBitmap planar, contiguous;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadTiffStream, LoadBytes(test::CorpusFile("libtiffpic/depth/flower-rgb-planar-08.tif")),
                        planar, params));
  ASSERT_TRUE(RunReader(&ReadTiffStream, LoadBytes(test::CorpusFile("libtiffpic/depth/flower-rgb-contig-08.tif")),
                        contiguous, params));
  // Planar and contiguous 8-bit files must agree with no slack at all.
  EXPECT_IMAGES_EQUAL(planar, contiguous, 0);
}

// An alpha extra sample needs a sample of its own after the colour samples.
// Grey with 1 sample per pixel or RGB with 3 that still declare one would
// read each pixel's alpha from the next pixel (and past the row's end), so
// such files are refused before any row is decoded.
TEST(TiffReader, ExtraSampleWithoutRoomForItIsRefused) {
  struct Case {
    const char* name;
    std::uint16_t samples;
    std::uint16_t photometric;
  } cases[] = {{"grey, 1 sample", 1, PHOTOMETRIC_MINISBLACK}, {"RGB, 3 samples", 3, PHOTOMETRIC_RGB}};
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.File("forged.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const int w = 7, h = 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    // Asserts that libtiff records the extra-sample tag, so the written file really declares alpha
    // with no sample to hold it.
    ASSERT_EQ(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha), 1) << c.name;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    // Each row holds only the declared samples: 7 bytes for grey and 21 for RGB, with no byte for
    // alpha.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * c.samples, 0x80);
    for (int y = 0; y < h; ++y) ASSERT_GE(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 0);
    TIFFClose(tif);

    TImgBitmap bitmap;
    TImgIOParams params;
    Status status = RunReader(&ReadTiffStream, LoadBytes(path), bitmap, params);
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().code, ErrorCode::Corrupt) << c.name;
    EXPECT_NE(status.error().message.find("samples per pixel cannot hold"), std::string::npos)
        << status.error().message;
    // The bitmap stays empty because the refusal comes before any row is decoded.
    EXPECT_TRUE(bitmap.IsEmpty()) << c.name;
  }
}

}  // namespace
}  // namespace rasterra

namespace rasterra {
namespace {

// Every layout of colour plus alpha comes out with the straight colours the
// file stores, as ImageMagick decodes them: grey and RGB, 8 and 16 bits,
// alpha stored straight or premultiplied, in contiguous strips, separate
// planes and tiles.
struct AlphaLayout {
  const char* name;
  // RGB when true, grey otherwise; bits is 8 or 16, and associated marks the alpha as
  // premultiplied.
  bool rgb;
  int bits;
  bool associated;
  // A PLANARCONFIG value: contiguous samples or one plane per sample. tiled selects tiles instead
  // of strips.
  std::uint16_t planar;
  bool tiled;
};

class TiffAlphaLayout : public ::testing::TestWithParam<AlphaLayout> {};

// The alphas run across the columns and the colours down the rows. The faint 0.012 is level 3 at 8
// bits and 786 at 16.
constexpr int kAlphaWidth = 6, kAlphaHeight = 2;
constexpr double kAlphas[kAlphaWidth] = {0.0, 0.012, 0.2, 0.5, 0.78, 1.0};
// Listed red, green, blue.
constexpr int kColours[kAlphaHeight][3] = {{200, 100, 50}, {10, 240, 130}};

// The straight colour of fixture pixel (x, y), grey taking the green sample.
TRGB AlphaFixtureColour(bool rgb, int y) {
  // TRGB is initialised blue first, so the red, green, blue triple is reversed. Grey fixtures
  // store the green value, so all three channels take it.
  const int* c = kColours[y];
  return rgb ? TRGB{static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[0])}
             : TRGB{static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[1])};
}

// Writes a 6 x 2 file: two colours, each at alphas from clear to opaque.
std::string WriteAlphaTiff(const test::TempDir& dir, const AlphaLayout& l) {
  const int w = kAlphaWidth, h = kAlphaHeight, colours = l.rgb ? 3 : 1, samples = colours + 1;
  // The full-scale sample value for the chosen depth.
  const double top = l.bits == 16 ? 65535.0 : 255.0;
  // Samples as stored, pixel-interleaved: colours (premultiplied or not), then alpha.
  std::vector<std::uint32_t> stored(static_cast<std::size_t>(w) * h * samples);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t* px = stored.data() + (static_cast<std::size_t>(y) * w + x) * samples;
      // Alpha is rounded to a level the file can hold before any colour is premultiplied, so
      // colour and stored alpha agree. At 8 bits 0.78 becomes 199/255 and 0.2 stays 51/255.
      const double a = std::round(kAlphas[x] * top) / top;
      for (int c = 0; c < colours; ++c) {
        const double v = (l.rgb ? kColours[y][c] : kColours[y][1]) / 255.0;
        // Premultiplied samples are v * a: red 200 at alpha 51/255 is stored as 40 at 8 bits.
        px[c] = static_cast<std::uint32_t>(std::lround((l.associated ? v * a : v) * top));
      }
      // Alpha is always the last sample of each pixel, after the colours.
      px[colours] = static_cast<std::uint32_t>(std::lround(a * top));
    }
  const std::string path = dir.File(std::string(l.name) + ".tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
  const std::uint16_t extra[] = {static_cast<std::uint16_t>(l.associated ? EXTRASAMPLE_ASSOCALPHA
                                                                         : EXTRASAMPLE_UNASSALPHA)};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  // Bytes per sample, 1 or 2. 16-bit values are copied in host order, which is the order libtiff's
  // write calls take.
  const int bytes = l.bits / 8;
  auto put = [&](std::uint8_t* dst, std::uint32_t v) {
    if (bytes == 1) *dst = static_cast<std::uint8_t>(v);
    else { std::uint16_t s16 = static_cast<std::uint16_t>(v); std::memcpy(dst, &s16, 2); }
  };
  // Separate layout stores one plane per sample, each with one sample per pixel; contiguous has a
  // single plane holding all samples.
  const int planes = l.planar == PLANARCONFIG_SEPARATE ? samples : 1;
  const int perPixel = planes == 1 ? samples : 1;
  if (l.tiled) {
    // A single 16 x 16 tile covers the whole 6 x 2 image; the zero-filled remainder is padding.
    const int tile = 16;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    for (int p = 0; p < planes; ++p) {
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(tile) * tile * perPixel * bytes, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int s = 0; s < perPixel; ++s)
            put(buffer.data() + ((static_cast<std::size_t>(y) * tile + x) * perPixel + s) * bytes,
                stored[(static_cast<std::size_t>(y) * w + x) * samples + (planes == 1 ? s : p)]);
      if (TIFFWriteTile(tif, buffer.data(), 0, 0, 0, static_cast<std::uint16_t>(p)) < 0) return {};
    }
  } else {
    // A single strip holds both rows of each plane.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    // Rows are written plane by plane, each plane top to bottom.
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < h; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * perPixel * bytes);
        for (int x = 0; x < w; ++x)
          for (int s = 0; s < perPixel; ++s)
            put(row.data() + (static_cast<std::size_t>(x) * perPixel + s) * bytes,
                stored[(static_cast<std::size_t>(y) * w + x) * samples + (planes == 1 ? s : p)]);
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p)) < 0)
          return {};
      }
  }
  TIFFClose(tif);
  return path;
}

TEST_P(TiffAlphaLayout, ColoursComeOutStraightAsImageMagickReadsThem) {
  const AlphaLayout& l = GetParam();
  test::TempDir dir;
  const std::string path = WriteAlphaTiff(dir, l);
  ASSERT_FALSE(path.empty());
  TImgBitmap bitmap;
  TImgIOParams params;
  Status status = RunReader(&ReadTiffStream, LoadBytes(path), bitmap, params);
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  ASSERT_EQ(bitmap.Width(), kAlphaWidth);
  ASSERT_EQ(bitmap.Height(), kAlphaHeight);

  // ImageMagick 6 puts the alpha of separate grey planes into the colour, so
  // those files are checked against what they store alone.
  const bool magick = test::MagickAvailable() && !(l.planar == PLANARCONFIG_SEPARATE && !l.rgb);
  std::optional<test::RgbImage> colour, alpha;
  if (magick) {
    colour = test::MagickDecodeRgb(path);
    alpha = test::MagickDecodeAlpha(path);
    ASSERT_TRUE(colour && alpha) << "ImageMagick cannot decode " << path;
  }
  for (int y = 0; y < kAlphaHeight; ++y)
    for (int x = 0; x < kAlphaWidth; ++x) {
      const int a = bitmap.AlphaChannelIfAny()->ScanLine(y)[x];
      // Alpha must match the 8-bit level of the fixture value within one: the faint column is 3.
      ASSERT_NEAR(a, std::lround(kAlphas[x] * 255), 1) << "alpha at " << x << "," << y;
      if (magick) {
        ASSERT_NEAR(a, alpha->At(x, y)[0], 1) << "ImageMagick's alpha at " << x << "," << y;
      }
      // A fully clear pixel has no colour to check.
      if (a == 0) continue;
      const TRGB c = test::GetPixel24(bitmap, x, y);
      // An 8-bit premultiplied colour keeps little of a faint pixel: half a
      // stored level is 128 / alpha levels of the straight colour.
      const int tolerance = l.associated && l.bits == 8 ? 128 / a + 1 : 1;
      const TRGB stored = AlphaFixtureColour(l.rgb, y);
      EXPECT_NEAR(c.r, stored.r, tolerance) << "red at " << x << "," << y << " alpha " << a;
      EXPECT_NEAR(c.g, stored.g, tolerance) << "green at " << x << "," << y << " alpha " << a;
      EXPECT_NEAR(c.b, stored.b, tolerance) << "blue at " << x << "," << y << " alpha " << a;
      if (!magick) continue;
      EXPECT_NEAR(c.r, colour->At(x, y)[0], tolerance) << "ImageMagick's red at " << x << "," << y;
      EXPECT_NEAR(c.g, colour->At(x, y)[1], tolerance) << "ImageMagick's green at " << x << "," << y;
      EXPECT_NEAR(c.b, colour->At(x, y)[2], tolerance) << "ImageMagick's blue at " << x << "," << y;
    }
}

// Builds 24 layouts: the 8 names below in each of three storages, with the storage suffix appended
// to the name.
std::vector<AlphaLayout> AlphaLayouts() {
  static const char* const kNames[] = {"Grey8Straight", "Grey8Premultiplied", "Grey16Straight", "Grey16Premultiplied",
                                       "Rgb8Straight",  "Rgb8Premultiplied",  "Rgb16Straight",  "Rgb16Premultiplied"};
  // AlphaLayout keeps a bare char pointer, so the names live in a static vector that outlasts the
  // call.
  static std::vector<std::string> names;
  std::vector<AlphaLayout> layouts;
  const struct {
    const char* suffix;
    std::uint16_t planar;
    bool tiled;
  } storages[] = {{"Strips", PLANARCONFIG_CONTIG, false}, {"Planes", PLANARCONFIG_SEPARATE, false},
                  {"Tiles", PLANARCONFIG_CONTIG, true}};
  // Reserving all 24 entries up front means push_back never reallocates, which could move the
  // characters of short strings and leave earlier c_str pointers dangling.
  names.reserve(3 * 8);
  for (const auto& storage : storages)
    for (int i = 0; i < 8; ++i) {
      names.push_back(std::string(kNames[i]) + storage.suffix);
      // Index bits pick the layout: i >= 4 is RGB, bit 1 selects 16 bits and bit 0 premultiplied.
      // Index 5 is RGB, 8-bit and premultiplied, matching kNames[5].
      layouts.push_back({names.back().c_str(), i >= 4, (i / 2) % 2 ? 16 : 8, i % 2 == 1, storage.planar, storage.tiled});
    }
  return layouts;
}

// Found by fuzzing: a position of 4.04e9 pixels was converted to int, which
// is undefined. Positions are any float the file holds, kept within int.
// Single strips taller than one band of libtiff's RGBA conversion are fed
// to it a scanline at a time, each strip decoded once; the pixels and the
// flips of the stored orientation are libtiff's own.
struct TallStripCase {
  const char* name;
  // One tall strip to write: the photometric, bit depth, samples per pixel, compression and stored
  // orientation.
  std::uint16_t photometric, bits, samples, compression, orientation;
};

class TiffTallStrip : public ::testing::TestWithParam<TallStripCase> {};

TEST_P(TiffTallStrip, DecodesAsLibtiffDoes) {
  const TallStripCase& c = GetParam();
  // More pixels than one band of libtiff's conversion holds, so the strip is
  // read a scanline at a time.
  constexpr std::uint32_t kWidth = 8200, kHeight = 2100;
  test::TempDir dir;
  const std::string path = dir.File("tall.tif");
  TIFF* out = StartLibtiffImage(path, kWidth, kHeight, c.compression);
  ASSERT_NE(out, nullptr);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, c.samples);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(out, TIFFTAG_ORIENTATION, c.orientation);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, kHeight);
  // In RGB colour mode libtiff's JPEG codec takes RGB scanlines and does the YCbCr conversion
  // itself.
  if (c.compression == COMPRESSION_JPEG) TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(out)));
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<std::uint8_t>((i * 3 + y * 5 + ((i / 64) ^ (y / 32)) * 40) & 0xFF);
    ASSERT_GE(TIFFWriteScanline(out, row.data(), y, 0), 0);
  }
  TIFFClose(out);

  std::uint32_t w = 0, h = 0;
  const std::vector<std::uint32_t> oracle = OracleRgba(path, w, h);
  ASSERT_EQ(oracle.size(), std::size_t{kWidth} * kHeight);
  const std::vector<std::uint8_t> bytes = LoadBytes(path);
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  ReadOptions options;
  // 2^26 = 67,108,864 pixels leaves room for this 17.2-million-pixel image.
  options.maxPixels = std::uint64_t{1} << 26;
  // Called directly rather than through RunReader so that these options reach the reader.
  const Status status = ReadTiffStream(in, bitmap, params, progress, options);
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_EQ(bitmap.Width(), static_cast<int>(kWidth));
  ASSERT_EQ(bitmap.Height(), static_cast<int>(kHeight));
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t p = oracle[std::size_t{y} * kWidth + x];
      const TRGB got = test::GetPixel24(bitmap, static_cast<int>(x), static_cast<int>(y));
      // One combined check per pixel keeps each of the 17 million pixels to a single assertion.
      ASSERT_TRUE(got.r == TIFFGetR(p) && got.g == TIFFGetG(p) && got.b == TIFFGetB(p)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strips, TiffTallStrip,
    ::testing::Values(
        TallStripCase{"Grey4", PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT},
        TallStripCase{"Grey4BottomRight", PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_LZW, ORIENTATION_BOTRIGHT},
        TallStripCase{"CmykBottomLeft", PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_BOTLEFT},
        TallStripCase{"CmykTopRight", PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_NONE, ORIENTATION_TOPRIGHT},
        TallStripCase{"JpegYCbCr", PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_JPEG, ORIENTATION_TOPLEFT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffReader, PositionsBeyondIntAreClamped) {
  // A stored fixture whose Y position lies beyond int; only the parsed positions are checked, not
  // the decode status.
  const std::string text = test::ReadFileBytes(test::TestDataFile("tiff/position-beyond-int.tif"));
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  test::Decoded d;
  test::Decode(&ReadTiffStream, bytes, d);
  // The position is capped at the largest int instead of being converted out of range.
  EXPECT_EQ(d.params.TIFF_YPos, std::numeric_limits<int>::max());
  EXPECT_EQ(d.params.TIFF_XPos, 0);
}

// AlphaLayouts runs once here; each instance is named after its layout, such as
// "Rgb16PremultipliedTiles".
INSTANTIATE_TEST_SUITE_P(Layouts, TiffAlphaLayout, ::testing::ValuesIn(AlphaLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rasterra
