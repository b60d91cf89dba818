#include "imaging/readers/heif_reader.h"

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

// HEIC files made by heif-enc (x265) from a PNG written by ImageMagick,
// compared with what heif-convert decodes from them. A 10-bit file comes
// from a 16-bit PNG; heif-convert keeps its depth, and the reference is cut
// to 8 bits by ImageMagick, which rounds where libheif shifts: one level apart.
struct EncodedCase {
  const char* name;
  const char* magickOptions;
  const char* heifEnc;
  bool alpha;
  int bits;
  int tolerance;
};

class HeifEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(HeifEncoded, MatchesHeifConvert) {
  SKIP_UNLESS_TOOLS("heif-enc", "heif-convert", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const test::ToolFixture f = test::EncodeWithTool(dir, test::MakeRgbaFixture(34, 18, c.alpha), "heic", c.heifEnc,
                                                   "heif-convert {in} {out}", c.magickOptions);
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);

  Decoded d;
  Decode(&ReadHeifStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, c.tolerance, c.alpha));
  EXPECT_EQ(d.params.Width, 34);
  EXPECT_EQ(d.params.Height, 18);
  EXPECT_EQ(d.params.BitsPerSample, c.bits);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "HEVC");
}

INSTANTIATE_TEST_SUITE_P(HeifEnc, HeifEncoded,
                         ::testing::Values(EncodedCase{"eight_bit", "", "heif-enc -q 60 {in} -o {out}", false, 8, 0},
                                           EncodedCase{"alpha", "", "heif-enc -q 60 {in} -o {out}", true, 8, 0},
                                           EncodedCase{"ten_bit", "-define png:bit-depth=16 -define png:color-type=2",
                                                       "heif-enc -q 60 -b 10 {in} -o {out}", false, 10, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeifReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("heif-enc", "convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> valid =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(16, 16, false), "heic", "heif-enc -q 30 {in} -o {out}").bytes;
  ASSERT_FALSE(valid.empty());

  Decoded info;
  Decode(&ReadHeifStream, valid, info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.Width, 16);

  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 3 / 4));
  Decoded damaged;
  Decode(&ReadHeifStream, cut, damaged);
  ASSERT_FALSE(damaged.status);
  EXPECT_EQ(damaged.status.error().message.rfind("HEIF: ", 0), 0u) << damaged.status.error().message;
  EXPECT_TRUE(damaged.aborted);
  test::ExpectRejected(&ReadHeifStream, "HEIF: ",
                       {{"no ftyp", test::ToBytes(std::string("\0\0\0\x10qqqqheic\0\0\0\0", 16)),
                         ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadHeifStream, valid, 150, 40), 0);
}

// A file of 890 bytes whose overlay canvas would take 1.6 GB: libheif is
// held to the pixel limit's square and refuses it before allocating.
TEST(HeifReader, OversizedOverlayCanvasIsRefused) {
  const std::vector<std::uint8_t> bytes =
      test::LoadBytes(test::TestDataFile("heif/crashers/oversized-overlay-canvas.heic"));
  ASSERT_FALSE(bytes.empty());
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  Status status = ReadHeifStream(in, bitmap, params, progress, ReadOptions{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.rfind("HEIF: ", 0), 0u) << status.error().message;
  EXPECT_TRUE(bitmap.IsEmpty());
}

}  // namespace
}  // namespace rasterra
