/*
 * Checks the AVIF reader against files encoded by external tools, and skips when avifenc, avifdec
 * or ImageMagick's convert is missing. test::EncodeWithTool writes an RGBA fixture, runs the
 * encoder command with {in} and {out} filled in, and can run a decode command whose output becomes
 * the reference. Lossy cases must equal avifdec's 8-bit decode exactly, and the lossless case must
 * equal its source. Further tests cover a parameters-only read, refusal past the pixel limit, and
 * rejection of cut or foreign bytes.
 */
#include "imaging/readers/avif_reader.h"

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

// Files made by avifenc (at its fastest speed) from a PNG written by
// ImageMagick: lossy ones must decode exactly as avifdec decodes them at 8
// bits, a lossless one to its PNG.
struct EncodedCase {
  const char* name;
  // Encoder command line; EncodeWithTool substitutes the {in} and {out} file names.
  const char* avifenc;
  bool alpha;
  // The BitsPerSample the reader must report for the file.
  int bits;
  // When set, no decode command is given and the reference is the source image itself.
  bool lossless;
};

class AvifEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(AvifEncoded, MatchesAvifdecOrTheSource) {
  SKIP_UNLESS_TOOLS("avifenc", "avifdec", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const test::ToolFixture f = test::EncodeWithTool(dir, test::MakeRgbaFixture(33, 17, c.alpha), "avif", c.avifenc,
                                                   c.lossless ? "" : "avifdec -d 8 {in} {out}");
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);

  Decoded d;
  Decode(&ReadAvifStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, 0, c.alpha));
  EXPECT_EQ(d.params.Width, 33);
  EXPECT_EQ(d.params.Height, 17);
  EXPECT_EQ(d.params.BitsPerSample, c.bits);
  // Samples per pixel follow the alpha flag: 4 with alpha, 3 without.
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "AV1");
  EXPECT_EQ(d.params.ImageCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Avifenc, AvifEncoded,
    ::testing::Values(EncodedCase{"yuv420", "avifenc -s 10 -j 1 -y 420 --min 20 --max 30 {in} {out}", false, 8, false},
                      EncodedCase{"yuv444_alpha", "avifenc -s 10 -j 1 -y 444 --min 10 --max 20 {in} {out}", true, 8,
                                  false},
                      EncodedCase{"ten_bit", "avifenc -s 10 -j 1 -d 10 -y 420 {in} {out}", false, 10, false},
                      EncodedCase{"lossless_alpha", "avifenc -s 10 -j 1 --lossless {in} {out}", true, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvifReader, ParamsOnlyAndThePixelLimit) {
  SKIP_UNLESS_TOOLS("avifenc", "convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> bytes =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(40, 30, false), "avif", "avifenc -s 10 -j 1 {in} {out}").bytes;
  ASSERT_FALSE(bytes.empty());
  Decoded info;
  // The trailing true asks for parameters only: the size must be known while the bitmap stays
  // empty.
  Decode(&ReadAvifStream, bytes, info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.Width, 40);
  EXPECT_EQ(info.params.Height, 30);

  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  ReadOptions options;
  // One pixel under 40 x 30, that is 1199. The full read must stop with LimitExceeded and leave no
  // bitmap behind.
  options.maxPixels = 40 * 30 - 1;
  Status status = ReadAvifStream(in, bitmap, params, progress, options);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::LimitExceeded) << status.error().message;
  EXPECT_TRUE(bitmap.IsEmpty());
}

// libavif says a cut file fails its structure checks ("Truncated data?").
TEST(AvifReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("avifenc", "convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> valid =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(16, 16, true), "avif", "avifenc -s 10 -j 1 {in} {out}").bytes;
  ASSERT_FALSE(valid.empty());
  // Keeps the first three quarters of the encoded bytes, rounded down.
  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 3 / 4));
  test::ExpectRejected(&ReadAvifStream, "AVIF: ",
                       {{"cut short", cut, ErrorCode::Corrupt},
                        {"not a box", test::ToBytes("not an avif file at all"), ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadAvifStream, valid, 200, 40), 0);
}

}  // namespace
}  // namespace rasterra
