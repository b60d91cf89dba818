/*
 * Tests the JPEG reader, ReadJpegStream, against libjpeg used directly. EncodeJpeg builds fixture
 * files from a JpegSpec: size, colour space, JFIF density, progressive or arithmetic coding and
 * extra markers. DecodeWithLibjpeg decodes bytes into a Reference, and MatchesReference compares
 * that with the reader's pf24RGB bitmap pixel by pixel. Other helpers build EXIF and ICC marker
 * payloads, find scan and frame headers inside encoded bytes, and collect djpeg's warnings. The
 * tests cover corpus files, stored colour spaces, resolution rules, metadata, scaling, cut and
 * damaged data, progress and abort, size limits and reading through TImgIO.
 */
#include "imaging/readers/jpeg_reader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A file that cannot be read records a test failure and returns no bytes, so the checks that
// follow fail instead of reading from nothing.
Bytes LoadFile(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes ? *bytes : Bytes{};
}

using test::Decoded;

// Runs ReadJpegStream through the shared harness, which fills out's status, bitmap and params.
// paramsOnly reads the header alone.
void Decode(const Bytes& bytes, Decoded& out, bool paramsOnly = false) {
  test::Decode(&ReadJpegStream, bytes, out, paramsOnly);
}

// libjpeg used directly, as the independent encoder and decoder of the tests.
struct TestErrorManager {
  // pub is the first member, so the pointer libjpeg keeps in cinfo->err also points at the whole
  // struct; TestErrorExit depends on that cast.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit. Control jumps back to the setjmp in EncodeJpeg or
// DecodeWithLibjpeg, which cleans up and reports the failure.
void TestErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TestErrorManager*>(cinfo->err)->jump, 1);
}

struct Marker {
  // A marker code such as JPEG_APP0 + 1, written with jpeg_write_marker.
  int code;
  Bytes data;
};

// The defaults give a 19x13 RGB image stored as YCbCr, with a JFIF header of 72 dots per inch
// (unit 1).
struct JpegSpec {
  int width = 19;
  int height = 13;
  int components = 3;
  J_COLOR_SPACE input = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool jfif = true;
  int densityUnit = 1;
  int xDensity = 72;
  int yDensity = 72;
  bool progressive = false;
  bool arithmetic = false;
  std::vector<Marker> markers;
};

// Smooth content that depends on x, y and the component.
std::uint8_t Sample(int x, int y, int c) {
  // For x = 1, y = 2, c = 1 this gives 7 + 10 + 60 = 77; the & 0xFF wraps larger sums.
  return static_cast<std::uint8_t>((x * 7 + y * 5 + c * 60) & 0xFF);
}

Bytes EncodeJpeg(const JpegSpec& s) {
  jpeg_compress_struct cinfo{};
  TestErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestErrorExit;
  // Declared before setjmp, so the error path can free whatever jpeg_mem_dest has allocated.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes row(static_cast<std::size_t>(s.width) * s.components);
  // Any libjpeg error lands here: the compressor is destroyed, the buffer freed, and an empty
  // result returned along with a test failure.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    ADD_FAILURE() << "libjpeg could not write the fixture";
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(s.width);
  cinfo.image_height = static_cast<JDIMENSION>(s.height);
  cinfo.input_components = s.components;
  cinfo.in_color_space = s.input;
  // jpeg_set_defaults reads the input colour space set just above. jpeg_set_colorspace must come
  // after it to store a space other than the default.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, s.stored);
  // Quality 90, with the tables forced into the baseline range.
  jpeg_set_quality(&cinfo, 90, TRUE);
  // Set after jpeg_set_colorspace, which also sets this flag and would otherwise decide whether
  // the JFIF header is written.
  cinfo.write_JFIF_header = s.jfif ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(s.densityUnit);
  cinfo.X_density = static_cast<UINT16>(s.xDensity);
  cinfo.Y_density = static_cast<UINT16>(s.yDensity);
  if (s.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // Markers must go out after jpeg_start_compress, which writes the start marker and any JFIF or
  // Adobe header, and before the first scanline.
  for (const Marker& m : s.markers)
    jpeg_write_marker(&cinfo, m.code, m.data.data(), static_cast<unsigned>(m.data.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    // Fills one row of interleaved components from Sample.
    for (int x = 0; x < s.width; ++x)
      for (int c = 0; c < s.components; ++c) row[x * s.components + c] = Sample(x, y, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // buffer and size hold the whole file only after finishing.
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // The buffer from jpeg_mem_dest is released with free once it has been copied.
  std::free(buffer);
  return out;
}

struct Reference {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;  // rows of width * components bytes
};

// scale shrinks the output to 1/scale. The output size is taken after jpeg_start_decompress, since
// the header alone gives only the stored size.
Reference DecodeWithLibjpeg(const Bytes& bytes, J_COLOR_SPACE out, unsigned scale = 1) {
  Reference ref;
  jpeg_decompress_struct cinfo{};
  TestErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestErrorExit;
  // On any libjpeg error the decompressor is destroyed and ok stays false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    ref.ok = false;
    return ref;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set after jpeg_read_header, which picks a default output space.
  cinfo.out_color_space = out;
  cinfo.scale_num = 1;
  cinfo.scale_denom = scale;
  jpeg_start_decompress(&cinfo);
  ref.width = static_cast<int>(cinfo.output_width);
  ref.height = static_cast<int>(cinfo.output_height);
  ref.components = cinfo.output_components;
  std::size_t stride = static_cast<std::size_t>(ref.width) * ref.components;
  ref.pixels.resize(stride * ref.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each row is written at its own offset, so the rows end up top-down and contiguous.
    JSAMPROW rows[1] = {ref.pixels.data() + stride * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  ref.ok = true;
  return ref;
}

// The reader's pf24RGB result against the reference converted to blue,
// green, red: grey is widened, CMYK (stored inverted) multiplied by K.
::testing::AssertionResult MatchesReference(const TImgBitmap& bitmap, const Reference& ref) {
  // Format and size are checked first, so the pixel loop cannot index past the reference.
  if (bitmap.PixelFormat() != pf24RGB || bitmap.Width() != ref.width ||
      bitmap.Height() != ref.height)
    return ::testing::AssertionFailure() << "format " << bitmap.PixelFormat() << " size "
                                         << bitmap.Width() << "x" << bitmap.Height();
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const std::uint8_t* p =
          &ref.pixels[(static_cast<std::size_t>(y) * ref.width + x) * ref.components];
      TRGB want;
      if (ref.components == 1) {
        // Grey is widened to equal blue, green and red.
        want = TRGB{p[0], p[0], p[0]};
      } else if (ref.components == 3) {
        want = TRGB{p[0], p[1], p[2]};  // JCS_EXT_BGR
      } else {
        // Reference bytes 0, 255, 255, 255 give blue 255 * 255 / 255 = 255, green 255 and red 0.
        want = TRGB{static_cast<std::uint8_t>(p[2] * p[3] / 255),
                    static_cast<std::uint8_t>(p[1] * p[3] / 255),
                    static_cast<std::uint8_t>(p[0] * p[3] / 255)};
      }
      TRGB got = test::GetPixel24(bitmap, x, y);
      // The first pixel that differs fails the match, with both values printed as blue, green,
      // red.
      if (!(got == want))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << "): " << int(got.b) << "," << int(got.g) << ","
               << int(got.r) << " vs libjpeg " << int(want.b) << "," << int(want.g) << ","
               << int(want.r);
    }
  return ::testing::AssertionSuccess();
}

struct CorpusCase {
  const char* file;
  J_COLOR_SPACE referenceOutput;
  // The reader's JPEG_ColorSpace code. In these tests 0 is RGB, 1 grey, 2 YCbCr, 3 CMYK and 4
  // YCCK.
  int colorSpace;
  int samplesPerPixel;
  bool progressive;
};

class JpegCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(JpegCorpus, DecodesLikeLibjpeg) {
  const CorpusCase& c = GetParam();
  Bytes bytes = LoadFile(test::CorpusFile(c.file));
  Decoded d;
  Decode(bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_EQ(d.params.JPEG_ColorSpace, c.colorSpace);
  EXPECT_EQ(d.params.SamplesPerPixel, c.samplesPerPixel);
  EXPECT_EQ(d.params.BitsPerSample, 8);
  EXPECT_EQ(d.params.JPEG_Progressive, c.progressive);
  // Without scaling, Width must equal OriginalWidth.
  EXPECT_EQ(d.params.Width, d.params.OriginalWidth);
  // The reference asks libjpeg for the output that matches the case: BGR for colour, grey, or CMYK
  // for the Adobe file.
  Reference ref = DecodeWithLibjpeg(bytes, c.referenceOutput);
  ASSERT_TRUE(ref.ok);
  EXPECT_TRUE(MatchesReference(d.bitmap, ref));
}

INSTANTIATE_TEST_SUITE_P(
    JpegReader, JpegCorpus,
    ::testing::Values(
        CorpusCase{"libjpeg-turbo-testimages/testorig.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"libjpeg-turbo-testimages/testimgint.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"libjpeg-turbo-testimages/testimgari.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/subsampling_410.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/subsampling_411.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/subsampling_422.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/subsampling_440.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/subsampling_444.jpg", JCS_EXT_BGR, 2, 3, false},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/tuba_restart_prog.jpg", JCS_EXT_BGR, 2, 3,
                   true},
        CorpusCase{"zigimg-test-suite/fixtures/jpeg/grayscale_sample0.jpg", JCS_GRAYSCALE, 1, 1,
                   false},
        CorpusCase{"pillow/hopper_gray.jpg", JCS_GRAYSCALE, 1, 1, false},
        CorpusCase{"pillow/pil_sample_cmyk.jpg", JCS_CMYK, 4, 4, false},  // Adobe YCCK
        CorpusCase{"pillow/icc_profile_big.jpg", JCS_EXT_BGR, 2, 3, true}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
      std::string name = info.param.file;
      // Names use the base file name up to its first dot, for example subsampling_410.
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.find('.'));
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(JpegReader, TwelveBitFileFailsWithTheLibraryMessage) {
  Decoded d;
  Decode(LoadFile(test::CorpusFile("libjpeg-turbo-testimages/monkey12.jpg")), d);
  ASSERT_FALSE(d.status);
  // rfind at position 0 checks that the message starts with the prefix.
  EXPECT_EQ(d.status.error().message.rfind("JPEG: ", 0), 0u);
  EXPECT_NE(d.status.error().message.find("precision 12"), std::string::npos)
      << d.status.error().message;
}

// Colour spaces as stored, built with libjpeg: what the record says and what
// the pixels become.
TEST(JpegReader, StoredColourSpaces) {
  struct Case {
    int components;
    J_COLOR_SPACE input, stored, reference;
    int colorSpace, samples;
  } cases[] = {
      // A JFIF header means YCbCr, so files stored otherwise carry only the
      // Adobe marker that libjpeg writes for them.
      {3, JCS_RGB, JCS_RGB, JCS_EXT_BGR, 0, 3},
      {3, JCS_RGB, JCS_YCbCr, JCS_EXT_BGR, 2, 3},
      {1, JCS_GRAYSCALE, JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1},
      {4, JCS_CMYK, JCS_CMYK, JCS_CMYK, 3, 4},
      {4, JCS_CMYK, JCS_YCCK, JCS_CMYK, 4, 4},
  };
  for (const Case& c : cases) {
    JpegSpec s;
    s.components = c.components;
    s.input = c.input;
    s.stored = c.stored;
    s.jfif = c.stored == JCS_YCbCr || c.stored == JCS_GRAYSCALE;
    Bytes bytes = EncodeJpeg(s);
    Decoded d;
    Decode(bytes, d);
    ASSERT_TRUE(d.status) << c.colorSpace << ": " << d.status.error().message;
    EXPECT_EQ(d.params.JPEG_ColorSpace, c.colorSpace);
    EXPECT_EQ(d.params.SamplesPerPixel, c.samples);
    // Each stored space must come out as libjpeg's own conversion to the matching output space.
    EXPECT_TRUE(MatchesReference(d.bitmap, DecodeWithLibjpeg(bytes, c.reference)))
        << "colour space " << c.colorSpace;
  }
}

TEST(JpegReader, NativePixelFormats) {
  JpegSpec grey;
  grey.components = 1;
  grey.input = grey.stored = JCS_GRAYSCALE;
  Bytes greyBytes = EncodeJpeg(grey);
  Decoded g;
  // NativePixelFormat keeps grey as pf8g and CMYK as pfCMYK instead of converting to pf24RGB.
  g.params.NativePixelFormat = true;
  Decode(greyBytes, g);
  ASSERT_TRUE(g.status);
  ASSERT_EQ(g.bitmap.PixelFormat(), pf8g);
  Reference greyRef = DecodeWithLibjpeg(greyBytes, JCS_GRAYSCALE);
  // Grey rows must equal libjpeg's grey output byte for byte, width bytes per row.
  for (int y = 0; y < grey.height; ++y)
    EXPECT_EQ(std::memcmp(g.bitmap.ScanLine(y), &greyRef.pixels[y * grey.width], grey.width), 0);

  JpegSpec cmyk;
  cmyk.components = 4;
  cmyk.input = cmyk.stored = JCS_CMYK;
  Bytes cmykBytes = EncodeJpeg(cmyk);
  Decoded c;
  c.params.NativePixelFormat = true;
  Decode(cmykBytes, c);
  ASSERT_TRUE(c.status);
  ASSERT_EQ(c.bitmap.PixelFormat(), pfCMYK);
  Reference cmykRef = DecodeWithLibjpeg(cmykBytes, JCS_CMYK);
  // CMYK rows take four bytes per pixel and must equal libjpeg's CMYK output as it is,
  // unconverted.
  for (int y = 0; y < cmyk.height; ++y)
    EXPECT_EQ(
        std::memcmp(c.bitmap.ScanLine(y), &cmykRef.pixels[y * cmyk.width * 4], cmyk.width * 4), 0);
}

// A little EXIF block: "Exif\0\0", a TIFF header and IFD0 with the given
// entries; rationals are stored after the directory.
struct ExifEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // SHORT/LONG value, or for RATIONAL the numerator
  std::uint32_t denominator = 1;
};

// Offsets inside the block count from the byte order mark, as TIFF offsets do, so the six-byte
// Exif prefix is not included in them.
Bytes ExifBlock(const std::vector<ExifEntry>& entries, bool bigEndian = false) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](std::uint32_t v) {
    if (bigEndian)
      b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else
      b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  // II marks little-endian and MM big-endian. Then come 42 and the IFD0 offset 8, which points
  // right after this eight-byte header.
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(static_cast<std::uint32_t>(entries.size()));
  // Rationals follow the directory: 8 header bytes, 2 for the count, 12 per entry and 4 for the
  // next-IFD link. With three entries the first rational sits at 50 and the next at 58.
  std::uint32_t extra = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::vector<std::uint32_t> rationals;
  for (const ExifEntry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    // Type 5 (RATIONAL) stores an offset to its numerator and denominator. Type 3 (SHORT) fills
    // the first two bytes of the field. Any other type, including 9, is written as a 32-bit value.
    if (e.type == 5) {
      u32(extra);
      extra += 8;
      rationals.push_back(e.value);
      rationals.push_back(e.denominator);
    } else if (e.type == 3) {
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  // A zero next-IFD link ends the chain of directories.
  u32(0);
  for (std::uint32_t v : rationals) u32(v);
  return b;
}

TEST(JpegReader, ResolutionFromJfifAndExif) {
  // Each case sets a JFIF density and an optional EXIF block, then checks the dpi read from the
  // header alone. Tags 0x011A and 0x011B are the X and Y resolution, and 0x0128 is the unit: 2 for
  // inches, 3 for centimetres. EXIF centimetres are multiplied by 2.54 and truncated, so 118 gives
  // 299 and 236 gives 599. A rational of 1440/10 with no unit reads as 144. A JFIF density with a
  // unit wins over EXIF, though the EXIF value is still recorded.
  struct Case {
    const char* name;
    bool jfif;
    int unit, x, y;
    Bytes exif;
    int dpiX, dpiY;
    double exifX;  // the record's EXIF X resolution afterwards
  } cases[] = {
      {"jfif dpi", true, 1, 72, 72, {}, 72, 72, 72},
      {"jfif dots per cm", true, 2, 118, 118, {}, 46, 46, 46},
      {"jfif dots per cm exact", true, 2, 127, 254, {}, 50, 100, 50},
      // Unit 0 states an aspect ratio, not a resolution: the default stays.
      {"jfif aspect only", true, 0, 3, 2, {}, 300, 300, 0},
      {"jfif square aspect", true, 0, 1, 1, {}, 300, 300, 0},
      {"jfif aspect with exif", true, 0, 1, 1,
       ExifBlock({{0x011A, 5, 1, 72}, {0x011B, 5, 1, 72}, {0x0128, 3, 1, 2}}), 72, 72, 72},
      {"nothing anywhere", false, 0, 1, 1, {}, 300, 300, 0},
      {"exif without a unit of length", true, 0, 1, 1,
       ExifBlock({{0x011A, 5, 1, 1}, {0x011B, 5, 1, 1}, {0x0128, 3, 1, 1}}), 300, 300, 1},
      {"exif inches", false, 0, 1, 1,
       ExifBlock({{0x011A, 5, 1, 300}, {0x011B, 5, 1, 300}, {0x0128, 3, 1, 2}}), 300, 300, 300},
      {"exif centimetres", false, 0, 1, 1,
       ExifBlock({{0x011A, 5, 1, 118}, {0x011B, 5, 1, 236}, {0x0128, 3, 1, 3}}, true), 299, 599,
       299},
      {"exif without unit", false, 0, 1, 1, ExifBlock({{0x011A, 5, 1, 1440, 10}}), 144, 144, 144},
      {"exif signed longs", false, 0, 1, 1,
       ExifBlock({{0x011A, 9, 1, 72}, {0x011B, 9, 1, 72}, {0x0128, 9, 1, 2}}), 72, 72, 72},
      {"jfif wins over exif", true, 1, 72, 72,
       ExifBlock({{0x011A, 5, 1, 300}, {0x011B, 5, 1, 300}}), 72, 72, 300},
      {"exif zero denominator", false, 0, 1, 1,
       ExifBlock({{0x011A, 5, 1, 300, 0}, {0x011B, 5, 1, 300, 0}}), 300, 300, 0},
  };
  for (const Case& c : cases) {
    JpegSpec s;
    s.jfif = c.jfif;
    s.densityUnit = c.unit;
    s.xDensity = c.x;
    s.yDensity = c.y;
    // APP1 carries the EXIF block.
    if (!c.exif.empty()) s.markers.push_back({JPEG_APP0 + 1, c.exif});
    Decoded d;
    // Only the header is read, since the resolution needs no pixels.
    Decode(EncodeJpeg(s), d, true);
    ASSERT_TRUE(d.status) << c.name;
    EXPECT_EQ(d.params.DpiX, c.dpiX) << c.name;
    EXPECT_EQ(d.params.DpiY, c.dpiY) << c.name;
    EXPECT_EQ(d.params.EXIF_XResolution, c.exifX) << c.name;
  }
}

TEST(JpegReader, MalformedExifNeverFailsTheRead) {
  Bytes valid = ExifBlock({{0x011A, 5, 1, 300}, {0x011B, 5, 1, 300}, {0x0112, 3, 1, 6}});
  std::vector<Bytes> blocks;
  // Every prefix of the block, from empty to one byte short.
  for (std::size_t cut = 0; cut < valid.size(); ++cut)
    blocks.emplace_back(valid.begin(), valid.begin() + cut);
  Bytes badOffset = valid;
  // Byte 10 is the low byte of the IFD0 offset, which turns 8 into 255 in a 72-byte block.
  badOffset[10] = 0xFF;  // IFD0 offset far outside
  blocks.push_back(badOffset);
  Bytes manyEntries = valid;
  // Bytes 14 and 15 are the entry count, which becomes 65535.
  manyEntries[14] = 0xFF;  // entry count beyond the block
  manyEntries[15] = 0xFF;
  blocks.push_back(manyEntries);
  Bytes badRational = valid;
  // The first entry starts at 16 with tag, type and count, so byte 24 is the low byte of its value
  // offset; this moves it from 50 to 240.
  badRational[14 + 2 + 8] = 0xF0;  // first rational's offset outside
  blocks.push_back(badRational);
  // A byte order mark that is neither II nor MM.
  blocks.push_back(Bytes{'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0});
  for (const Bytes& block : blocks) {
    JpegSpec s;
    s.jfif = false;
    s.markers.push_back({JPEG_APP0 + 1, block});
    Decoded d;
    Decode(EncodeJpeg(s), d);
    ASSERT_TRUE(d.status) << "EXIF block of " << block.size() << " bytes";
    EXPECT_EQ(d.bitmap.Width(), s.width);
    // None of these blocks may move the 300 dpi default.
    EXPECT_EQ(d.params.DpiX, 300);
  }
  JpegSpec s;
  s.jfif = false;
  s.markers.push_back({JPEG_APP0 + 1, valid});
  Decoded d;
  Decode(EncodeJpeg(s), d);
  ASSERT_TRUE(d.status);
  // The intact block gives orientation 6, and ExifData keeps the whole APP1 payload, Exif prefix
  // included.
  EXPECT_EQ(d.params.EXIF_Orientation, 6);
  EXPECT_EQ(d.params.ExifData, valid);
}

TEST(JpegReader, StartOfDataWithinTheFirst150Bytes) {
  Bytes jpeg = EncodeJpeg(JpegSpec{});
  // Zero bytes in front of a complete file: up to 149 of them are passed over, while 150 or more
  // fail the signature check.
  for (std::size_t garbage :
       {std::size_t{0}, std::size_t{100}, std::size_t{149}, std::size_t{150}, std::size_t{300}}) {
    Bytes bytes(garbage, 0x00);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    ByteReader in(bytes);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    Status status = ReadJpegStream(in, bitmap, params, progress, ReadOptions{});
    if (garbage < 150) {
      EXPECT_TRUE(status) << garbage;
      EXPECT_EQ(bitmap.Width(), 19);
    } else {
      ASSERT_FALSE(status) << garbage;
      EXPECT_EQ(status.error().code, ErrorCode::BadSignature);
      // A failed signature also marks the progress object as aborted and leaves the bitmap empty.
      EXPECT_TRUE(progress.Aborted());
      EXPECT_TRUE(bitmap.IsEmpty());
    }
  }
}

Bytes IccChunk(int sequence, int count, const std::string& payload) {
  // The 12-byte ICC_PROFILE tag with its terminating zero, then the 1-based sequence number and
  // the total chunk count.
  Bytes b = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  b.push_back(static_cast<std::uint8_t>(sequence));
  b.push_back(static_cast<std::uint8_t>(count));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(JpegReader, IccChunksAssembledInSequenceOrder) {
  JpegSpec s;
  // The chunks are written out of order: 3, 1, 2.
  s.markers = {{JPEG_APP0 + 2, IccChunk(3, 3, "gamma")},
               {JPEG_APP0 + 2, IccChunk(1, 3, "alpha-")},
               {JPEG_APP0 + 2, IccChunk(2, 3, "beta-")}};
  Decoded d;
  Decode(EncodeJpeg(s), d);
  ASSERT_TRUE(d.status);
  EXPECT_EQ(std::string(d.params.IccProfile.begin(), d.params.IccProfile.end()),
            "alpha-beta-gamma");

  // Erasing index 2 removes chunk 2. With a gap in the sequence, the profile is dropped while the
  // read still succeeds.
  s.markers.erase(s.markers.begin() + 2);  // chunk 2 of 3 missing
  Decoded partial;
  Decode(EncodeJpeg(s), partial);
  ASSERT_TRUE(partial.status);
  EXPECT_TRUE(partial.params.IccProfile.empty());
}

TEST(JpegReader, SavedMarkersLeaveOutTheJfifHeader) {
  JpegSpec s;
  // libjpeg writes its JFIF header ahead of these, yet the list holds only the four markers given,
  // in the order written. An APP0 that is not JFIF is kept.
  s.markers = {{JPEG_COM, {'h', 'i'}},
               {JPEG_APP0 + 1, {'x'}},
               {JPEG_APP0, {'J', 'F', 'X', 'X', 0}},
               {JPEG_APP0 + 15, {1, 2, 3}}};
  Decoded d;
  Decode(EncodeJpeg(s), d, true);
  ASSERT_TRUE(d.status);
  ASSERT_EQ(d.params.JPEG_MarkerList.size(), 4u);
  EXPECT_EQ(d.params.JPEG_MarkerList[0].marker, 0xFE);
  EXPECT_EQ(d.params.JPEG_MarkerList[0].data, (Bytes{'h', 'i'}));
  EXPECT_EQ(d.params.JPEG_MarkerList[1].marker, 0xE1);
  EXPECT_EQ(d.params.JPEG_MarkerList[2].marker, 0xE0);
  EXPECT_EQ(d.params.JPEG_MarkerList[3].data, (Bytes{1, 2, 3}));
}

TEST(JpegReader, ScaleChoice) {
  // Setting 0 picks the scale from the wanted size; 1 forces no scaling; 2, 3 and 4 force 2, 4 and
  // 8; any other value gives 1. The automatic cases match the largest of 8, 4 and 2 whose reduced
  // size still covers the wanted one. At 8, 1000x750 becomes 125x93.75: enough for 125x93 but not
  // for 126x93, which gets 4. A wanted size that is zero, negative or larger than the stored one
  // gives 1.
  struct Case {
    int setting, storedW, storedH, wantW, wantH, scale;
  } cases[] = {
      {0, 4000, 3000, 260, 195, 8}, {0, 1000, 750, 260, 195, 2}, {0, 1000, 750, 1000, 750, 1},
      {0, 1000, 750, 2000, 100, 1}, {0, 1000, 750, 0, 195, 1},   {0, 1000, 750, 260, -1, 1},
      {0, 1000, 750, 125, 93, 8},   {0, 1000, 750, 126, 93, 4},  {1, 4000, 3000, 260, 195, 1},
      {2, 10, 10, 0, 0, 2},         {3, 10, 10, 0, 0, 4},        {4, 10, 10, 0, 0, 8},
      {5, 10, 10, 0, 0, 1},         {-1, 10, 10, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseJpegScale(c.setting, c.storedW, c.storedH, c.wantW, c.wantH), c.scale)
        << c.setting << " " << c.storedW << "x" << c.storedH << " want " << c.wantW << "x"
        << c.wantH;
}

TEST(JpegReader, AutomaticScaleDecodesAtTheChosenSize) {
  for (int storedWidth : {4000, 1000}) {
    JpegSpec s;
    s.width = storedWidth;
    // 4000x3000 meets 260x195 at scale 8 and 1000x750 at scale 2, both giving 500x375, so
    // storedWidth / 500 is the expected scale.
    s.height = storedWidth * 3 / 4;
    Bytes bytes = EncodeJpeg(s);
    Decoded d;
    d.params.JPEG_Scale = 0;
    d.params.Width = 260;
    d.params.Height = 195;
    Decode(bytes, d);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.params.JPEG_ScaleUsed, storedWidth / 500);
    EXPECT_EQ(d.params.Width, 500);
    EXPECT_EQ(d.params.Height, 375);
    EXPECT_EQ(d.params.OriginalWidth, storedWidth);
    EXPECT_TRUE(
        MatchesReference(d.bitmap, DecodeWithLibjpeg(bytes, JCS_EXT_BGR, storedWidth / 500)));

    Decoded head;
    // A header read reports the stored size, not the scaled one.
    Decode(bytes, head, true);
    ASSERT_TRUE(head.status);
    EXPECT_EQ(head.params.Width, storedWidth);
    EXPECT_EQ(head.params.Height, storedWidth * 3 / 4);
    EXPECT_TRUE(head.bitmap.IsEmpty());
  }
}

// Coded data that ends inside a scan leaves libjpeg filling the rest of the
// image with grey and warning "premature end of data segment"; that is a
// failed read, whether the file simply stops or ends with an end marker.
TEST(JpegReader, DataEndingInsideAScanFails) {
  for (bool progressive : {false, true}) {
    JpegSpec s;
    s.width = 64;
    s.height = 64;
    s.progressive = progressive;
    Bytes bytes = EncodeJpeg(s);
    // Keeps the first three quarters of the file, ending inside the coded data.
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 3 / 4));
    Bytes cutWithEnd = cut;
    cutWithEnd.push_back(0xFF);
    cutWithEnd.push_back(0xD9);
    for (const Bytes* file : {&cut, &cutWithEnd}) {
      Decoded d;
      Decode(*file, d);
      ASSERT_FALSE(d.status) << (progressive ? "progressive" : "baseline");
      EXPECT_NE(d.status.error().message.find("premature end of data segment"), std::string::npos)
          << d.status.error().message;
      // A failed read here also sets the harness's aborted flag.
      EXPECT_TRUE(d.aborted);
    }
  }
}

// What djpeg says on standard error about `bytes`.
std::string DjpegWarnings(const Bytes& bytes) {
  test::TempDir dir;
  const std::string path = dir.File("cut.jpg");
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  // 2>&1 sends djpeg's warnings into the pipe, while the decoded image goes to /dev/null.
  FILE* pipe = popen(("djpeg -outfile /dev/null '" + path + "' 2>&1").c_str(), "r");
  // Returns an empty string when djpeg cannot be started.
  if (!pipe) return {};
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text;
}

// Offsets of the start-of-scan markers after the first: the boundaries
// between scans.
std::vector<std::size_t> LaterScanStarts(const Bytes& bytes) {
  std::vector<std::size_t> starts;
  // Coded data puts a stuffed 0 after each 0xFF byte, so a 0xFF 0xDA pair there can only be a
  // start-of-scan marker.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) starts.push_back(i);
  // Dropping the first start leaves the points between scans; a single-scan file gives none.
  if (!starts.empty()) starts.erase(starts.begin());
  return starts;
}

struct EndingCase {
  const char* name;
  bool progressive;
  bool arithmetic;
};

class JpegEnding : public ::testing::TestWithParam<EndingCase> {};

// A file that stops before its image is complete is refused whatever its scan
// structure (djpeg warns "Premature end of JPEG file" for each): progressive
// files cut at every boundary between scans, where no scan is cut, and
// arithmetic-coded files, whose decoder has no warning of its own, cut
// anywhere before the last MCU of their last scan (where the decoder's
// reading ahead looks the same as a missing end marker), also within the
// last row of blocks. One that lacks only its end marker reads like the
// whole file.
TEST_P(JpegEnding, CutShortFailsAndMissingEndMarkerReads) {
  const EndingCase& c = GetParam();
  JpegSpec s;
  s.width = 64;
  s.height = 160;  // ten rows of blocks: every eighth of the data lies before the last
  s.progressive = c.progressive;
  s.arithmetic = c.arithmetic;
  Bytes bytes = EncodeJpeg(s);
  ASSERT_FALSE(bytes.empty());

  // Progressive files are cut at each later scan start, where the scan before is complete.
  std::vector<std::size_t> cuts = LaterScanStarts(bytes);
  if (c.arithmetic) {
    // Arithmetic-coded files are also cut at each eighth of the file.
    for (int eighth = 1; eighth < 8; ++eighth) cuts.push_back(bytes.size() * eighth / 8);
    // Inside the last row of blocks of the last scan (its MCUs 37 and 38 of
    // 40), by the share of its coded data.
    std::size_t lastScan = 0;
    // lastScan ends as the first coded byte after the last scan header: the 2 marker bytes plus
    // the header's big-endian length.
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) lastScan = i + 2 + (std::size_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    // The final two bytes are the end marker, so coded counts only the last scan's data.
    const std::size_t coded = bytes.size() - 2 - lastScan;
    cuts.push_back(lastScan + coded * 37 / 40);
    cuts.push_back(lastScan + coded * 38 / 40);
  }
  // A baseline Huffman file gets no cut points; for it, only the missing end marker is tested.
  ASSERT_EQ(cuts.empty(), !c.progressive && !c.arithmetic);
  // djpeg's warnings are checked only where djpeg can be run.
  const bool djpeg = std::system("djpeg -version >/dev/null 2>&1") == 0;
  for (std::size_t cut : cuts) {
    Bytes shortFile(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    if (djpeg) {
      EXPECT_NE(DjpegWarnings(shortFile).find("Premature end of JPEG file"), std::string::npos) << "cut at " << cut;
    }
    Decoded d;
    Decode(shortFile, d);
    ASSERT_FALSE(d.status) << c.name << " cut at " << cut << " of " << bytes.size();
    EXPECT_TRUE(d.aborted);
  }

  Decoded whole;
  // Dropping only the two-byte end marker must still read, with a warning counted, and must match
  // libjpeg's decode of the complete file.
  Decode(Bytes(bytes.begin(), bytes.end() - 2), whole);
  ASSERT_TRUE(whole.status) << whole.status.error().message;
  EXPECT_GE(whole.params.WarningCount, 1);
  EXPECT_TRUE(MatchesReference(whole.bitmap, DecodeWithLibjpeg(bytes, JCS_EXT_BGR)));
}

INSTANTIATE_TEST_SUITE_P(Scans, JpegEnding,
                         ::testing::Values(EndingCase{"Baseline", false, false}, EndingCase{"Progressive", true, false},
                                           EndingCase{"Arithmetic", false, true},
                                           EndingCase{"ArithmeticProgressive", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The public arithmetic-coded test image, cut in its middle.
TEST(JpegReader, CutArithmeticCodedCorpusFileFails) {
  Bytes bytes = LoadFile(test::CorpusFile("libjpeg-turbo-testimages/testimgari.jpg"));
  ASSERT_FALSE(bytes.empty());
  Decoded whole;
  // The whole file must read, so the failure below comes from the cut alone.
  Decode(bytes, whole);
  ASSERT_TRUE(whole.status) << whole.status.error().message;
  Decoded d;
  Decode(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)), d);
  ASSERT_FALSE(d.status);
  EXPECT_EQ(d.status.error().code, ErrorCode::Truncated) << d.status.error().message;
}

TEST(JpegReader, ProgressAndAbort) {
  JpegSpec s;
  s.height = 64;
  Bytes bytes = EncodeJpeg(s);
  {
    ByteReader in(bytes);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    int calls = 0;
    int last = -1;
    progress.Callback = [&](int percent) {
      EXPECT_GE(percent, last);
      last = percent;
      ++calls;
    };
    ASSERT_TRUE(ReadJpegStream(in, bitmap, params, progress, ReadOptions{}));
    // One report per row for 64 rows, never falling, ending at 100.
    EXPECT_EQ(calls, 64);
    EXPECT_EQ(last, 100);
  }
  {
    ByteReader in(bytes);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    progress.Callback = [&](int percent) {
      // Aborts once a quarter of the rows has been reported.
      if (percent >= 25) progress.Abort();
    };
    Status status = ReadJpegStream(in, bitmap, params, progress, ReadOptions{});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
    // The bitmap keeps its full allocated height, but rows after the abort are never filled, so
    // the last row is still zero.
    ASSERT_EQ(bitmap.Height(), 64);
    const std::uint8_t* last = bitmap.ScanLine(63);
    EXPECT_TRUE(std::all_of(last, last + bitmap.RowLen(), [](std::uint8_t b) { return b == 0; }));
  }
}

// Offset of the first SOFn marker's height field in a libjpeg-written file.
std::size_t FrameHeaderAt(const Bytes& bytes) {
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) return i + 5;
  // 0 means no frame header; a real result is always at least 7.
  return 0;
}

TEST(JpegReader, HugeDimensionsFailBeforeAllocating) {
  Bytes bytes = EncodeJpeg(JpegSpec{});
  std::size_t at = FrameHeaderAt(bytes);
  ASSERT_NE(at, 0u);
  // 65500 x 65500, the largest size libjpeg accepts
  bytes[at] = bytes[at + 2] = 0xFF;
  bytes[at + 1] = bytes[at + 3] = 0xDC;
  Decoded head;
  Decode(bytes, head, true);
  // Reading the header alone still succeeds and reports 65500.
  ASSERT_TRUE(head.status);
  EXPECT_EQ(head.params.Width, 65500);
  Decoded d;
  Decode(bytes, d);
  ASSERT_FALSE(d.status);
  EXPECT_EQ(d.status.error().code, ErrorCode::LimitExceeded);
  EXPECT_TRUE(d.bitmap.IsEmpty());
}

// A progressive file whose first (DC) scan repeats hundreds of times: each
// repeat decodes completely and libjpeg only warns about the progression, so
// the reader caps the number of scans.
TEST(JpegReader, EndlessScansAreCut) {
  JpegSpec s;
  s.progressive = true;
  Bytes bytes = EncodeJpeg(s);
  std::size_t firstScan = 0;
  for (std::size_t i = 2; i + 1 < bytes.size() && firstScan == 0; ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) firstScan = i;
  ASSERT_NE(firstScan, 0u);
  // The scan runs to the next marker that is neither a stuffed byte nor a restart.
  std::size_t scanEnd = firstScan + 2 + ((bytes[firstScan + 2] << 8) | bytes[firstScan + 3]);
  // & 0xF8 equals 0xD0 for every byte from 0xD0 to 0xD7, so all eight restart markers are passed
  // over.
  while (scanEnd + 1 < bytes.size() &&
         !(bytes[scanEnd] == 0xFF && bytes[scanEnd + 1] != 0 && (bytes[scanEnd + 1] & 0xF8) != 0xD0))
    ++scanEnd;
  Bytes scan(bytes.begin() + firstScan, bytes.begin() + scanEnd);
  // The end marker is removed, 600 copies of the first scan are appended, and the end marker is
  // put back.
  Bytes hostile(bytes.begin(), bytes.end() - 2);
  for (int i = 0; i < 600; ++i) hostile.insert(hostile.end(), scan.begin(), scan.end());
  hostile.push_back(0xFF);
  hostile.push_back(0xD9);
  Decoded d;
  Decode(hostile, d);
  ASSERT_FALSE(d.status);
  // The error message must name the cap on scans.
  EXPECT_NE(d.status.error().message.find("scans"), std::string::npos) << d.status.error().message;
}

// The registry hands the file to this reader for a full and a header read.
TEST(JpegReader, ReadsThroughTheIoObject) {
  TImgBitmap bitmap;
  TImgIO io(&bitmap);
  Status status = io.LoadImageFile(test::CorpusFile("libjpeg-turbo-testimages/testorig.jpg"));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(io.Params.FileType, ftJPEG);
  // testorig.jpg is 227x149.
  EXPECT_EQ(bitmap.Width(), 227);
  EXPECT_EQ(bitmap.Height(), 149);
  // Constructed without a bitmap, for a parameters-only read.
  TImgIO header;
  ASSERT_TRUE(header.LoadFileParams(test::CorpusFile("libjpeg-turbo-testimages/testorig.jpg")));
  EXPECT_EQ(header.Params.FileType, ftJPEG);
  EXPECT_EQ(header.Params.Width, 227);
}

// Every prefix and many single-byte changes of small files decode or fail,
// never crash or hang.
TEST(JpegReader, CorruptionSweep) {
  JpegSpec progressive;
  progressive.progressive = true;
  // A progressive file that also carries EXIF and ICC markers, so the sweep damages their parsing
  // too.
  progressive.markers = {{JPEG_APP0 + 1, ExifBlock({{0x011A, 5, 1, 300}})},
                         {JPEG_APP0 + 2, IccChunk(1, 1, "icc")}};
  std::vector<Bytes> files = {
      LoadFile(test::CorpusFile("zigimg-test-suite/fixtures/jpeg/subsampling_420.jpg")),
      LoadFile(test::CorpusFile("zigimg-test-suite/fixtures/jpeg/grayscale_sample0.jpg")),
      EncodeJpeg(progressive)};
  for (const Bytes& bytes : files) EXPECT_GT(test::CorruptionSweep(&ReadJpegStream, bytes, test::kEveryByte), 0);}

}  // namespace
}  // namespace rasterra
