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
using test::LoadBytes;

// Files made by avifenc (at its fastest speed) from a PNG written by
// ImageMagick, compared with what avifdec decodes from them at 8 bits.
struct EncodedCase {
  const char* name;
  const char* avifencOptions;
  bool alpha;
  int bits;
};

class AvifEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(AvifEncoded, MatchesAvifdec) {
  SKIP_UNLESS_TOOLS("avifenc", "avifdec", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const std::string png = dir.File("source.png"), avif = dir.File("image.avif"), decoded = dir.File("avifdec.png");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(33, 17, c.alpha), png));
  ASSERT_TRUE(test::RunQuietly(std::string("avifenc -s 10 -j 1 ") + c.avifencOptions + " '" + png + "' '" + avif + "'"));
  ASSERT_TRUE(test::RunQuietly("avifdec -d 8 '" + avif + "' '" + decoded + "'"));
  const auto reference = test::MagickRgba(decoded);
  ASSERT_TRUE(reference);

  Decoded d;
  Decode(&ReadAvifStream, LoadBytes(avif), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, 0, c.alpha));
  EXPECT_EQ(d.params.Width, 33);
  EXPECT_EQ(d.params.Height, 17);
  EXPECT_EQ(d.params.BitsPerSample, c.bits);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "AV1");
  EXPECT_EQ(d.params.ImageCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Avifenc, AvifEncoded,
                         ::testing::Values(EncodedCase{"yuv420", "-y 420 --min 20 --max 30", false, 8},
                                           EncodedCase{"yuv444_alpha", "-y 444 --min 10 --max 20", true, 8},
                                           EncodedCase{"ten_bit", "-d 10 -y 420", false, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lossless file gives its source back exactly.
TEST(AvifReader, LosslessGivesTheSourceBack) {
  SKIP_UNLESS_TOOLS("avifenc", "convert");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), avif = dir.File("image.avif");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(21, 13, true), png));
  ASSERT_TRUE(test::RunQuietly("avifenc -s 10 -j 1 --lossless '" + png + "' '" + avif + "'"));
  const auto reference = test::MagickRgba(png);
  ASSERT_TRUE(reference);
  Decoded d;
  Decode(&ReadAvifStream, LoadBytes(avif), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, 0, true));
}

TEST(AvifReader, ParamsOnlyAndThePixelLimit) {
  SKIP_UNLESS_TOOLS("avifenc", "convert");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), avif = dir.File("image.avif");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(40, 30, false), png));
  ASSERT_TRUE(test::RunQuietly("avifenc -s 10 -j 1 '" + png + "' '" + avif + "'"));
  Decoded info;
  Decode(&ReadAvifStream, LoadBytes(avif), info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.Width, 40);
  EXPECT_EQ(info.params.Height, 30);

  const std::vector<std::uint8_t> bytes = LoadBytes(avif);
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  ReadOptions options;
  options.maxPixels = 40 * 30 - 1;
  Status status = ReadAvifStream(in, bitmap, params, progress, options);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::LimitExceeded) << status.error().message;
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(AvifReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("avifenc", "convert");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), avif = dir.File("image.avif");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(16, 16, true), png));
  ASSERT_TRUE(test::RunQuietly("avifenc -s 10 -j 1 '" + png + "' '" + avif + "'"));
  const std::vector<std::uint8_t> valid = LoadBytes(avif);
  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 3 / 4));
  test::ExpectRejected(&ReadAvifStream, "AVIF: ",
                       {{"cut short", cut, ErrorCode::Corrupt},
                        {"not a box", test::ToBytes("not an avif file at all"), ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadAvifStream, valid, 200, 40), 0);
}

}  // namespace
}  // namespace rasterra
