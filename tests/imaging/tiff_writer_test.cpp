/*
 * Tests the TIFF stream writer by encoding bitmaps into memory and checking the bytes in two ways:
 * libtiff decodes them from a temporary file, and a small parser reads the first directory by hand
 * to check tag types, counts, inline values and offsets. LibTiffFile handles opening, tag reads
 * and scanline decoding, and sends libtiff errors into one shared string that failing assertions
 * print. WriteTiff runs the writer with a fresh progress object and hands back whatever bytes were
 * produced. Parameterised suites cover bilevel, RGB, JPEG and palette output across the codings.
 * Single tests pin exact bytes, strip layout, PackBits runs, and the abort and write-failure
 * paths.
 */
#include "imaging/writers/tiff_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imaging/writers/tiff_packbits.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::TempDir;

// Holds libtiff error text. Each LibTiffFile constructor clears it, so it holds everything
// reported since the most recently constructed file, whichever open file reported it.
std::string g_tiffError;

// Has the shape of a libtiff error handler and ignores the module name. Text longer than the
// 512-byte buffer is truncated by vsnprintf. Each message ends with a newline, so several errors
// stay apart in one failure message.
void CaptureTiffError(const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  g_tiffError += text;
  g_tiffError += "\n";
}

// Opens our bytes with libtiff from a temporary file.
class LibTiffFile {
 public:
  // Handlers are installed and the error text is cleared before the open, so any open failure is
  // captured. The bytes go to a file in this instance's temporary directory. If libtiff cannot
  // open the file, m_tiff stays null, which is why every test checks get() before reading tags.
  explicit LibTiffFile(const std::vector<std::uint8_t>& bytes) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(CaptureTiffError);
    g_tiffError.clear();
    const std::string path = m_dir.File("image.tif");
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before TIFFOpen reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    m_tiff = TIFFOpen(path.c_str(), "r");
  }
  // The file is closed only if it was opened. Member destructors run after this body, so the
  // temporary directory outlives the open handle.
  ~LibTiffFile() {
    if (m_tiff) TIFFClose(m_tiff);
  }
  TIFF* get() const { return m_tiff; }

  // Returns -1 when libtiff has no value for the tag, so an absent tag can be told apart from a
  // stored zero (the Predictor check relies on this). It only suits tags that libtiff hands back
  // as one uint16.
  int Field16(ttag_t tag) const {
    std::uint16_t v = 0;
    return TIFFGetField(m_tiff, tag, &v) ? v : -1;
  }
  // Same convention as Field16 for tags that libtiff returns as one uint32, widened to long so
  // that -1 cannot clash with a real value.
  long Field32(ttag_t tag) const {
    std::uint32_t v = 0;
    return TIFFGetField(m_tiff, tag, &v) ? static_cast<long>(v) : -1;
  }
  // Every scanline, decoded by libtiff.
  ::testing::AssertionResult ReadRows(std::vector<std::vector<std::uint8_t>>& rows) const {
    // The height comes from ImageLength. If that tag were missing, height stays 0 and the call
    // succeeds with no rows. Rows are read top to bottom and sample 0 is passed, as for contiguous
    // samples. A failure names the row and appends the captured libtiff errors.
    std::uint32_t height = 0;
    TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height);
    // assign replaces any earlier contents, so tests can reuse one vector across files. Each row
    // is TIFFScanlineSize bytes, so packed 1-bit and 4-bit rows include their padding bits in the
    // last byte.
    rows.assign(height, std::vector<std::uint8_t>(static_cast<std::size_t>(TIFFScanlineSize(m_tiff))));
    for (std::uint32_t y = 0; y < height; ++y)
      if (TIFFReadScanline(m_tiff, rows[y].data(), y, 0) < 0)
        return ::testing::AssertionFailure() << "row " << y << ": " << g_tiffError;
    return ::testing::AssertionSuccess();
  }

 private:
  // Declared before m_tiff, so the directory exists before the constructor body asks it for a file
  // path.
  TempDir m_dir;
  TIFF* m_tiff = nullptr;
};

// One directory entry as stored in our file.
struct RawEntry {
  // TIFF field type code, count and the raw 4-byte value field of one 12-byte entry.
  int type = 0;
  std::uint32_t count = 0;
  // In this little-endian layout a single SHORT sits in the low 16 bits of this value, so tests
  // can compare a short tag's value directly when its upper bytes are zero.
  std::uint32_t value = 0;  // inline value or offset
};

// Little-endian read. The top byte is cast before the shift by 24 so the shift is not done in
// signed int; for example, bytes 08 00 00 00 give 8.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t p) {
  return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | static_cast<std::uint32_t>(b[p + 3]) << 24;
}
// Little-endian 16-bit read. As with U32, nothing checks p against the vector size.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t p) {
  return static_cast<std::uint16_t>(b[p] | b[p + 1] << 8);
}

// Reads only the first directory: its offset from header byte 4, a 16-bit entry count, then
// 12-byte entries of tag, type, count and value. The header's byte-order and magic bytes are not
// examined. Along the way it expects an even directory offset, strictly ascending tags (so a
// duplicate tag also fails) and a zero next-directory offset, meaning a single image.
std::map<int, RawEntry> ParseDirectory(const std::vector<std::uint8_t>& bytes) {
  std::map<int, RawEntry> entries;
  const std::uint32_t ifd = U32(bytes, 4);
  EXPECT_EQ(ifd % 2, 0u);
  const int n = U16(bytes, ifd);
  int previous = -1;
  for (int i = 0; i < n; ++i) {
    // Entry i starts after the 2-byte count. For a directory at offset 8, entry 0 is at 10 and
    // entry 1 is at 22.
    const std::size_t p = ifd + 2 + 12 * static_cast<std::size_t>(i);
    const int tag = U16(bytes, p);
    EXPECT_GT(tag, previous) << "entries sorted by tag";
    previous = tag;
    entries[tag] = RawEntry{U16(bytes, p + 2), U32(bytes, p + 4), U32(bytes, p + 8)};
  }
  // The four bytes after the last entry hold the next directory's offset; zero says no further
  // page follows.
  EXPECT_EQ(U32(bytes, ifd + 2 + 12 * static_cast<std::size_t>(n)), 0u);
  return entries;
}

// A fresh progress object means nothing aborts the write. A failed status is only a non-fatal
// expectation, so the partial bytes are still returned and the caller's later open or parse then
// fails too.
std::vector<std::uint8_t> WriteTiff(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteTiffStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << (status ? "" : status.error().message);
  return out.Bytes();
}

// A bilevel page with the runs fax coding must get right: widths that are not
// multiples of 8, all-white and all-black rows, runs of exactly 64 and of
// 2560 and more, and rows that differ from the one above by every 2-D mode.
void MakeFaxPage(TImgBitmap& bitmap, int width, int height) {
  // Every byte starts at 0xFF, so every bit is set, including the padding bits past the width. In
  // this bitmap a set bit means white, as the set lambda shows.
  bitmap.AllocateFilled(width, height, pf1g, 0xFF);
  // Pixels are packed MSB first. For example, x = 10 lands in byte 1 at mask 0x80 >> 2 = 0x20.
  auto set = [&](int x, int y, bool white) {
    std::uint8_t& byte = bitmap.ScanLine(y)[x >> 3];
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    byte = white ? (byte | bit) : (byte & ~bit);
  };
  // A fixed seed makes the noise rows repeat from run to run. The state carries over between rows,
  // so each noise row differs from the last.
  unsigned state = 12345;
  for (int y = 0; y < height; ++y) {
    // The nine patterns cycle by row, so in a 40-row page each pattern appears four or five times.
    const int pattern = y % 9;
    for (int x = 0; x < width; ++x) {
      bool white = true;
      switch (pattern) {
        case 0: white = true; break;                                     // all white
        case 1: white = false; break;                                    // all black
        case 2: white = x < 64 || x >= 128; break;                       // run of 64
        // Black from x = 5 to 2604, 2600 pixels long, which is past the 2560 limit of a single fax
        // makeup code. Every width used below is at least 2650, so the run is whole.
        case 3: white = !(x >= 5 && x < 5 + 2600); break;                // black run above 2560
        case 4: white = ((x / 7) & 1) != 0; break;                       // short runs
        case 5: white = ((x + 1) / 7 & 1) != 0; break;                   // shifted by one: vertical
        case 6: white = ((x + 3) / 7 & 1) != 0; break;                   // shifted by three
        case 7: white = (x % 200) < 150; break;                          // long and short: horizontal, pass
        default:
          // A linear congruential step. Bits 16 and 17 choose the pixel, which is black only when
          // both are zero, so about one pixel in four is black.
          state = state * 1103515245u + 12345u;
          white = ((state >> 16) & 3) != 0;
      }
      set(x, y, white);
    }
  }
}

// compression is the writer's numeric code set in TIFF_Compression, and expectedTag is the libtiff
// compression value it must produce. The instantiation pairs 0 with none, 1 with CCITT RLE, 2 and
// 3 with Fax3, 4 with Fax4, 5 with LZW, 8 with PackBits and 9 with Deflate.
struct BilevelCase {
  const char* name;
  int compression;
  int fillOrder;
  int width;
  int expectedTag;
};

class TiffBilevelRoundTrip : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(TiffBilevelRoundTrip, LibtiffDecodesEveryBit) {
  const BilevelCase& c = GetParam();
  TImgBitmap page;
  MakeFaxPage(page, c.width, 40);
  TImgIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.TIFF_Compression = c.compression;
  params.TIFF_FillOrder = c.fillOrder;
  params.TIFF_StripCount = 3;  // strips of 13 rows and a last one of 1
  LibTiffFile tif(WriteTiff(page, params));
  // This stops the test before any tag read can be made on a null handle; the captured libtiff
  // error text explains the failure.
  ASSERT_TRUE(tif.get()) << g_tiffError;
  EXPECT_EQ(tif.Field16(TIFFTAG_COMPRESSION), c.expectedTag);
  // Writer codes 1 to 4 are the fax codings, which must come out as MinIsWhite. Every other coding
  // stores 1-bit data as MinIsBlack, so the decoded bit is inverted below only for fax.
  const bool fax = c.compression >= 1 && c.compression <= 4;
  EXPECT_EQ(tif.Field16(TIFFTAG_PHOTOMETRIC), fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(tif.Field16(TIFFTAG_BITSPERSAMPLE), 1);
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(tif.ReadRows(rows));
  // A hard stop, because the loop below indexes 40 rows.
  ASSERT_EQ(rows.size(), 40u);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < c.width; ++x) {
      // Bits are read MSB first even for FillOrder 2, so this relies on libtiff reversing the
      // stored bit order while decoding.
      bool bit = (rows[y][x >> 3] >> (7 - (x & 7))) & 1;
      if (fax) bit = !bit;  // white is zero
      ASSERT_EQ(bit, test::GetBit(page, x, y)) << "pixel " << x << "," << y;
    }
}

// Widths 2701, 2703 and 2650 are not multiples of 8. Width 5300 also gives white runs longer than
// 2560 after the long black run. The name lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffBilevelRoundTrip,
    ::testing::Values(BilevelCase{"none", 0, 1, 2701, COMPRESSION_NONE},
                      BilevelCase{"modified_huffman", 1, 1, 2701, COMPRESSION_CCITTRLE},
                      BilevelCase{"group3_1d", 2, 1, 2701, COMPRESSION_CCITTFAX3},
                      BilevelCase{"group3_2d", 3, 1, 2701, COMPRESSION_CCITTFAX3},
                      BilevelCase{"group4", 4, 1, 2701, COMPRESSION_CCITTFAX4},
                      BilevelCase{"group4_wide", 4, 1, 5300, COMPRESSION_CCITTFAX4},
                      BilevelCase{"group4_fill_order_2", 4, 2, 2701, COMPRESSION_CCITTFAX4},
                      BilevelCase{"group3_2d_fill_order_2", 3, 2, 2703, COMPRESSION_CCITTFAX3},
                      BilevelCase{"modified_huffman_fill_order_2", 1, 2, 2650, COMPRESSION_CCITTRLE},
                      BilevelCase{"lzw", 5, 1, 2701, COMPRESSION_LZW},
                      BilevelCase{"packbits", 8, 1, 2701, COMPRESSION_PACKBITS},
                      BilevelCase{"deflate", 9, 1, 2701, COMPRESSION_DEFLATE}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-pixel white row in Group 4. The expected tags are Photometric 0 (MinIsWhite), FillOrder 1,
// T4 and T6 options 0 with T6 stored as LONG, and CleanFaxData 0. The reference line above the
// first row counts as white, so the whole row codes as one V0.
TEST(TiffWriter, Group4OfAWhiteRowIsVerticalZeroThenEofb) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(8, 1, pf1g, 0xFF);
  TImgIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.TIFF_Compression = 4;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, params);
  // Reading with operator[] adds an all-zero RawEntry for a tag that is absent, so the checks for
  // zero below hold whether the tag is stored as zero or missing. Only dir.count tells the two
  // apart.
  std::map<int, RawEntry> dir = ParseDirectory(bytes);
  EXPECT_EQ(dir[TIFFTAG_PHOTOMETRIC].value, 0u);
  EXPECT_EQ(dir[TIFFTAG_FILLORDER].value, 1u);
  EXPECT_EQ(dir[TIFFTAG_T4OPTIONS].value, 0u);
  EXPECT_EQ(dir[TIFFTAG_T6OPTIONS].value, 0u);
  EXPECT_EQ(dir[TIFFTAG_T6OPTIONS].type, TIFF_LONG);
  EXPECT_EQ(dir[TIFFTAG_CLEANFAXDATA].value, 0u);
  // An assertion, so the 4-byte slice below is known to be the whole strip.
  ASSERT_EQ(dir[TIFFTAG_STRIPBYTECOUNTS].value, 4u);
  const std::size_t strip = dir[TIFFTAG_STRIPOFFSETS].value;
  // V0 (1), EOL, EOL, zero bits to the byte boundary.
  const std::vector<std::uint8_t> expected = {0x80, 0x08, 0x00, 0x80};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + strip, bytes.begin() + strip + 4), expected);
}

// predictor says whether the output must carry Predictor 2; otherwise the tag must be absent.
struct ColourCase {
  const char* name;
  int compression;
  int expectedTag;
  bool predictor;
};

class TiffRgbRoundTrip : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TiffRgbRoundTrip, LibtiffDecodesTheSameColours) {
  const ColourCase& c = GetParam();
  TImgBitmap bitmap;
  // The width of 301 is odd, so rows do not fill whole multiples of four bytes.
  test::MakePhotoLike(bitmap, 301, 67);
  TImgIOParams params;
  params.TIFF_Compression = c.compression;
  params.TIFF_StripCount = 4;
  // Fax codings on a colour image give plain RGB even when fewer samples were asked for.
  if (c.compression == 2) params.SamplesPerPixel = 1;
  LibTiffFile tif(WriteTiff(bitmap, params));
  ASSERT_TRUE(tif.get()) << g_tiffError;
  EXPECT_EQ(tif.Field16(TIFFTAG_COMPRESSION), c.expectedTag);
  EXPECT_EQ(tif.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
  EXPECT_EQ(tif.Field16(TIFFTAG_SAMPLESPERPIXEL), 3);
  // Field16 returns -1 for an absent tag, so every case except LZW requires Predictor to be
  // missing.
  EXPECT_EQ(tif.Field16(TIFFTAG_PREDICTOR), c.predictor ? 2 : -1);
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(tif.ReadRows(rows));
  for (int y = 0; y < 67; ++y)
    for (int x = 0; x < 301; ++x) {
      const TRGB s = test::GetPixel24(bitmap, x, y);
      const std::uint8_t* p = &rows[y][3 * x];
      // The file stores R, G, B in that order. TRGB takes blue first, so the bytes are passed
      // reversed (the ColorMap test shows the same member order).
      ASSERT_EQ((TRGB{p[2], p[1], p[0]}), s) << x << "," << y;
    }
}

// The last two cases ask for a fax coding on colour input. Both must give uncompressed
// three-sample RGB, even when one sample per pixel was requested.
INSTANTIATE_TEST_SUITE_P(Cases, TiffRgbRoundTrip,
                         ::testing::Values(ColourCase{"none", 0, COMPRESSION_NONE, false},
                                           ColourCase{"lzw", 5, COMPRESSION_LZW, true},
                                           ColourCase{"packbits", 8, COMPRESSION_PACKBITS, false},
                                           ColourCase{"deflate", 9, COMPRESSION_DEFLATE, false},
                                           ColourCase{"fax_on_colour", 4, COMPRESSION_NONE, false},
                                           ColourCase{"fax_on_palette_request", 2, COMPRESSION_NONE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// colourSpace is passed through TIFF_JPEGColorSpace. The instantiation pairs 2 with YCbCr, 0 with
// RGB and 1 with grey, while compression 6 selects old-style JPEG.
struct JpegCase {
  const char* name;
  int compression;
  int colourSpace;
  int expectedTag;
  int expectedPhotometric;
};

class TiffJpegRoundTrip : public ::testing::TestWithParam<JpegCase> {};

// JPEG strips decode through libtiff's RGBA reader close to the source.
TEST_P(TiffJpegRoundTrip, LibtiffDecodesCloseToTheSource) {
  const JpegCase& c = GetParam();
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 64, 48);
  TImgIOParams params;
  params.TIFF_Compression = c.compression;
  params.TIFF_JPEGColorSpace = c.colourSpace;
  params.TIFF_JPEGQuality = 95;
  LibTiffFile tif(WriteTiff(bitmap, params));
  ASSERT_TRUE(tif.get()) << g_tiffError;
  EXPECT_EQ(tif.Field16(TIFFTAG_COMPRESSION), c.expectedTag);
  EXPECT_EQ(tif.Field16(TIFFTAG_PHOTOMETRIC), c.expectedPhotometric);
  // TIFFReadRGBAImageOriented with ORIENTATION_TOPLEFT fills rows top-down, so pixel (x, y) sits
  // at index y * 64 + x. The TIFFGetR, TIFFGetG and TIFFGetB macros unpack each value.
  std::vector<std::uint32_t> rgba(64 * 48);
  ASSERT_TRUE(TIFFReadRGBAImageOriented(tif.get(), 64, 48, rgba.data(), ORIENTATION_TOPLEFT, 0))
      << g_tiffError;
  double error = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const TRGB s = test::GetPixel24(bitmap, x, y);
      const std::uint32_t p = rgba[y * 64 + x];
      // Grey output decodes with equal channels, so only red is compared, against the luma of the
      // source pixel.
      if (c.colourSpace == 1) {
        // libjpeg turns RGB input into grey with the JFIF luma weights.
        const double grey = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
        error += std::abs(TIFFGetR(p) - grey);
      } else {
        error += std::abs(static_cast<int>(TIFFGetR(p)) - s.r) +
                 std::abs(static_cast<int>(TIFFGetG(p)) - s.g) +
                 std::abs(static_cast<int>(TIFFGetB(p)) - s.b);
      }
    }
  // The bound is on the mean absolute error per pixel. For colour that error is the sum over three
  // channels and for grey it is one channel, so the colour bound is tighter per channel at quality
  // 95.
  EXPECT_LT(error / (64 * 48), 8.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffJpegRoundTrip,
    ::testing::Values(JpegCase{"jpeg_ycbcr", 7, 2, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR},
                      JpegCase{"jpeg_rgb", 7, 0, COMPRESSION_JPEG, PHOTOMETRIC_RGB},
                      JpegCase{"jpeg_grey", 7, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK},
                      JpegCase{"old_jpeg", 6, 2, COMPRESSION_OJPEG, PHOTOMETRIC_YCBCR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffWriter, LzwLongStreamWithTableResets) {
  // Noise fills the 4094-code table many times within one strip.
  TImgBitmap bitmap;
  // The image is 509 RGB pixels by 301 rows: 1527 bytes per row and 459,627 bytes in one strip.
  bitmap.AllocateFilled(509, 301, pf24RGB, 0);
  unsigned state = 99;
  for (int y = 0; y < 301; ++y)
    for (int x = 0; x < 509 * 3; ++x) {
      state = state * 1103515245u + 12345u;
      // Rows with y % 3 == 0 take only values 0 to 4, so they build long repeated strings. The
      // other rows use the full byte range and add codes quickly.
      bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>((state >> 16) % ((y % 3) ? 256 : 5));
    }
  TImgIOParams params;
  params.TIFF_Compression = 5;
  // Each TIFF strip is its own LZW stream, so a single strip keeps the whole image in one code
  // stream.
  params.TIFF_StripCount = 1;
  LibTiffFile tif(WriteTiff(bitmap, params));
  ASSERT_TRUE(tif.get()) << g_tiffError;
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(tif.ReadRows(rows));
  for (int y = 0; y < 301; ++y)
    for (int x = 0; x < 509; ++x) {
      const std::uint8_t* p = &rows[y][3 * x];
      ASSERT_EQ((TRGB{p[2], p[1], p[0]}), test::GetPixel24(bitmap, x, y)) << x << "," << y;
    }
}

// With default parameters a 1000 by 1000 gradient comes out as RGB with no compression. Rows per
// strip is 200, giving five strips of 200 * 1000 * 3 = 600,000 bytes each. Resolution is 300/1
// with unit 2 (inches), and SubfileType is 0.
TEST(TiffWriter, DefaultLayoutOfAThousandSquareImage) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 1000, 1000);
  TImgIOParams params;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, params);
  std::map<int, RawEntry> dir = ParseDirectory(bytes);
  EXPECT_EQ(dir[TIFFTAG_ROWSPERSTRIP].value, 200u);
  ASSERT_EQ(dir[TIFFTAG_STRIPOFFSETS].count, 5u);
  EXPECT_EQ(dir[TIFFTAG_STRIPBYTECOUNTS].count, 5u);
  EXPECT_EQ(dir[TIFFTAG_STRIPOFFSETS].type, TIFF_LONG);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(U32(bytes, dir[TIFFTAG_STRIPBYTECOUNTS].value + 4 * i), 600000u);
  EXPECT_EQ(dir[TIFFTAG_PHOTOMETRIC].value, 2u);
  EXPECT_EQ(dir[TIFFTAG_SAMPLESPERPIXEL].value, 3u);
  // Three SHORT values take 6 bytes, more than the 4-byte field, so BitsPerSample is stored by
  // offset and falls under the even-offset loop below.
  EXPECT_EQ(dir[TIFFTAG_BITSPERSAMPLE].count, 3u);
  EXPECT_EQ(dir[TIFFTAG_COMPRESSION].value, 1u);
  ASSERT_EQ(dir[TIFFTAG_XRESOLUTION].type, TIFF_RATIONAL);
  const std::uint32_t xres = dir[TIFFTAG_XRESOLUTION].value;
  EXPECT_EQ(xres % 2, 0u);
  EXPECT_EQ(U32(bytes, xres), 300u);
  EXPECT_EQ(U32(bytes, xres + 4), 1u);
  EXPECT_EQ(dir[TIFFTAG_RESOLUTIONUNIT].value, 2u);
  EXPECT_EQ(dir[TIFFTAG_SUBFILETYPE].value, 0u);
  // Absent unless asked for.
  for (int tag : {TIFFTAG_PREDICTOR, TIFFTAG_EXTRASAMPLES, TIFFTAG_COLORMAP, TIFFTAG_PAGENUMBER,
                  TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_XPOSITION, TIFFTAG_FILLORDER,
                  TIFFTAG_T4OPTIONS, TIFFTAG_PLANARCONFIG})
    EXPECT_EQ(dir.count(tag), 0u) << "tag " << tag;
  // Every external value and strip starts at an even offset.
  for (auto& [tag, e] : dir)
    if (e.type == TIFF_RATIONAL || e.count > 1) {
      EXPECT_EQ(e.value % 2, 0u) << "tag " << tag;
    }
}

// With LZW, RGB output gets Predictor 2 (horizontal differencing). Once the bitmap has an alpha
// plane, the same request yields four samples and no Predictor tag.
TEST(TiffWriter, LzwWritesPredictorAndAlphaTurnsItOff) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 40, 30);
  TImgIOParams params;
  params.TIFF_Compression = 5;
  std::map<int, RawEntry> dir = ParseDirectory(WriteTiff(bitmap, params));
  EXPECT_EQ(dir[TIFFTAG_PREDICTOR].value, 2u);

  // One alpha byte per pixel, set to x * 6, so values run from 0 to 234.
  TImgBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) alpha.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 6);
  // A fresh parameter object is used because the writer writes chosen values back into its
  // parameters (see the TIFF_Photometric check below). Reusing params could carry the first result
  // into this write.
  TImgIOParams alphaParams;
  alphaParams.TIFF_Compression = 5;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, alphaParams);
  dir = ParseDirectory(bytes);
  EXPECT_EQ(dir.count(TIFFTAG_PREDICTOR), 0u);
  EXPECT_EQ(dir[TIFFTAG_SAMPLESPERPIXEL].value, 4u);
  // Unassociated alpha: the colour bytes are not premultiplied.
  EXPECT_EQ(dir[TIFFTAG_EXTRASAMPLES].value, 2u);
  LibTiffFile tif(bytes);
  ASSERT_TRUE(tif.get());
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(tif.ReadRows(rows));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t* p = &rows[y][4 * x];
      ASSERT_EQ((TRGB{p[2], p[1], p[0]}), test::GetPixel24(bitmap, x, y));
      ASSERT_EQ(p[3], alpha.ScanLine(y)[x]);
    }
  // libtiff returns the count and a pointer to its own array of ExtraSamples values; the array is
  // not freed here.
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
}

// A grey RGB bitmap written with one sample per pixel comes out as 8-bit MinIsBlack. Values wrap
// as uint8; for example, x = 36 and y = 4 give 256, which becomes 0.
TEST(TiffWriter, GreyImageAtEightBitsIsBlackIsZero) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(37, 5, pf24RGB, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      const std::uint8_t v = static_cast<std::uint8_t>(x * 7 + y);
      test::SetPixel24(bitmap, x, y, TRGB{v, v, v});
    }
  TImgIOParams params;
  params.SamplesPerPixel = 1;
  LibTiffFile tif(WriteTiff(bitmap, params));
  ASSERT_TRUE(tif.get());
  // The writer records the photometric it chose back into the caller's parameters.
  EXPECT_EQ(params.TIFF_Photometric, 1);
  EXPECT_EQ(tif.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(tif.Field16(TIFFTAG_SAMPLESPERPIXEL), 1);
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(tif.ReadRows(rows));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(rows[y][x], static_cast<std::uint8_t>(x * 7 + y));

  // At 4 bits the level is trunc(grey * 16 / 256), two pixels per byte.
  TImgIOParams four;
  four.BitsPerSample = 4;
  four.SamplesPerPixel = 1;
  LibTiffFile tif4(WriteTiff(bitmap, four));
  ASSERT_TRUE(tif4.get());
  EXPECT_EQ(tif4.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(tif4.Field16(TIFFTAG_BITSPERSAMPLE), 4);
  ASSERT_TRUE(tif4.ReadRows(rows));
  for (int x = 0; x < 37; ++x) {
    // The first pixel of each byte is in the high nibble. For example, x = 5 in row 2 has grey 37,
    // level 2, stored in the low nibble of byte 2.
    const int level = (rows[2][x / 2] >> (x % 2 ? 0 : 4)) & 15;
    // The cast wraps before the shift. For example, x = 36 gives 254, then level 15.
    ASSERT_EQ(level, static_cast<std::uint8_t>(x * 7 + 2) >> 4) << x;
  }
}

struct PaletteCase {
  const char* name;
  int bps;
  int compression;
  int expectedTag;
};

class TiffPaletteRoundTrip : public ::testing::TestWithParam<PaletteCase> {};

// The index k takes at most 1 << bps values (256, 16 or 4). Green is 200 - k, so distinct k give
// distinct colours, and the image fits a palette of that size.
TEST_P(TiffPaletteRoundTrip, ColourMapAndIndicesGiveTheColours) {
  const PaletteCase& c = GetParam();
  const int colours = 1 << c.bps;
  TImgBitmap bitmap;
  bitmap.AllocateFilled(29, 13, pf24RGB, 0);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 29; ++x) {
      const int k = (x * 3 + y * 5) % colours;
      test::SetPixel24(bitmap, x, y,
                       TRGB{static_cast<std::uint8_t>(k * 13), static_cast<std::uint8_t>(200 - k),
                            static_cast<std::uint8_t>(k * 31)});
    }
  TImgIOParams params;
  params.BitsPerSample = c.bps;
  params.SamplesPerPixel = 1;
  params.TIFF_Compression = c.compression;
  LibTiffFile tif(WriteTiff(bitmap, params));
  ASSERT_TRUE(tif.get()) << g_tiffError;
  EXPECT_EQ(tif.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_PALETTE);
  EXPECT_EQ(tif.Field16(TIFFTAG_COMPRESSION), c.expectedTag);
  EXPECT_EQ(tif.Field16(TIFFTAG_BITSPERSAMPLE), c.bps);
  std::vector<std::uint32_t> rgba(29 * 13);
  // The RGBA reader expands indices through the ColorMap. An exact match is required, so the map
  // has to scale 8-bit colours as the next test pins down.
  ASSERT_TRUE(TIFFReadRGBAImageOriented(tif.get(), 29, 13, rgba.data(), ORIENTATION_TOPLEFT, 0));
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 29; ++x) {
      const std::uint32_t p = rgba[y * 29 + x];
      const TRGB s = test::GetPixel24(bitmap, x, y);
      ASSERT_EQ((TRGB{static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                      static_cast<std::uint8_t>(TIFFGetR(p))}),
                s)
          << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffPaletteRoundTrip,
                         ::testing::Values(PaletteCase{"bits8_none", 8, 0, COMPRESSION_NONE},
                                           PaletteCase{"bits8_lzw", 8, 5, COMPRESSION_LZW},
                                           PaletteCase{"bits8_packbits", 8, 8, COMPRESSION_PACKBITS},
                                           PaletteCase{"bits4", 4, 0, COMPRESSION_NONE},
                                           PaletteCase{"bits2_lzw", 2, 5, COMPRESSION_LZW}),
                         [](const auto& info) { return std::string(info.param.name); });

// At the default 8 bits the ColorMap holds 3 * 256 SHORTs, laid out as all reds, then all greens,
// then all blues, each block 512 bytes. Values are 8-bit levels times 257, mapping 255 to 65535.
// The expected values put the colour TRGB{1, 2, 3} at entry 0 and the other colour at entry 1.
TEST(TiffWriter, ColourMapHoldsEightBitColoursTimes257) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 6, 6, 2, TRGB{1, 2, 3}, TRGB{255, 128, 0});
  TImgIOParams params;
  params.SamplesPerPixel = 1;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, params);
  std::map<int, RawEntry> dir = ParseDirectory(bytes);
  ASSERT_EQ(dir[TIFFTAG_COLORMAP].count, 3u * 256);
  const std::uint32_t map = dir[TIFFTAG_COLORMAP].value;
  EXPECT_EQ(U16(bytes, map), 3 * 257);              // red of entry 0
  EXPECT_EQ(U16(bytes, map + 2), 0);                // red of entry 1
  EXPECT_EQ(U16(bytes, map + 512 + 2), 128 * 257);  // green of entry 1
  EXPECT_EQ(U16(bytes, map + 1024 + 2), 255 * 257); // blue of entry 1
}

TEST(TiffWriter, OtherSampleFormats) {
  // CMYK ink, 48-bit RGB and 16-bit grey are written with their own samples.
  TImgBitmap cmyk;
  // Five CMYK pixels of four bytes give 20 bytes per row, which the fill loop covers.
  cmyk.AllocateFilled(5, 3, pfCMYK, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) cmyk.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 12 + y);
  TImgIOParams params;
  LibTiffFile cmykTif(WriteTiff(cmyk, params));
  ASSERT_TRUE(cmykTif.get());
  EXPECT_EQ(cmykTif.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(cmykTif.Field16(TIFFTAG_SAMPLESPERPIXEL), 4);
  std::vector<std::vector<std::uint8_t>> rows;
  ASSERT_TRUE(cmykTif.ReadRows(rows));
  // The file holds the complement of each bitmap byte. For example, byte 7 of row 2 is 86 in the
  // bitmap and is expected as 169.
  EXPECT_EQ(rows[2][7], static_cast<std::uint8_t>(~(7 * 12 + 2)));

  TImgBitmap rgb48;
  rgb48.AllocateFilled(4, 2, pfRGB48, 0);
  for (int i = 0; i < 24; ++i) rgb48.ScanLine(1)[i * 2] = static_cast<std::uint8_t>(i);
  TImgIOParams params48;
  LibTiffFile rgb48Tif(WriteTiff(rgb48, params48));
  ASSERT_TRUE(rgb48Tif.get());
  EXPECT_EQ(rgb48Tif.Field16(TIFFTAG_BITSPERSAMPLE), 16);
  ASSERT_TRUE(rgb48Tif.ReadRows(rows));
  EXPECT_EQ(rows[1][10], 5);

  TImgBitmap grey16;
  grey16.AllocateFilled(3, 2, pf16g, 0);
  grey16.ScanLine(1)[2] = 0x34;
  grey16.ScanLine(1)[3] = 0x12;
  TImgIOParams params16;
  params16.BitsPerSample = 16;
  params16.SamplesPerPixel = 1;
  LibTiffFile grey16Tif(WriteTiff(grey16, params16));
  ASSERT_TRUE(grey16Tif.get());
  EXPECT_EQ(grey16Tif.Field16(TIFFTAG_BITSPERSAMPLE), 16);
  EXPECT_EQ(grey16Tif.Field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
  ASSERT_TRUE(grey16Tif.ReadRows(rows));
  // Pixel 1 of row 1 is bytes 2 and 3, set low byte first; reading the decoded pair the same way
  // must give 0x1234.
  EXPECT_EQ(rows[1][2] | rows[1][3] << 8, 0x1234);
}

// Checks which text and position tags stay inline and which are stored by offset, and that
// YPosition is left out when only XPos is given.
TEST(TiffWriter, TextTagsPageNumberAndPosition) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(3, 1, pf1g, 0);
  TImgIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.TIFF_DocumentName = "abc";  // 4 bytes with the NUL: inline
  params.TIFF_ImageDescription = "a longer description";
  params.TIFF_PageNumber = 0;
  params.TIFF_XPos = 7;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, params);
  std::map<int, RawEntry> dir = ParseDirectory(bytes);
  EXPECT_EQ(dir[TIFFTAG_DOCUMENTNAME].count, 4u);
  // The value field holds the bytes 'a', 'b', 'c' and NUL, which read as this little-endian
  // number.
  EXPECT_EQ(dir[TIFFTAG_DOCUMENTNAME].value, 0x00636261u);
  EXPECT_EQ(dir[TIFFTAG_PAGENUMBER].count, 2u);
  // PageNumber is two SHORTs that fit the 4-byte field, and both read as zero here.
  EXPECT_EQ(dir[TIFFTAG_PAGENUMBER].value, 0u);
  EXPECT_EQ(dir.count(TIFFTAG_YPOSITION), 0u);
  LibTiffFile tif(bytes);
  ASSERT_TRUE(tif.get());
  char* text = nullptr;
  ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &text));
  EXPECT_STREQ(text, "a longer description");
  float xpos = 0;
  ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_XPOSITION, &xpos));
  // XPosition is stored as a rational, and libtiff returns it as a float.
  EXPECT_FLOAT_EQ(xpos, 7.0f);
}

// Values that do not fit their entry land in the file in the order the tags
// are produced: those before the strips, the strips, then the rest; the
// directory comes last.
TEST(TiffWriter, ExternalValuesFollowTheOrderOfTheTags) {
  TImgBitmap bitmap;
  test::MakeChecker(bitmap, 40, 10, 3, TRGB{1, 2, 3}, TRGB{200, 100, 50});
  TImgIOParams params;
  params.SamplesPerPixel = 1;  // palette output, so a ColorMap follows the strips
  params.TIFF_StripCount = 2;
  params.TIFF_ImageDescription = "a description";
  params.TIFF_DocumentName = "a document";
  params.TIFF_PageName = "a page name";
  params.TIFF_XPos = 3;
  params.TIFF_YPos = 4;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, params);
  std::map<int, RawEntry> dir = ParseDirectory(bytes);
  ASSERT_EQ(dir[TIFFTAG_STRIPOFFSETS].count, 2u);
  const std::uint32_t offsets = dir[TIFFTAG_STRIPOFFSETS].value;
  // Expected file order: description, both resolutions and document name; then strip 0 and strip
  // 1, read from the offsets array; then the offsets array itself, the byte counts, page name,
  // both positions and the ColorMap. Header bytes 4 to 7 give the directory offset, which must
  // come after them all.
  const std::vector<std::uint32_t> order = {
      dir[TIFFTAG_IMAGEDESCRIPTION].value, dir[TIFFTAG_XRESOLUTION].value,
      dir[TIFFTAG_YRESOLUTION].value,      dir[TIFFTAG_DOCUMENTNAME].value,
      U32(bytes, offsets),                 U32(bytes, offsets + 4),
      offsets,                             dir[TIFFTAG_STRIPBYTECOUNTS].value,
      dir[TIFFTAG_PAGENAME].value,         dir[TIFFTAG_XPOSITION].value,
      dir[TIFFTAG_YPOSITION].value,        dir[TIFFTAG_COLORMAP].value,
      U32(bytes, 4)};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i] % 2, 0u) << "value " << i << " at an odd offset";
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << "value " << i << " out of order";
    }
  }
  // ASCII counts include the NUL, which is stored.
  EXPECT_EQ(dir[TIFFTAG_IMAGEDESCRIPTION].count, 14u);
  EXPECT_EQ(bytes[dir[TIFFTAG_IMAGEDESCRIPTION].value + 13], 0);
  EXPECT_EQ(dir[TIFFTAG_PAGENAME].type, TIFF_ASCII);
  EXPECT_EQ(dir[TIFFTAG_YPOSITION].type, TIFF_RATIONAL);
  // YPosition 4 is stored as the rational 4/1.
  EXPECT_EQ(U32(bytes, dir[TIFFTAG_YPOSITION].value), 4u);
  EXPECT_EQ(U32(bytes, dir[TIFFTAG_YPOSITION].value + 4), 1u);
}

// Rows per strip is the height divided by the requested strip count, rounded down but never below
// 1, and the number of strips follows from it. One row asked in 5 strips gives 1 row per strip and
// a single strip. The same rule gives 13 rows for the 40-row bilevel page and 200 rows for the
// 1000-row image.
TEST(TiffWriter, StripLayoutKeepsAtLeastOneRowPerStrip) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 9, 1);
  TImgIOParams params;
  params.TIFF_StripCount = 5;
  std::map<int, RawEntry> dir = ParseDirectory(WriteTiff(bitmap, params));
  EXPECT_EQ(dir[TIFFTAG_ROWSPERSTRIP].value, 1u);
  EXPECT_EQ(dir[TIFFTAG_STRIPOFFSETS].count, 1u);

  // 11 rows asked in 4 strips: 2 rows per strip, so 6 strips cover them.
  test::MakeGradient(bitmap, 9, 11);
  TImgIOParams eleven;
  eleven.TIFF_StripCount = 4;
  std::vector<std::uint8_t> bytes = WriteTiff(bitmap, eleven);
  dir = ParseDirectory(bytes);
  EXPECT_EQ(dir[TIFFTAG_ROWSPERSTRIP].value, 2u);
  EXPECT_EQ(dir[TIFFTAG_STRIPOFFSETS].count, 6u);
  LibTiffFile tif(bytes);
  ASSERT_TRUE(tif.get());
  std::vector<std::vector<std::uint8_t>> rows;
  // The last strip holds a single row and must still decode.
  EXPECT_TRUE(tif.ReadRows(rows));
}

// PackBits headers: a byte n from 0 to 127 copies the next n + 1 bytes literally, and 257 - n for
// n from 0x81 to 0xFF repeats the next byte. So 0xFD repeats 5 four times, and 0 before 9 copies
// one byte.
TEST(TiffPackBits, EncodesRunsAndLiterals) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
  };
  const std::vector<Case> cases = {
      {{5, 5, 5, 5, 1, 2}, {0xFD, 5, 1, 1, 2}},
      {{7, 7, 7, 1}, {3, 7, 7, 7, 1}},  // a run of three stays literal
      {{9}, {0, 9}},
  };
  for (const Case& c : cases) {
    // The buffer is sized for the worst case and then trimmed to the length the encoder returns.
    std::vector<std::uint8_t> out(c.in.size() * 2 + 2);
    out.resize(PackBitsEncodeRow(c.in.data(), c.in.size(), out.data()));
    EXPECT_EQ(out, c.out);
  }
  // 130 equal bytes: a run of 128, then the two left over as a literal.
  std::vector<std::uint8_t> run(130, 4);
  std::vector<std::uint8_t> out(300);
  out.resize(PackBitsEncodeRow(run.data(), run.size(), out.data()));
  // 0x81 repeats 4 a full 128 times; the header 1 then copies the two remaining 4s literally.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x81, 4, 1, 4, 4}));
  // 300 distinct-ish bytes: literals of at most 128.
  std::vector<std::uint8_t> noise(300);
  // i * 7 modulo 256 never repeats next to itself, so no runs form. The 300 bytes split into
  // literals of 128, 128 and 44, with headers 127, 127 and 43 at offsets 0, 129 and 258, for 303
  // bytes in all.
  for (int i = 0; i < 300; ++i) noise[i] = static_cast<std::uint8_t>(i * 7);
  out.assign(400, 0);
  out.resize(PackBitsEncodeRow(noise.data(), noise.size(), out.data()));
  ASSERT_EQ(out.size(), 303u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 127);
  EXPECT_EQ(out[258], 43);
}

// Aborting from the progress callback at 40% must return Cancelled and leave the 8-byte header all
// zero, so a partial output has no valid signature. The last reported value being 40 shows that
// nothing more is reported after Abort.
TEST(TiffWriter, AbortKeepsTheZeroHeader) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 50, 50);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  std::vector<int> reported;
  progress.Callback = [&](int percent) {
    reported.push_back(percent);
    if (percent >= 40) progress.Abort();
  };
  Status status = WriteTiffStream(out, bitmap, params, progress);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
  ASSERT_GE(out.Bytes().size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 8),
            std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 40);
}

TEST(TiffWriter, WriteErrorIsReported) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 64, 64);
  TImgIOParams full;
  full.TIFF_Compression = 5;
  // The size comes from a successful LZW run with the same image and settings, so size - 1 is one
  // byte short of the full output.
  const std::size_t size = WriteTiff(bitmap, full).size();
  // Every capacity is below the full output size. Each must fail with an Io error and leave the
  // progress object marked aborted.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{4}, size / 2, size - 1}) {
    TImgIOParams params;
    params.TIFF_Compression = 5;
    FailingByteWriter out(capacity);
    TImgProgress progress;
    Status status = WriteTiffStream(out, bitmap, params, progress);
    ASSERT_FALSE(status) << capacity;
    EXPECT_EQ(status.error().code, ErrorCode::Io);
    EXPECT_TRUE(progress.Aborted());
  }
}

}  // namespace
}  // namespace rasterra
