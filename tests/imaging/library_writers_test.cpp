// The WebP, AVIF, JPEG XL and HEIC writers, checked with the codec projects'
// own decoders and probes: dwebp/webpinfo, avifdec, djxl/jxlinfo and
// heif-convert/heif-info read every file we write.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/writers/avif_writer.h"
#include "imaging/writers/heic_writer.h"
#include "imaging/writers/jxl_writer.h"
#include "imaging/writers/webp_writer.h"
#include "support/codec_tools.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

using test::DecodeThroughPng;
using test::MatchesAlpha;
using test::MatchesRgb;
using test::RunCommand;
using test::TempDir;
using test::ToolAvailable;

// The photo-like fixture with an alpha ramp across it: every alpha value
// from 0 to 255 occurs, so a writer that drops, inverts or quantises alpha
// shows it.
void MakeTranslucent(TImgBitmap& bitmap, int width, int height) {
  test::MakePhotoLike(bitmap, width, height, 7);
  TImgBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) alpha.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 255 / (width - 1) + y) & 255);
}

struct WriterCase {
  const char* name;
  ImageWriter writer;
  const char* extension;
  std::function<void(TImgIOParams&)> settings;
  bool alpha;
  const char* decoder;  // "%in" and "%out" stand for the file and the PNG to make
  const char* probe;    // prints what the file holds
  std::vector<std::string> probeLines;  // each must be in the probe's output
  int colourTolerance;  // -1: compare by PSNR instead
  // The fixture's per-pixel noise and hard-edged disc on 37 x 23 pixels cost
  // lossy codecs about 26 dB at middle qualities (cwebp, avifenc and heif-enc
  // give the same); a swapped channel, a flipped image or a wrong stride
  // falls far below these floors.
  double minPsnr;
  int alphaTolerance;
};

std::string Expand(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"%in", in}, {"%out", out}})
    for (std::size_t at = command.find(key); at != std::string::npos; at = command.find(key))
      command.replace(at, key.size(), "'" + value + "'");
  return command;
}

std::string ToolOf(const char* command) {
  const std::string text(command);
  return text.substr(0, text.find(' '));
}

class LibraryWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(LibraryWriter, IndependentDecoderReadsWhatWasAsked) {
  const WriterCase& c = GetParam();
  for (const char* command : {c.decoder, c.probe})
    if (!ToolAvailable(ToolOf(command))) GTEST_SKIP() << ToolOf(command) << " is not installed (make deps)";
  if (!test::MagickAvailable()) GTEST_SKIP() << "ImageMagick's convert is not installed (make deps)";
  if (c.writer == &WriteHeicStream && !HeicEncoderAvailable()) GTEST_SKIP() << "libheif has no HEVC encoder";

  // Odd sides, so rows are padded and chroma subsampling meets a half block.
  TImgBitmap image;
  if (c.alpha)
    MakeTranslucent(image, 37, 23);
  else
    test::MakePhotoLike(image, 37, 23, 3);
  TImgIOParams params;
  c.settings(params);
  TempDir dir;
  const std::string file = dir.File(std::string("out.") + c.extension);
  const std::string png = dir.File("decoded.png");
  Status written = test::WriteImageFile(c.writer, image, params, file);
  ASSERT_TRUE(written) << written.error().message;

  const test::CommandOutput probe = RunCommand(Expand(c.probe, file, png));
  ASSERT_TRUE(probe.ok) << probe.text;
  for (const std::string& line : c.probeLines) EXPECT_NE(probe.text.find(line), std::string::npos) << probe.text;

  auto decoded = DecodeThroughPng(Expand(c.decoder, file, png), png);
  ASSERT_TRUE(decoded);
  if (c.colourTolerance >= 0) {
    EXPECT_TRUE(MatchesRgb(image, decoded->rgb, c.colourTolerance));
  } else {
    ASSERT_EQ(decoded->rgb.width, image.Width());
    ASSERT_EQ(decoded->rgb.height, image.Height());
    EXPECT_GE(test::PsnrAgainst(image, decoded->rgb), c.minPsnr);
  }
  EXPECT_TRUE(MatchesAlpha(image, decoded->alpha, c.alphaTolerance));
}

constexpr const char* kDwebp = "dwebp %in -o %out";
constexpr const char* kAvifdec = "avifdec -d 8 %in %out";
constexpr const char* kDjxl = "djxl %in %out";
constexpr const char* kHeifConvert = "heif-convert %in %out";

const WriterCase kWriterCases[] = {
    {"WebpLossy", &WriteWebpStream, "webp", [](TImgIOParams& p) { p.WEBP_Quality = 80; }, false, kDwebp,
     "webpinfo %in", {"Format: Lossy"}, -1, 24.0, 0},
    // Lossy colour keeps a lossless alpha plane.
    {"WebpLossyAlpha", &WriteWebpStream, "webp", [](TImgIOParams& p) { p.WEBP_Quality = 90; }, true, kDwebp,
     "webpinfo %in", {"Format: Lossy", "Alpha: 1"}, -1, 24.0, 0},
    {"WebpLossless", &WriteWebpStream, "webp",
     [](TImgIOParams& p) {
       p.WEBP_Lossless = true;
       p.WEBP_Method = 0;
     },
     true, kDwebp, "webpinfo %in", {"Format: Lossless"}, 0, 0.0, 0},
    {"Avif420Depth8", &WriteAvifStream, "avif",
     [](TImgIOParams& p) {
       p.AVIF_Quality = 70;
       p.AVIF_Speed = 10;
     },
     false, kAvifdec, "avifdec --info %in", {"Bit Depth      : 8", "Format         : YUV420"}, -1, 24.0, 0},
    {"Avif444Depth10Alpha", &WriteAvifStream, "avif",
     [](TImgIOParams& p) {
       p.AVIF_Quality = 90;
       p.AVIF_Speed = 10;
       p.AVIF_Depth = 10;
       p.AVIF_Chroma = 444;
     },
     true, kAvifdec, "avifdec --info %in", {"Bit Depth      : 10", "Format         : YUV444", "Alpha          :"}, -1,
     34.0, 6},
    {"JxlLosslessAlpha", &WriteJxlStream, "jxl",
     [](TImgIOParams& p) {
       p.JXL_Lossless = true;
       p.JXL_Effort = 1;
     },
     true, kDjxl, "jxlinfo %in", {"lossless", "8-bit RGBA"}, 0, 0.0, 0},
    {"JxlDistance", &WriteJxlStream, "jxl",
     [](TImgIOParams& p) {
       p.JXL_Distance = 1.0;
       p.JXL_Effort = 3;
     },
     false, kDjxl, "jxlinfo %in", {"lossy", "8-bit RGB"}, -1, 24.0, 0},
    {"Heic", &WriteHeicStream, "heic", [](TImgIOParams& p) { p.HEIC_Quality = 60; }, false, kHeifConvert,
     "heif-info %in", {"main brand: heic", "alpha channel: no"}, -1, 24.0, 0},
    {"HeicAlpha", &WriteHeicStream, "heic", [](TImgIOParams& p) { p.HEIC_Quality = 90; }, true, kHeifConvert,
     "heif-info %in", {"alpha channel: yes"}, -1, 24.0, 12},
};

INSTANTIATE_TEST_SUITE_P(Files, LibraryWriter, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The quality setting reaches the encoder: a coarser setting writes a
// smaller file of the same photo.
struct QualityCase {
  const char* name;
  ImageWriter writer;
  std::function<void(TImgIOParams&, bool fine)> settings;
};

class LibraryWriterQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(LibraryWriterQuality, CoarserSettingWritesSmallerFile) {
  const QualityCase& c = GetParam();
  if (c.writer == &WriteHeicStream && !HeicEncoderAvailable()) GTEST_SKIP() << "libheif has no HEVC encoder";
  TImgBitmap image;
  test::MakePhotoLike(image, 64, 48, 5);
  std::size_t sizes[2] = {};
  for (bool fine : {false, true}) {
    TImgIOParams params;
    c.settings(params, fine);
    MemoryByteWriter out;
    TImgProgress progress;
    Status written = c.writer(out, image, params, progress);
    ASSERT_TRUE(written) << written.error().message;
    sizes[fine] = out.Bytes().size();
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

const QualityCase kQualityCases[] = {
    {"Webp", &WriteWebpStream, [](TImgIOParams& p, bool fine) { p.WEBP_Quality = fine ? 95 : 10; }},
    {"Avif",
     &WriteAvifStream,
     [](TImgIOParams& p, bool fine) {
       p.AVIF_Quality = fine ? 95 : 10;
       p.AVIF_Speed = 10;
     }},
    {"Jxl",
     &WriteJxlStream,
     [](TImgIOParams& p, bool fine) {
       p.JXL_Distance = JxlDistanceOfQuality(fine ? 95 : 10);
       p.JXL_Effort = 3;
     }},
    {"Heic", &WriteHeicStream, [](TImgIOParams& p, bool fine) { p.HEIC_Quality = fine ? 95 : 10; }},
};

INSTANTIATE_TEST_SUITE_P(Settings, LibraryWriterQuality, ::testing::ValuesIn(kQualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Images a format cannot hold are refused before any byte is written.
struct RefusalCase {
  const char* name;
  ImageWriter writer;
  int width;
  int height;
  ErrorCode code;
  const char* messageStart;
};

class LibraryWriterRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LibraryWriterRefusal, RefusesWithoutWriting) {
  const RefusalCase& c = GetParam();
  TImgBitmap image;
  if (c.width > 0) image.AllocateFilled(c.width, c.height, pf24RGB, 128);
  TImgIOParams params;
  MemoryByteWriter out;
  TImgProgress progress;
  Status written = c.writer(out, image, params, progress);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, c.code);
  EXPECT_EQ(written.error().message.rfind(c.messageStart, 0), 0u) << written.error().message;
  EXPECT_TRUE(out.Bytes().empty());
  EXPECT_TRUE(progress.Aborted());
}

const RefusalCase kRefusalCases[] = {
    {"WebpWiderThan16383", &WriteWebpStream, 16384, 1, ErrorCode::LimitExceeded, "WebP: 16384 x 1 exceeds"},
    {"WebpEmpty", &WriteWebpStream, 0, 0, ErrorCode::Internal, "WebP: no image"},
    {"AvifEmpty", &WriteAvifStream, 0, 0, ErrorCode::Internal, "AVIF: no image"},
    {"JxlEmpty", &WriteJxlStream, 0, 0, ErrorCode::Internal, "JPEG XL: no image"},
    {"HeicTallerThan16384", &WriteHeicStream, 1, 16385, ErrorCode::LimitExceeded, "HEIC: 1 x 16385 exceeds"},
};

INSTANTIATE_TEST_SUITE_P(Limits, LibraryWriterRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stopped write ends with Cancelled, whatever the encoder had done.
TEST(LibraryWriterAbort, StoppedWriteIsCancelled) {
  TImgBitmap image;
  test::MakePhotoLike(image, 64, 64, 2);
  for (ImageWriter writer : {&WriteWebpStream, &WriteAvifStream, &WriteJxlStream}) {
    TImgIOParams params;
    params.AVIF_Speed = 10;
    MemoryByteWriter out;
    TImgProgress progress;
    progress.Abort();
    Status written = writer(out, image, params, progress);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::Cancelled) << written.error().message;
  }
}

TEST(LibraryWriterSettings, QualityScalesMatchTheLibrariesTools) {
  // avifenc's quality scale and cjxl's quality-to-distance rule.
  EXPECT_EQ(AvifQuantizerOfQuality(100), 0);
  EXPECT_EQ(AvifQuantizerOfQuality(0), 63);
  EXPECT_EQ(AvifQuantizerOfQuality(60), 25);
  EXPECT_DOUBLE_EQ(JxlDistanceOfQuality(90), 1.0);
  EXPECT_DOUBLE_EQ(JxlDistanceOfQuality(100), 0.1);
  EXPECT_NEAR(JxlDistanceOfQuality(30), 6.4, 1e-9);
  EXPECT_NEAR(JxlDistanceOfQuality(0), 6.24 + 244.140625 / 6.25, 1e-9);
}

}  // namespace
}  // namespace rasterra
