// Declared image sizes are checked before anything is allocated: against the
// pixel limit, and against the data the file holds at its format's best
// compression. The forged files in tests/data/forged (see make_forged.py
// there) declare 20000 x 20000 or 16000 x 16000 pixels in a few hundred
// bytes.
#include "imaging/image_limits.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/image_io.h"
#include "imaging/readers/png_reader.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::TestDataFile;

struct ForgedCase {
  const char* file;
};

void PrintTo(const ForgedCase& c, std::ostream* os) { *os << c.file; }

class ForgedSize : public ::testing::TestWithParam<ForgedCase> {};

// Every format: 20000 x 20000 exceeds the default limit of 256 megapixels;
// 16000 x 16000 is within it but the file cannot hold the pixels; with no
// limit at all both still fail on the data size. Nothing is allocated.
TEST_P(ForgedSize, FailsBeforeAllocating) {
  const std::string name = GetParam().file;
  struct Expectation {
    std::string suffix;
    std::uint64_t maxPixels;
    ErrorCode code;
    std::string text;
  } expectations[] = {
      {"_20000", kDefaultMaxPixels, ErrorCode::LimitExceeded, "exceeds the limit of 268435456 pixels"},
      {"_16000", kDefaultMaxPixels, ErrorCode::Truncated, "needs at least"},
      {"_20000", 0, ErrorCode::Truncated, "needs at least"},
      {"_16000", 0, ErrorCode::Truncated, "needs at least"},
  };
  for (const Expectation& e : expectations) {
    const std::string ext = name.substr(name.find('.'));
    const std::string path = TestDataFile("forged/" + name.substr(0, name.find('.')) + e.suffix + ext);
    TImgBitmap bitmap;
    TImgIO io(&bitmap);
    io.MaxPixels = e.maxPixels;
    Status status = io.LoadImageFile(path);
    ASSERT_FALSE(status) << path;
    EXPECT_EQ(status.error().code, e.code) << path << ": " << status.error().message;
    EXPECT_NE(status.error().message.find(e.text), std::string::npos) << path << ": " << status.error().message;
    EXPECT_TRUE(bitmap.IsEmpty()) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ForgedSize,
                         ::testing::Values(ForgedCase{"png.png"}, ForgedCase{"jpeg.jpg"}, ForgedCase{"tiff.tif"},
                                           ForgedCase{"bmp_rle8.bmp"}, ForgedCase{"gif.gif"},
                                           ForgedCase{"jp2.j2k"}, ForgedCase{"pcx.pcx"}, ForgedCase{"tga.tga"},
                                           ForgedCase{"pnm.ppm"}, ForgedCase{"ico.ico"}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// The header-only read that logs a written file never trips over the limit.
TEST(ForgedSize, ParametersOnlyReadsStillReportTheDeclaredSize) {
  TImgIO io;
  ASSERT_TRUE(io.LoadFileParams(TestDataFile("forged/png_20000.png")));
  EXPECT_EQ(io.Params.Width, 20000);
  EXPECT_EQ(io.Params.Height, 20000);
}

// The ceiling is the format's best case, so a real file as compressible as
// it gets still reads: a 4000 x 4000 black PNG squeezed by zlib to ~16 KB.
TEST(DataCeiling, HighlyCompressedRealFileStillReads) {
  const int side = 4000;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(side) * (1 + side * 3), 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  packed.resize(packedSize);
  auto chunk = [](std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& data) {
    auto put32 = [&out](std::uint32_t v) {
      for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  chunk(png, "IHDR", {0, 0, 0x0F, 0xA0, 0, 0, 0x0F, 0xA0, 8, 2, 0, 0, 0});
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  ASSERT_LT(png.size(), 48u * 1024);
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(test::RunReader(ReadPngStream, png, bitmap, params)) << png.size() << " bytes";
  EXPECT_EQ(bitmap.Width(), side);
}

TEST(DataCeiling, LeastDataBytesRoundsUpAndNeverOverflows) {
  EXPECT_EQ(LeastDataBytes(1032, ceiling::kDeflate), 1u);
  EXPECT_EQ(LeastDataBytes(1033, ceiling::kDeflate), 2u);
  EXPECT_EQ(LeastDataBytes(63, ceiling::kPcxRle), 2u);
  EXPECT_EQ(LeastDataBytes(64, ceiling::kPcxRle), 3u);  // a second run needs two more bytes
  EXPECT_EQ(LeastDataBytes(4096, ceiling::kLzw), 2u);    // 12 bits round up to 2 bytes
  EXPECT_EQ(LeastDataBytes(12345, ceiling::kUnbounded), 0u);
  EXPECT_EQ(LeastDataBytes(~std::uint64_t{0}, ceiling::kBmpRle24), (~std::uint64_t{0} / 255) * 4);
  EXPECT_EQ(PackedBytes(9, 2, 1), 4u);
  EXPECT_EQ(PackedBytes(1 << 20, 1 << 20, ~std::uint64_t{0}), ~std::uint64_t{0});
}

}  // namespace
}  // namespace rasterra
