#include "imaging/readers/jxl_reader.h"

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

// Files made by cjxl (lowest effort) from a PNG written by ImageMagick.
// Lossless files give the PNG back exactly; lossy ones what djxl decodes.
struct EncodedCase {
  const char* name;
  const char* cjxlOptions;
  bool alpha;
  bool lossless;
};

class JxlEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(JxlEncoded, MatchesTheSourceOrDjxl) {
  SKIP_UNLESS_TOOLS("cjxl", "djxl", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const std::string png = dir.File("source.png"), jxl = dir.File("image.jxl"), decoded = dir.File("djxl.png");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(35, 22, c.alpha), png));
  ASSERT_TRUE(test::RunQuietly(std::string("cjxl ") + c.cjxlOptions + " '" + png + "' '" + jxl + "'"));
  ASSERT_TRUE(test::RunQuietly("djxl '" + jxl + "' '" + decoded + "'"));
  const auto reference = test::MagickRgba(c.lossless ? png : decoded);
  ASSERT_TRUE(reference);

  Decoded d;
  Decode(&ReadJxlStream, LoadBytes(jxl), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, 0, c.alpha));
  EXPECT_EQ(d.params.Width, 35);
  EXPECT_EQ(d.params.Height, 22);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "JPEG XL");
  EXPECT_EQ(d.params.ImageCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cjxl, JxlEncoded,
                         ::testing::Values(EncodedCase{"lossless", "-d 0 -e 1", false, true},
                                           EncodedCase{"lossless_alpha", "-d 0 -e 1", true, true},
                                           EncodedCase{"lossy", "-d 1.5 -e 3", false, false},
                                           EncodedCase{"lossy_alpha", "-d 1.5 -e 3", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An animation (from an animated GIF) gives its first frame and its frame
// count; the parameters-only read decodes nothing.
TEST(JxlReader, AnimationGivesItsFirstFrameAndFrameCount) {
  SKIP_UNLESS_TOOLS("cjxl", "convert");
  test::TempDir dir;
  const std::string first = dir.File("first.png"), second = dir.File("second.png"), gif = dir.File("anim.gif"),
                    jxl = dir.File("anim.jxl");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(18, 12, false, 1), first));
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(18, 12, false, 2), second));
  ASSERT_TRUE(test::RunQuietly("convert -delay 10 '" + first + "' '" + second + "' '" + gif + "'"));
  ASSERT_TRUE(test::RunQuietly("cjxl -d 0 -e 1 '" + gif + "' '" + jxl + "'"));
  const auto reference = test::MagickRgba(gif);
  ASSERT_TRUE(reference);

  Decoded d;
  Decode(&ReadJxlStream, LoadBytes(jxl), d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  // cjxl keeps the GIF's transparency channel; every pixel is opaque.
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *reference, 0, d.bitmap.HasAlphaChannel()));
  EXPECT_EQ(d.params.ImageCount, 2);

  Decoded info;
  Decode(&ReadJxlStream, LoadBytes(jxl), info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.ImageCount, 2);
}

TEST(JxlReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("cjxl", "convert");
  test::TempDir dir;
  const std::string png = dir.File("source.png"), jxl = dir.File("image.jxl");
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(24, 16, true), png));
  ASSERT_TRUE(test::RunQuietly("cjxl -d 2 -e 1 '" + png + "' '" + jxl + "'"));
  const std::vector<std::uint8_t> valid = LoadBytes(jxl);
  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 2 / 3));
  test::ExpectRejected(&ReadJxlStream, "JPEG XL: ",
                       {{"cut short", cut, ErrorCode::Truncated},
                        {"signature only", test::ToBytes("\xFF\x0A"), ErrorCode::Truncated},
                        {"not jxl", test::ToBytes("plain text, not an image"), ErrorCode::BadSignature}});
  EXPECT_GT(test::CorruptionSweep(&ReadJxlStream, valid, 200, 10), 0);
}

}  // namespace
}  // namespace rasterra
