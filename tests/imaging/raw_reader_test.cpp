#include "imaging/readers/raw_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/codec_fixtures.h"
#include "support/dng_fixture.h"
#include "support/magick_decode.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::Decode;
using test::Decoded;

// Reads with a wanted size for the embedded preview (0 x 0 takes any).
Status ReadWithPreviewWanted(const std::vector<std::uint8_t>& bytes, TImgSize wanted, TImgBitmap& bitmap,
                             TImgIOParams& params) {
  ByteReader in(bytes);
  TImgProgress progress;
  ReadOptions options;
  options.rawPreviewWanted = [wanted](int, int) { return wanted; };
  return ReadRawStream(in, bitmap, params, progress, options);
}

// Developed with the camera's white balance to 8-bit sRGB, exactly as
// LibRaw's own dcraw_emu -w develops the same file.
TEST(RawReader, DngDevelopsAsDcrawEmu) {
  SKIP_UNLESS_TOOLS("dcraw_emu");
  test::TempDir dir;
  const std::string dng = dir.File("shot.dng");
  const std::vector<std::uint8_t> bytes = test::MakeDng({});
  test::WriteFileBytes(dng, std::string(bytes.begin(), bytes.end()));
  const auto reference = test::DecodePpmFromCommand("dcraw_emu -w -Z - '" + dng + "' 2>/dev/null");
  ASSERT_TRUE(reference);

  Decoded d;
  Decode(&ReadRawStream, bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_TRUE(test::MatchesRgb(d.bitmap, *reference));
  EXPECT_FALSE(d.bitmap.HasAlphaChannel());
  EXPECT_EQ(d.params.Width, 64);
  EXPECT_EQ(d.params.Height, 48);
  EXPECT_EQ(d.params.BitsPerSample, 12);
  EXPECT_EQ(d.params.RAW_Camera, "Rasterra Test DNG1");
  EXPECT_FALSE(d.params.RAW_PreviewUsed);
}

// The camera's orientation turns the developed image as dcraw_emu turns it.
TEST(RawReader, OrientationTurnsTheImage) {
  SKIP_UNLESS_TOOLS("dcraw_emu");
  test::TempDir dir;
  test::DngFixture fixture;
  fixture.orientation = 6;  // turned clockwise
  const std::vector<std::uint8_t> bytes = test::MakeDng(fixture);
  const std::string dng = dir.File("turned.dng");
  test::WriteFileBytes(dng, std::string(bytes.begin(), bytes.end()));
  const auto reference = test::DecodePpmFromCommand("dcraw_emu -w -Z - '" + dng + "' 2>/dev/null");
  ASSERT_TRUE(reference);
  Decoded d;
  Decode(&ReadRawStream, bytes, d);
  ASSERT_TRUE(d.status) << d.status.error().message;
  EXPECT_EQ(d.params.Width, 48);
  EXPECT_EQ(d.params.Height, 64);
  EXPECT_TRUE(test::MatchesRgb(d.bitmap, *reference));

  // The preview is turned the same way.
  TImgBitmap preview;
  TImgIOParams params;
  ASSERT_TRUE(ReadWithPreviewWanted(bytes, {0, 0}, preview, params));
  ASSERT_TRUE(params.RAW_PreviewUsed);
  ASSERT_EQ(preview.Width(), 24);
  ASSERT_EQ(preview.Height(), 32);
  // A clockwise turn puts the stored bottom-left pixel at the top left.
  std::uint8_t expected[3];
  test::DngPreviewPixel(0, 23, expected);
  const std::uint8_t* topLeft = preview.ScanLine(0);
  EXPECT_EQ(topLeft[2], expected[0]);
  EXPECT_EQ(topLeft[1], expected[1]);
  EXPECT_EQ(topLeft[0], expected[2]);
}

// Every preview pixel lands where the camera's orientation puts it, as the
// EXIF orientation defines it: the turns (3, 6, 8) and the mirror images
// (2, 4, 5, 7), whose sides a hostile file may also state.
TEST(RawReader, PreviewIsTurnedPixelForPixel) {
  constexpr int kWidth = 32, kHeight = 24;  // as stored
  for (std::uint16_t orientation = 2; orientation <= 8; ++orientation) {
    test::DngFixture fixture;
    fixture.orientation = orientation;
    TImgBitmap preview;
    TImgIOParams params;
    ASSERT_TRUE(ReadWithPreviewWanted(test::MakeDng(fixture), {0, 0}, preview, params));
    ASSERT_TRUE(params.RAW_PreviewUsed);
    const bool sidesSwap = orientation >= 5;
    ASSERT_EQ(preview.Width(), sidesSwap ? kHeight : kWidth) << "orientation " << orientation;
    ASSERT_EQ(preview.Height(), sidesSwap ? kWidth : kHeight) << "orientation " << orientation;
    int wrong = 0;
    for (int y = 0; y < preview.Height(); ++y) {
      for (int x = 0; x < preview.Width(); ++x) {
        // The stored pixel shown at (x, y).
        int sx = x, sy = y;
        switch (orientation) {
          case 2: sx = kWidth - 1 - x; break;
          case 3: sx = kWidth - 1 - x, sy = kHeight - 1 - y; break;
          case 4: sy = kHeight - 1 - y; break;
          case 5: sx = y, sy = x; break;
          case 6: sx = y, sy = kHeight - 1 - x; break;
          case 7: sx = kWidth - 1 - y, sy = kHeight - 1 - x; break;
          case 8: sx = kWidth - 1 - y, sy = x; break;
        }
        std::uint8_t expected[3];
        test::DngPreviewPixel(sx, sy, expected);
        const std::uint8_t* p = preview.ScanLine(y) + x * 3;
        if (p[2] != expected[0] || p[1] != expected[1] || p[0] != expected[2]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "orientation " << orientation;
  }
}

// The embedded preview is taken only when it is at least as large as
// wanted, either way round; otherwise the raw data is developed.
TEST(RawReader, PreviewOnlyWhenLargeEnough) {
  const std::vector<std::uint8_t> bytes = test::MakeDng({});
  struct Case {
    TImgSize wanted;
    bool preview;
  };
  for (const Case& c : {Case{{32, 24}, true}, Case{{24, 32}, true}, Case{{20, 10}, true}, Case{{33, 24}, false},
                        Case{{32, 25}, false}, Case{{64, 48}, false}}) {
    TImgBitmap bitmap;
    TImgIOParams params;
    Status status = ReadWithPreviewWanted(bytes, c.wanted, bitmap, params);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(params.RAW_PreviewUsed, c.preview) << c.wanted.width << "x" << c.wanted.height;
    EXPECT_EQ(bitmap.Width(), c.preview ? 32 : 64);
    EXPECT_EQ(params.Width, bitmap.Width());
    if (c.preview) {
      std::uint8_t expected[3];
      test::DngPreviewPixel(5, 7, expected);
      const std::uint8_t* p = bitmap.ScanLine(7) + 5 * 3;
      EXPECT_EQ(p[2], expected[0]);
      EXPECT_EQ(p[1], expected[1]);
      EXPECT_EQ(p[0], expected[2]);
    }
  }
}

TEST(RawReader, LimitsAndDamagedFiles) {
  const std::vector<std::uint8_t> bytes = test::MakeDng({});
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  ReadOptions options;
  options.maxPixels = 64 * 48 - 1;
  Status status = ReadRawStream(in, bitmap, params, progress, options);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::LimitExceeded) << status.error().message;
  EXPECT_TRUE(bitmap.IsEmpty());

  // A mosaic cut short ends the raw data early; a file cut inside its
  // directories is none LibRaw identifies.
  std::vector<std::uint8_t> mosaicCut(bytes.begin(), bytes.end() - 1000);
  std::vector<std::uint8_t> headerOnly(bytes.begin(), bytes.begin() + 100);
  test::ExpectRejected(&ReadRawStream, "Camera RAW: ",
                       {{"mosaic cut short", mosaicCut, ErrorCode::Truncated},
                        {"header only", headerOnly, ErrorCode::Unsupported},
                        {"not raw", test::ToBytes("just some text, no camera here"), ErrorCode::Unsupported}});
  EXPECT_GT(test::CorruptionSweep(&ReadRawStream, bytes, 40, 100), 0);
}

// LibRaw overruns a buffer on this file's camera model and the C library
// stops the process; only the decoding process ends, and the next file reads.
TEST(RawReader, AFileLibRawCrashesOnFailsAlone) {
  const std::string crasher = test::ReadFileBytes(test::TestDataFile("raw/crashers/hasselblad-model-overflow.raw"));
  ASSERT_FALSE(crasher.empty());
  const std::vector<std::uint8_t> bytes(crasher.begin(), crasher.end());
  Decoded crashed;
  Decode(&ReadRawStream, bytes, crashed);
  ASSERT_FALSE(crashed.status);
  EXPECT_EQ(crashed.status.error().code, ErrorCode::Corrupt);
  EXPECT_EQ(crashed.status.error().message.rfind("Camera RAW: LibRaw failed on this file (its process stopped by signal", 0), 0)
      << crashed.status.error().message;
  EXPECT_TRUE(crashed.bitmap.IsEmpty());
  EXPECT_FALSE(LibRawIdentifies(bytes.data(), bytes.size()));

  Decoded next;
  Decode(&ReadRawStream, test::MakeDng({}), next);
  EXPECT_TRUE(next.status);
  EXPECT_EQ(next.bitmap.Width(), 64);
}

TEST(RawReader, LibRawIdentifiesOnlyRawFiles) {
  const std::vector<std::uint8_t> dng = test::MakeDng({});
  EXPECT_TRUE(LibRawIdentifies(dng.data(), dng.size()));
  const std::vector<std::uint8_t> text = test::ToBytes("hello, this is not a raw file at all");
  EXPECT_FALSE(LibRawIdentifies(text.data(), text.size()));
}

}  // namespace
}  // namespace rasterra
