/*
 * Checks the JPEG XL reader against files made by the external cjxl tool, with a reference image
 * built alongside each file by test::EncodeWithTool. Each test skips when a needed tool is
 * missing, decodes the bytes through test::Decode with ReadJxlStream, and compares pixels and the
 * reported parameters. The parameterised suite covers lossless and lossy files, each with and
 * without alpha. Separate tests cover a two-frame animation, including the parameters-only read,
 * and truncated, too-short or foreign input.
 */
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

// Files made by cjxl (lowest efforts) from a PNG written by ImageMagick.
// Lossless files give the PNG back exactly; lossy ones what djxl decodes.
struct EncodedCase {
  // Test-name suffix, returned by the naming lambda of INSTANTIATE_TEST_SUITE_P.
  const char* name;
  // Encoder command line, with {in} and {out} as placeholders.
  const char* cjxl;
  // Builds the fixture with alpha and expects four samples per pixel instead of three.
  bool alpha;
  // When false, a djxl command is passed to EncodeWithTool to make the reference; when true an
  // empty string is passed.
  bool lossless;
};

class JxlEncoded : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(JxlEncoded, MatchesTheSourceOrDjxl) {
  SKIP_UNLESS_TOOLS("cjxl", "djxl", "convert");
  const EncodedCase& c = GetParam();
  test::TempDir dir;
  const test::ToolFixture f = test::EncodeWithTool(dir, test::MakeRgbaFixture(35, 22, c.alpha), "jxl", c.cjxl,
                                                   c.lossless ? "" : "djxl {in} {out}");
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);

  Decoded d;
  Decode(&ReadJxlStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  // A tolerance of 0 also holds for lossy files, since their reference is djxl's own decode. Alpha
  // is compared only when the case has it.
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, 0, c.alpha));
  EXPECT_EQ(d.params.Width, 35);
  EXPECT_EQ(d.params.Height, 22);
  EXPECT_EQ(d.params.SamplesPerPixel, c.alpha ? 4 : 3);
  EXPECT_EQ(d.params.CodecName, "JPEG XL");
  EXPECT_EQ(d.params.ImageCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cjxl, JxlEncoded,
                         ::testing::Values(EncodedCase{"lossless", "cjxl -d 0 -e 1 {in} {out}", false, true},
                                           EncodedCase{"lossless_alpha", "cjxl -d 0 -e 1 {in} {out}", true, true},
                                           EncodedCase{"lossy", "cjxl -d 1.5 -e 3 {in} {out}", false, false},
                                           EncodedCase{"lossy_alpha", "cjxl -d 1.5 -e 3 {in} {out}", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An animation (from an animated GIF) gives its first frame and its frame
// count; the parameters-only read decodes nothing.
TEST(JxlReader, AnimationGivesItsFirstFrameAndFrameCount) {
  SKIP_UNLESS_TOOLS("cjxl", "convert");
  test::TempDir dir;
  const std::string second = dir.File("second.png");
  // The second frame comes from the same fixture call as the first, except that its last argument
  // is 2 instead of 1.
  ASSERT_TRUE(test::WriteThroughMagick(test::MakeRgbaFixture(18, 12, false, 2), second));
  const test::ToolFixture f =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(18, 12, false, 1), "jxl",
                           "convert -delay 10 {in} '" + second + "' {out}.gif && cjxl -d 0 -e 1 {out}.gif {out}");
  ASSERT_FALSE(f.bytes.empty());
  ASSERT_TRUE(f.reference);

  Decoded d;
  Decode(&ReadJxlStream, f.bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  // cjxl keeps the GIF's transparency channel; every pixel is opaque.
  EXPECT_TRUE(test::MatchesRgba(d.bitmap, *f.reference, 0, d.bitmap.HasAlphaChannel()));
  EXPECT_EQ(d.params.ImageCount, 2);

  Decoded info;
  // The trailing true asks for the parameters-only read, which must still report the frame count.
  Decode(&ReadJxlStream, f.bytes, info, true);
  ASSERT_TRUE(info.status) << info.status.error().message;
  EXPECT_TRUE(info.bitmap.IsEmpty());
  EXPECT_EQ(info.params.ImageCount, 2);
}

TEST(JxlReader, DamagedFilesAreRefused) {
  SKIP_UNLESS_TOOLS("cjxl", "convert");
  test::TempDir dir;
  const std::vector<std::uint8_t> valid =
      test::EncodeWithTool(dir, test::MakeRgbaFixture(24, 16, true), "jxl", "cjxl -d 2 -e 1 {in} {out}").bytes;
  ASSERT_FALSE(valid.empty());
  // Keeps the first two thirds of the valid file; for a 900-byte file that is 600 bytes, which
  // must fail as Truncated.
  std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 2 / 3));
  test::ExpectRejected(&ReadJxlStream, "JPEG XL: ",
                       {{"cut short", cut, ErrorCode::Truncated},
                        {"signature only", test::ToBytes("\xFF\x0A"), ErrorCode::Truncated},
                        {"not jxl", test::ToBytes("plain text, not an image"), ErrorCode::BadSignature}});
  // Requires CorruptionSweep over the valid file to return a count above zero.
  EXPECT_GT(test::CorruptionSweep(&ReadJxlStream, valid, 200, 10), 0);
}

}  // namespace
}  // namespace rasterra
