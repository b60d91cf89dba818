/*
 * Tests the JPEG stream writer by encoding fixture bitmaps into memory and decoding the result
 * with libjpeg as a reference. Encode runs WriteJpegStream into a MemoryByteWriter and expects
 * success without an abort. Decode collects header fields, the saved APPn and COM markers, and
 * pixels converted to pf24RGB into a Decoded record. Parameterised suites check PSNR bounds per
 * quality, the stored colour space and its markers, and JFIF density with luma sampling. Single
 * tests cover Huffman optimisation, bilevel input, marker order with ICC chunking, and failures
 * through a failing writer, a progress abort and an oversized marker.
 */
#include "imaging/writers/jpeg_writer.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/image_compare.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Reference decoding through libjpeg -------------------------------------------

struct SavedMarker {
  // Marker code as libjpeg reports it, JPEG_APP0 + n or JPEG_COM.
  int code;
  // Payload only, without the two length bytes.
  Bytes data;
};

// Filled by Decode; ok stays false and error holds libjpeg's text when decoding fails.
struct Decoded {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int components = 0;
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
  bool jfif = false;
  bool adobe = false;
  int densityUnit = 0;
  int xDensity = 0;
  int yDensity = 0;
  int lumaH = 0;
  int lumaV = 0;
  bool progressive = false;
  std::vector<SavedMarker> markers;
  TImgBitmap rgb;  // pf24RGB, CMYK turned to RGB by the inverted-ink rule
};

// manager must stay the first member, because DecodeErrorExit casts the jpeg_error_mgr pointer in
// cinfo->err back to the whole DecodeError.
struct DecodeError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process. It formats the message into
// the buffer, then jumps back to the setjmp in DecodeInto.
void DecodeErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<DecodeError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// No C++ object with a destructor is created between setjmp and the end.
bool DecodeInto(const Bytes& bytes, Decoded& d, std::vector<JSAMPLE>& pixels, DecodeError& err) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = DecodeErrorExit;
  // setjmp returns nonzero only when DecodeErrorExit jumps back here; the decompressor is then
  // destroyed and the caller reads err.message.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Marker saving must be set up before jpeg_read_header. 0xFFFF keeps whole payloads of all
  // sixteen APPn markers and COM in marker_list.
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
  // TRUE makes a tables-only stream an error rather than a silent return.
  jpeg_read_header(&cinfo, TRUE);
  d.width = static_cast<int>(cinfo.image_width);
  d.height = static_cast<int>(cinfo.image_height);
  d.components = cinfo.num_components;
  d.colorSpace = cinfo.jpeg_color_space;
  d.jfif = cinfo.saw_JFIF_marker;
  d.adobe = cinfo.saw_Adobe_marker;
  d.densityUnit = cinfo.density_unit;
  d.xDensity = cinfo.X_density;
  d.yDensity = cinfo.Y_density;
  // Component 0 is luma for YCbCr; factors 2,2 mean 4:2:0 and 1,1 mean no chroma subsampling.
  d.lumaH = cinfo.comp_info[0].h_samp_factor;
  d.lumaV = cinfo.comp_info[0].v_samp_factor;
  d.progressive = cinfo.progressive_mode;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    d.markers.push_back(SavedMarker{m->marker, Bytes(m->data, m->data + m->data_length)});
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // CMYK and YCCK are both read back as CMYK, with libjpeg turning YCCK into CMYK; Decode then
  // does the RGB conversion itself.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // Bytes per output row, e.g. 96 pixels x 3 components = 288.
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

void Decode(const Bytes& bytes, Decoded& d) {
  std::vector<JSAMPLE> pixels;
  DecodeError err{};
  if (!DecodeInto(bytes, d, pixels, err)) {
    d.error = err.message;
    return;
  }
  const bool cmyk = d.colorSpace == JCS_CMYK || d.colorSpace == JCS_YCCK;
  d.rgb.Allocate(d.width, d.height, pf24RGB);
  const int n = cmyk ? 4 : 3;
  for (int y = 0; y < d.height; ++y) {
    // No scaling is requested, so output_width equals the header width and rows are packed width *
    // n bytes apart.
    const JSAMPLE* in = pixels.data() + static_cast<std::size_t>(y) * d.width * n;
    std::uint8_t* out = d.rgb.ScanLine(y);
    for (int x = 0; x < d.width; ++x, in += n, out += 3) {
      if (cmyk) {  // stored ink inverted, 255 = none
        // Each channel is its inverted ink scaled by inverted black. C=200, K=128 gives
        // 200*128/255 = 100; the product stays at most 65025, so int holds it.
        out[2] = static_cast<std::uint8_t>(in[0] * in[3] / 255);
        out[1] = static_cast<std::uint8_t>(in[1] * in[3] / 255);
        out[0] = static_cast<std::uint8_t>(in[2] * in[3] / 255);
      } else {
        // The source order is reversed: in[0] goes to out[2] and in[2] to out[0].
        out[2] = in[0];
        out[1] = in[1];
        out[0] = in[2];
      }
    }
  }
  d.ok = true;
}

// EXPECT rather than ASSERT, so the bytes are still returned and decoded after a failed write.
Bytes Encode(TImgBitmap& bitmap, TImgIOParams& params) {
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteJpegStream(out, bitmap, params, progress);
  EXPECT_TRUE(status) << status.error().message;
  EXPECT_FALSE(progress.Aborted());
  return out.Bytes();
}

// ---- Quality, DCT method, colour spaces ----------------------------------------------

struct QualityCase {
  const char* name;
  int quality;
  int dctMethod;
  int colorSpace;
  bool progressive;
  int subsampling;  // 2: no chroma subsampling, so the bound follows the quality
  double minPsnr;   // dB against the source (96 x 64 photo-like), about 1 dB under measured
};

class JpegWriterQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(JpegWriterQuality, DecodesCloseToSource) {
  const QualityCase& c = GetParam();
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 96, 64);
  TImgIOParams params;
  params.JPEG_Quality = c.quality;
  params.JPEG_DCTMethod = c.dctMethod;
  params.JPEG_ColorSpace = c.colorSpace;
  params.JPEG_Progressive = c.progressive;
  params.JPEG_ChromaSubsampling = c.subsampling;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 96);
  EXPECT_EQ(d.height, 64);
  EXPECT_EQ(d.progressive, c.progressive);
  // Colour space 1 is stored as JCS_GRAYSCALE (see the Spaces suite), so the reference is a grey
  // version of the source.
  if (c.colorSpace == 1) {
    // The library's grey is the JFIF luminance.
    TImgBitmap grey;
    grey.Allocate(96, 64, pf24RGB);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        const TRGB p = test::GetPixel24(bitmap, x, y);
        // Rounded JFIF luma, e.g. (200,100,50) gives 59.8+58.7+5.7+0.5 = 124.7, stored as 124.
        const auto v = static_cast<std::uint8_t>(0.299 * p.r + 0.587 * p.g + 0.114 * p.b + 0.5);
        test::SetPixel24(grey, x, y, TRGB{v, v, v});
      }
    EXPECT_GE(test::Psnr(d.rgb, grey), c.minPsnr);
  } else {
    EXPECT_GE(test::Psnr(d.rgb, bitmap), c.minPsnr);
  }
}

// Each case's name becomes the test name. Bounds fall with quality; 2x2 sampling at 80 gets a
// lower bound than 1x1 at 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegWriterQuality,
    ::testing::Values(QualityCase{"Quality100", 100, 0, 2, false, 2, 48.0},
                      QualityCase{"Quality90", 90, 0, 2, false, 2, 32.5},
                      QualityCase{"Quality80", 80, 0, 2, false, 2, 30.5},
                      QualityCase{"Quality50", 50, 0, 2, false, 2, 28.5},
                      QualityCase{"Quality0", 0, 0, 2, false, 2, 20.0},
                      QualityCase{"Default2x2Sampling", 80, 0, 2, false, 1, 27.5},
                      QualityCase{"FastDct", 90, 1, 2, false, 2, 32.5},
                      QualityCase{"FloatDct", 90, 2, 2, false, 2, 32.5},
                      QualityCase{"Progressive", 90, 0, 2, true, 2, 32.5},
                      QualityCase{"Rgb", 90, 0, 0, false, 2, 36.5},
                      QualityCase{"Grey", 90, 0, 1, false, 2, 38.5},
                      QualityCase{"Cmyk", 90, 0, 3, false, 2, 36.0},
                      QualityCase{"Ycck", 90, 0, 4, false, 2, 29.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Byte-identical output for 0 and 1 shows the writer raises quality 0 to 1.
TEST(JpegWriter, QualityZeroIsTheLibraryMinimumOne) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 40, 30);
  TImgIOParams zero, one;
  zero.JPEG_Quality = 0;
  one.JPEG_Quality = 1;
  EXPECT_EQ(Encode(bitmap, zero), Encode(bitmap, one));
}

struct ColorSpaceCase {
  int colorSpace;
  int components;
  J_COLOR_SPACE stored;
  bool jfif;
  bool adobe;
};

class JpegWriterColorSpace : public ::testing::TestWithParam<ColorSpaceCase> {};

TEST_P(JpegWriterColorSpace, StoresComponentsAndMarkers) {
  const ColorSpaceCase& c = GetParam();
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 16, 16);
  TImgIOParams params;
  params.JPEG_ColorSpace = c.colorSpace;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.components, c.components);
  EXPECT_EQ(d.colorSpace, c.stored);
  EXPECT_EQ(d.jfif, c.jfif);
  EXPECT_EQ(d.adobe, c.adobe);
}

// Values 0 and 7 both give RGB with an Adobe marker and no JFIF; CMYK is expected to carry both
// JFIF and Adobe markers.
INSTANTIATE_TEST_SUITE_P(Spaces, JpegWriterColorSpace,
                         ::testing::Values(ColorSpaceCase{0, 3, JCS_RGB, false, true},
                                           ColorSpaceCase{1, 1, JCS_GRAYSCALE, true, false},
                                           ColorSpaceCase{2, 3, JCS_YCbCr, true, false},
                                           ColorSpaceCase{3, 4, JCS_CMYK, true, true},
                                           ColorSpaceCase{4, 4, JCS_YCCK, false, true},
                                           ColorSpaceCase{7, 3, JCS_RGB, false, true}));

// ---- Header fields -----------------------------------------------------------

struct DensityCase {
  int dpiX;
  int dpiY;
  int subsampling;
  int expectedX;
  int expectedY;
  int lumaH;
  int lumaV;
};

class JpegWriterHeader : public ::testing::TestWithParam<DensityCase> {};

TEST_P(JpegWriterHeader, JfifDensityAndChromaSampling) {
  const DensityCase& c = GetParam();
  TImgBitmap bitmap;
  // 17 x 9 is not a multiple of any MCU size, so edge blocks are partial.
  test::MakeGradient(bitmap, 17, 9);
  TImgIOParams params;
  params.DpiX = c.dpiX;
  params.DpiY = c.dpiY;
  params.JPEG_ChromaSubsampling = c.subsampling;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(d.jfif);
  EXPECT_EQ(d.densityUnit, 1);
  EXPECT_EQ(d.xDensity, c.expectedX);
  EXPECT_EQ(d.yDensity, c.expectedY);
  EXPECT_EQ(d.lumaH, c.lumaH);
  EXPECT_EQ(d.lumaV, c.lumaV);
}

// DPI 0 falls back to 300, also per axis (600,0 gives 600,300). Subsampling 1, 0 and 2 give luma
// factors 2x2, 2x1 and 1x1.
INSTANTIATE_TEST_SUITE_P(Cases, JpegWriterHeader,
                         ::testing::Values(DensityCase{300, 300, 1, 300, 300, 2, 2},
                                           DensityCase{0, 0, 1, 300, 300, 2, 2},
                                           DensityCase{96, 72, 0, 96, 72, 2, 1},
                                           DensityCase{600, 0, 2, 600, 300, 1, 1}));

// Same default quality in both runs; only the Huffman tables differ, and the optimised file must
// still decode at 30 dB or more.
TEST(JpegWriter, OptimalHuffmanTablesShrinkTheFile) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 128, 96);
  TImgIOParams plain, optimal;
  optimal.JPEG_OptimalHuffman = true;
  const Bytes a = Encode(bitmap, plain);
  const Bytes b = Encode(bitmap, optimal);
  EXPECT_LT(b.size(), a.size());
  Decoded d;
  Decode(b, d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GE(test::Psnr(d.rgb, bitmap), 30.0);
}

// pf1g rows set to all ones are white and all zeros are black; the writer must emit three
// components and leave the source format untouched.
TEST(JpegWriter, BilevelImageIsWrittenAsBlackAndWhiteColour) {
  TImgBitmap bitmap;
  bitmap.AllocateFilled(32, 16, pf1g, 0);
  for (int y = 0; y < 16; ++y) std::memset(bitmap.ScanLine(y), y < 8 ? 0xFF : 0x00, bitmap.RowLen());
  TImgIOParams params;
  params.JPEG_Quality = 95;
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(bitmap.PixelFormat(), pf1g);
  EXPECT_EQ(d.components, 3);
  // Pixel (3,2) lies in the white top half and (3,13) in the black bottom half; the margins allow
  // for ringing at quality 95.
  EXPECT_GE(test::GetPixel24(d.rgb, 3, 2).g, 245);
  EXPECT_LE(test::GetPixel24(d.rgb, 3, 13).g, 10);
}

// ---- Markers -----------------------------------------------------------------

TImgJpegMarker Marker(std::uint8_t code, const std::string& text) {
  // Builds a marker whose payload is the string's bytes; embedded NULs survive because the callers
  // pass explicit lengths.
  return TImgJpegMarker{code, Bytes(text.begin(), text.end())};
}

TEST(JpegWriter, MarkersAreSortedWithExifFirstAndProfileChunked) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 8, 8);
  TImgIOParams params;
  // Deliberately unsorted: XMP APP1 comes before Exif APP1, plus a COM, an APP2, an Adobe APP14
  // and a stale JFIF APP0.
  params.JPEG_MarkerList = {Marker(0xFE, "comment"),
                            Marker(0xE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x/>"),
                            Marker(0xE2, "old APP2"),
                            Marker(0xEE, "Adobe"),
                            Marker(0xE1, std::string("Exif\0\0MM", 8)),
                            Marker(0xE0, std::string("JFIF\0", 5) + "stale")};
  params.IccProfile.resize(70000);
  // i*7 wraps to a byte (i=40 gives 24), so the pattern is not constant and misordered or lost
  // chunks change the reassembled bytes.
  for (std::size_t i = 0; i < params.IccProfile.size(); ++i) params.IccProfile[i] = static_cast<std::uint8_t>(i * 7);
  Decoded d;
  Decode(Encode(bitmap, params), d);
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<int> codes;
  for (const SavedMarker& m : d.markers) codes.push_back(m.code);
  // The library's own JFIF APP0 comes first; the list's stale JFIF and its
  // Adobe marker are not repeated.
  EXPECT_EQ(codes, (std::vector<int>{0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xFE}));
  EXPECT_EQ(std::string(d.markers[1].data.begin(), d.markers[1].data.begin() + 4), "Exif");
  EXPECT_EQ(std::string(d.markers[2].data.begin(), d.markers[2].data.begin() + 4), "http");
  Bytes profile;
  for (int i = 0; i < 3; ++i) {
    const Bytes& chunk = d.markers[3 + i].data;
    ASSERT_GT(chunk.size(), 14u);
    // Each chunk starts with the 12-byte "ICC_PROFILE\0" tag, then a 1-based sequence number and
    // the total count, with profile bytes from offset 14.
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 12), std::string("ICC_PROFILE\0", 12));
    EXPECT_EQ(chunk[12], i + 1);
    EXPECT_EQ(chunk[13], 3);
    profile.insert(profile.end(), chunk.begin() + 14, chunk.end());
  }
  EXPECT_EQ(profile, params.IccProfile);
  EXPECT_EQ(params.JPEG_MarkerList.size(), 6u);  // the record's list is not changed
}

// ---- Failures ----------------------------------------------------------------

TEST(JpegWriter, FailedWriteReportsErrorAndSetsAbortFlag) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 600, 400);  // more than one 64 KiB buffer at quality 100
  // 0 fails at the first byte, 1000 partway into the first buffer, and 70000 after a full 64 KiB
  // buffer; each must give a failed status and set the abort flag.
  for (std::size_t capacity : {0, 1000, 70000}) {
    TImgIOParams params;
    params.JPEG_Quality = 100;
    FailingByteWriter out(capacity);
    TImgProgress progress;
    Status status = WriteJpegStream(out, bitmap, params, progress);
    EXPECT_FALSE(status) << capacity;
    EXPECT_TRUE(progress.Aborted()) << capacity;
  }
}

TEST(JpegWriter, AbortStopsBeforeTheEndOfImage) {
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 600, 400);  // more than one 64 KiB buffer at quality 100
  TImgIOParams params;
  params.JPEG_Quality = 100;
  MemoryByteWriter out;
  TImgProgress progress;
  std::vector<int> reported;
  // Aborts at the first report of 50 or more. back() being exactly 50 requires a report of 50 and
  // none after it.
  progress.Callback = [&](int percent) {
    reported.push_back(percent);
    if (percent >= 50) progress.Abort();
  };
  Status status = WriteJpegStream(out, bitmap, params, progress);
  EXPECT_FALSE(status);
  EXPECT_TRUE(progress.Aborted());
  EXPECT_EQ(reported.back(), 50);
  const Bytes& b = out.Bytes();
  ASSERT_GE(b.size(), 2u);
  // The stream must not end in the EOI marker FF D9.
  EXPECT_FALSE(b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9);
}

TEST(JpegWriter, LibraryErrorIsReportedWithItsMessage) {
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 8, 8);
  TImgIOParams params;
  // A marker's 16-bit length counts its own two bytes, so libjpeg rejects payloads over 65533. Its
  // error must come back as "JPEG: " plus its own text.
  params.JPEG_MarkerList = {TImgJpegMarker{0xE5, Bytes(70000, 1)}};  // longer than a marker holds
  MemoryByteWriter out;
  TImgProgress progress;
  Status status = WriteJpegStream(out, bitmap, params, progress);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("JPEG: ", 0), 0u) << status.error().message;
  EXPECT_GT(status.error().message.size(), 6u);
  EXPECT_TRUE(progress.Aborted());
}

}  // namespace
}  // namespace rasterra
