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
using test::LoadBytes;

// HEIC files made by heif-enc (x265) from a PNG written by ImageMagick,
// compared with what heif-convert decodes from them. A 10-bit file comes
// from a 16-bit PNG; heif-convert keeps its depth, and the reference is cut
// to 8 bits by ImageMagick, which rounds where libheif shifts: one level apart.
struct EncodedCase {
  const char* name;
  const char* magickOptions;
  const char* heifEncOptions;
  bool alpha;
  int bits;
  int tolerance;
};

class HeifEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(HeifEncoded, MatchesHeifConvert) {
  SKIP_UNLESS_TOOLS("heif-enc", "heif-convert", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const std::string png = dir.File("source.png"), heic = dir.File("image.heic"), decoded = dir.File("decoded.png");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(34, 18, c.alpha), png, c.magickOptions));
  ASSERT_TRUE(test::RunQuietly(std::string("heif-enc ") + c.heifEncOptions + " '" + png + "' -o '" + heic + "'"));
  ASSERT_TRUE(test::RunQuietly("heif-convert '" + heic + "' '" + decoded + "'"));
  const auto reference = test::MagickRgba(decoded);
  ASSERT_TRUE(reference);

  Decoded d;
  Decode(&ReadHeifStream, LoadBytes(heic), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, c.tolerance, c.alpha));
  EXPECT_EQ(d.params.Width, 34);
  EXPECT_EQ(d.params.Height, 18);
  EXPECT_EQ(d.params.BitsPerSample, c.bits);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "HEVC");
}

INSTANTIATE_TEST_SUITE_P(HeifEnc, HeifEncoded,
                         ::testing::Values(EncodedCase{"eight_bit", "", "-q 60", false, 8, 0},
                                           EncodedCase{"alpha", "", "-q 60", true, 8, 0},
                                           EncodedCase{"ten_bit", "-define png:bit-depth=16 -define png:color-type=2", "-q 60 -b 10", false,
                                                       10, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeifReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("heif-enc", "convert");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), heic = dir.File("image.heic");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(16, 16, false), png));
  ASSERT_TRUE(test::RunQuietly("heif-enc -q 30 '" + png + "' -o '" + heic + "'"));
  const std::vector<std::uint8_t> valid = LoadBytes(heic);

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
                       {{"no ftyp", test::ToBytes("\0\0\0\x10qqqqheic\0\0\0\0"), ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadHeifStream, valid, 150, 40), 0);
}

}  // namespace
}  // namespace rasterra
