/*
 * Checks the WebP reader against files made by outside tools: stills from cwebp in lossless and
 * lossy forms, with and without alpha, a two-frame animation from img2webp, and the lossless files
 * of a public corpus. Each test skips when its tools are missing. It then encodes or loads bytes,
 * runs them through Decode with ReadWebpStream, and compares the bitmap and the reported
 * parameters with a reference image. A last test cuts and corrupts a valid file and expects the
 * reader to refuse it with the matching error code.
 */
#include "imaging/readers/webp_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/codec_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::Decode;
using test::Decoded;
using test::LoadBytes;

// Files made by cwebp from a PNG written by ImageMagick. Lossless files must
// give the PNG back exactly; lossy ones exactly what dwebp decodes.
struct EncodedCase {
  const char* name;
  // Command line for cwebp, with {in} and {out} standing for the source PNG and the encoded file.
  const char* cwebp;
  bool alpha;
  bool lossless;
};

class WebpEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(WebpEncoded, MatchesTheEncodersSourceOrDwebp) {
  SKIP_UNLESS_TOOLS("cwebp", "dwebp", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  // The reference command is empty for lossless cases and runs dwebp for lossy ones, which chooses
  // between the source image and dwebp's output as the reference.
  const test::ToolFixture f = test::EncodeWithTool(dir, test::MakeRgbaFixture(37, 19, c.alpha), "webp", c.cwebp,
                                                   c.lossless ? "" : "dwebp {in} -o {out}");
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);

  Decoded d;
  Decode(&ReadWebpStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, 0, c.alpha));
  EXPECT_EQ(d.params.Width, 37);
  EXPECT_EQ(d.params.Height, 19);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  // Alpha does not change the expected name, so a lossy file with alpha is still expected as VP8.
  EXPECT_EQ(d.params.CodecName, c.lossless ? "VP8L" : "VP8");
  EXPECT_EQ(d.params.ImageCount, 1);
}

// The last argument names each instance after its case, such as lossy_alpha, instead of a running
// index.
INSTANTIATE_TEST_SUITE_P(
    Cwebp, WebpEncoded,
    ::testing::Values(EncodedCase{"lossless", "cwebp -lossless -exact -z 1 {in} -o {out}", false, true},
                      EncodedCase{"lossless_alpha", "cwebp -lossless -exact -z 1 {in} -o {out}", true, true},
                      EncodedCase{"lossy", "cwebp -q 75 -m 0 {in} -o {out}", false, false},
                      EncodedCase{"lossy_alpha", "cwebp -q 75 -m 0 -alpha_q 100 {in} -o {out}", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first frame of an animation, its frame count, and the parameters-only
// read that decodes nothing.
TEST(WebpReader, AnimationGivesItsFirstFrameAndFrameCount) {
  SKIP_UNLESS_TOOLS("img2webp", "convert");
  test::TempDir dir;
  const std::string second = dir.File("second.png");
  // The second frame is its own PNG, made with a different last fixture argument and named on
  // img2webp's command line after {in}, so the reference built from {in} is the first frame.
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(20, 14, true, 2), second));
  test::ToolFixture f = test::EncodeWithTool(dir, test::MakeRgbaFixture(20, 14, true, 1), "webp",
                                             "img2webp -lossless {in} '" + second + "' -o {out}");
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);
  // Frames are blended onto a canvas that starts transparent black, so
  // fully clear pixels carry no colour.
  std::vector<std::uint8_t>& rgba = f.reference->pixels;
  // Steps one four-byte RGBA pixel at a time; for example a pixel 200,10,30,0 becomes 0,0,0,0.
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;

  Decoded d;
  Decode(&ReadWebpStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, 0, true));
  EXPECT_EQ(d.params.ImageCount, 2);
  EXPECT_EQ(d.params.CodecName, "VP8L");

  Decoded info;
  // The trailing true asks only for the parameters, so the bitmap must stay empty while the width
  // and the frame count of 2 are still reported.
  Decode(&ReadWebpStream, f.bytes, info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.Width, 20);
  EXPECT_EQ(info.params.ImageCount, 2);
}

// The public suite's lossless files decode exactly to their PNG goldens,
// alpha included.
TEST(WebpReader, GoldenLosslessFilesMatch) {
  SKIP_UNLESS_TOOLS("convert");
  struct Golden {
    const char* webp;
    const char* png;
    bool alpha;
  };
  for (const Golden& g : {Golden{"gopher-doc.8bpp.lossless.webp", "gopher-doc.8bpp.png", false},
                          Golden{"gopher-doc.with-alpha.lossless.webp", "gopher-doc.with-alpha.png", true}}) {
    const auto reference = test::MagickRgba(test::CorpusFile(std::string("webp-golang-x-image/") + g.png));
    ASSERT_TRUE(reference) << g.png;
    Decoded d;
    Decode(&ReadWebpStream, LoadBytes(test::CorpusFile(std::string("webp-golang-x-image/") + g.webp)), d);
    ASSERT_TRUE(d.status) << g.webp << ": " << d.status.error().message;
    EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, 0, g.alpha)) << g.webp;
  }
}

TEST(WebpReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("cwebp", "convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> valid =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(24, 16, true), "webp", "cwebp -q 50 -m 0 {in} -o {out}").bytes;
  ASSERT_FALSE(valid.empty());
  // Keeps the first two thirds, for example 200 bytes of a 300-byte file, so a chunk ends early.
  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 2 / 3));
  // Twelve bytes are just the RIFF tag, its size and the WEBP form type, with no chunk after them.
  std::vector<std::uint8_t> noChunk(valid.begin(), valid.begin() + 12);
  // Each named input must fail with its error code; the last one has RIFX where the RIFF tag
  // belongs, so the signature check refuses it.
  test::ExpectRejected(&ReadWebpStream, "WebP: ",
                       {{"cut short", cut, ErrorCode::Truncated},
                        {"no chunk", noChunk, ErrorCode::Truncated},
                        {"not riff", test::ToBytes("RIFX\x10\0\0\0WEBPVP8 "), ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadWebpStream, valid, 300, 30), 0);
}

}  // namespace
}  // namespace rasterra
