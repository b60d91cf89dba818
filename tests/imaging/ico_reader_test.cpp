/*
 * Tests the ICO and cursor reader on files built byte by byte in memory and on a corpus. PutU16
 * and PutU32 append little-endian integers. Dib uses them to lay out one image entry: header,
 * palette, colour rows and AND mask. Directory wraps entries in the six-byte header and the
 * sixteen-byte records that point at them. Each test hands the bytes to ReadIcoStream through
 * RunReader and checks pixel format, size, colours, the alpha channel or the error code. The cases
 * cover how the mask and 32-bit alpha bytes combine, which entry is chosen, truncated and damaged
 * files, and cancelling from the progress callback.
 */
#include "imaging/readers/ico_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::LoadBytes;
using test::RunReader;

// Writes the low byte first, then the next one, and drops any bits above 16: 0x1234 appends 0x34
// and then 0x12.
void PutU16(std::vector<std::uint8_t>& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Appends the four bytes from low to high, so 40 becomes 28 00 00 00 in hex.
void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A DIB entry: header, palette, colour rows (bottom-up), AND mask rows.
// `pixel(x, y)` gives the stored bytes of top-down pixel (x, y) (an index for
// palette depths), `masked(x, y)` its AND bit.
template <class Pixel, class Masked>
std::vector<std::uint8_t> Dib(int w, int h, int bits, const std::vector<TRGB>& palette, Pixel pixel, Masked masked) {
  std::vector<std::uint8_t> b;
  // The 40-byte info header starts with its own size and the width. The height field holds twice
  // the height because an icon entry counts its colour rows and its mask rows together.
  PutU32(b, 40);
  PutU32(b, static_cast<std::uint32_t>(w));
  PutU32(b, static_cast<std::uint32_t>(2 * h));
  PutU16(b, 1);
  PutU16(b, bits);
  // The six zero words are compression, image size, both resolutions and both colour counts, which
  // brings the header to 4+4+4+2+2+24 = 40 bytes.
  for (int i = 0; i < 6; ++i) PutU32(b, 0);
  // Each palette entry takes four bytes: blue, green, red and a zero. An empty palette, as the 24-
  // and 32-bit entries pass, writes nothing.
  for (TRGB p : palette) b.insert(b.end(), {p.b, p.g, p.r, 0});
  // Rows are padded to a multiple of four bytes. Width 5 at 1 bit gives (5 + 31) / 32 * 4 = 4
  // bytes; at 24 bits it gives (120 + 31) / 32 * 4 = 16.
  std::size_t rowLen = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
  // The bottom row is written first, so the file holds the rows in the reverse of the top-down y
  // that pixel() receives.
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(rowLen, 0);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = pixel(x, y);
      // Depths of 24 and 32 write the value low byte first. 0x00203040 becomes 40 30 20, plus 00
      // at 32 bits: blue, green, red and then alpha.
      if (bits >= 24) {
        for (int k = 0; k < bits / 8; ++k) row[static_cast<std::size_t>(x) * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
      } else {
        // Smaller depths pack from the most significant bit. At 4 bits, pixel 1 starts at bit 4
        // and is shifted by 8 - 4 - 4 = 0; at 1 bit, pixel 0 is shifted by 7.
        std::size_t bit = static_cast<std::size_t>(x) * bits;
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  // The AND mask has one bit per pixel and pads its rows to four bytes like the colour rows. Width
  // 5 gives 4 bytes per row, 12 for three rows, and these rows are the last bytes of the entry.
  std::size_t maskLen = (static_cast<std::size_t>(w) + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskLen, 0);
    // A set bit marks pixel x as masked, with bit 7 of each byte being the leftmost of its eight
    // pixels.
    for (int x = 0; x < w; ++x)
      if (masked(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// Builds a whole file: a header of zero, type and entry count, then one 16-byte record per entry,
// then each entry's bytes in the same order. Every record repeats `size` as both width and height.
std::vector<std::uint8_t> Directory(int type, const std::vector<std::pair<std::vector<std::uint8_t>, int>>& entries,
                                    int size) {
  std::vector<std::uint8_t> b;
  PutU16(b, 0);
  PutU16(b, type);
  PutU16(b, static_cast<int>(entries.size()));
  // Entry data begins after the header and all records. With one entry it starts at 6 + 16 = 22,
  // and each later entry starts where the one before ended.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const auto& [data, bits] : entries) {
    // Width and height bytes, then a zero colour count and a zero reserved byte. A size of 0 is
    // written as it is, as PicksLargestThenDeepest does.
    b.insert(b.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size), 0, 0});
    PutU16(b, 1);
    PutU16(b, bits);
    PutU32(b, static_cast<std::uint32_t>(data.size()));
    PutU32(b, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& entry : entries) b.insert(b.end(), entry.first.begin(), entry.first.end());
  return b;
}

// Index 0 is black and index 1 is white; the 1-bit entries use this palette.
const std::vector<TRGB> kPalette2 = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};

TEST(IcoReader, PaletteEntryWithAndMaskGivesAlpha) {
  // Index (x + y) & 1 gives a checkerboard: (0,0) is 0, while (1,0) and (0,1) are 1. Only column 4
  // is masked.
  auto dib = Dib(5, 3, 1, kPalette2, [](int x, int y) { return (x + y) & 1; }, [](int x, int) { return x == 4; });
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadIcoStream, Directory(1, {{dib, 1}}, 5), bitmap, params));
  // The palette input is widened to 24-bit colour, while BitsPerSample and ColorMapCount still
  // report the stored 1-bit, two-colour entry.
  ASSERT_EQ(bitmap.PixelFormat(), pf24RGB);
  ASSERT_EQ(bitmap.Width(), 5);
  ASSERT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.ColorMapCount(), 2);
  EXPECT_EQ(test::GetPixel24(bitmap, 0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(test::GetPixel24(bitmap, 1, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(test::GetPixel24(bitmap, 0, 1), (TRGB{255, 255, 255}));
  const TImgBitmap& alpha = *bitmap.AlphaChannelIfAny();
  // Column 3 is unmasked and reads opaque. Column 4 is masked and reads 0 in both the first and
  // the last row.
  EXPECT_EQ(alpha.ScanLine(0)[3], 255);
  EXPECT_EQ(alpha.ScanLine(0)[4], 0);
  EXPECT_EQ(alpha.ScanLine(2)[4], 0);
}

TEST(IcoReader, AlphaBytesWinOverMaskUnlessAllZero) {
  // The alpha byte is x * 60 + y, so pixel (2, 1) gets 121 and (0, 0) gets 0. The colour bytes are
  // always 40 30 20.
  auto pixel = [](int x, int y) { return 0x00203040u | static_cast<std::uint32_t>(x * 60 + y) << 24; };
  // Every mask bit is set, yet the alpha bytes decide, because not all of them are zero.
  auto dib = Dib(4, 2, 32, {}, pixel, [](int, int) { return true; });
  TImgBitmap bitmap;
  TImgIOParams params;
  Status status = RunReader(&ReadIcoStream, Directory(1, {{dib, 32}}, 4), bitmap, params);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(test::GetPixel24(bitmap, 2, 1), (TRGB{0x40, 0x30, 0x20}));
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(1)[2], 121);
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(0)[0], 0);

  // Here every alpha byte is zero, so the mask decides: the masked column 0 reads 0 and column 1
  // reads 255.
  auto noAlpha = Dib(4, 2, 32, {}, [](int, int) { return 0x00FFFFFFu; }, [](int x, int) { return x == 0; });
  // The same bitmap and params are reused, so this result replaces the first read's.
  ASSERT_TRUE(RunReader(&ReadIcoStream, Directory(1, {{noAlpha, 32}}, 4), bitmap, params));
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(0)[0], 0);
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(0)[1], 255);
}

// The mask is where icons without alpha bytes keep their transparency: one
// cut short (even by a byte, or missing whole) is refused rather than read as
// opaque. An icon whose colours carry alpha needs no mask.
TEST(IcoReader, MaskCutShortIsRefusedUnlessAlphaBytesStandIn) {
  // Column 4 is masked, so a mask that is actually read would show there.
  auto masked = [](int x, int) { return x == 4; };
  const int bits[] = {1, 24, 32};
  for (int bitCount : bits) {
    // Every depth is opaque white: palette index 1 at 1 bit, and 0x00FFFFFF with zero alpha bytes
    // otherwise. Even at 32 bits the mask is therefore still needed.
    auto dib = Dib(5, 3, bitCount, bitCount == 1 ? kPalette2 : std::vector<TRGB>{}, [bitCount](int, int) { return bitCount == 1 ? 1u : 0x00FFFFFFu; }, masked);
    // Width 5 gives 4 mask bytes per row, times three rows.
    const std::size_t maskBytes = 4 * 3;
    for (std::size_t missing : {std::size_t{1}, maskBytes}) {
      // The mask is the last thing Dib writes, so trimming the tail removes only mask bytes: one
      // byte in the first pass, all of them in the second.
      auto cut = std::vector<std::uint8_t>(dib.begin(), dib.end() - static_cast<std::ptrdiff_t>(missing));
      TImgBitmap bitmap;
      TImgIOParams params;
      Status status = RunReader(&ReadIcoStream, Directory(1, {{cut, bitCount}}, 5), bitmap, params);
      ASSERT_FALSE(status) << bitCount << " bits, " << missing << " mask bytes missing";
      EXPECT_EQ(status.error().code, ErrorCode::Truncated) << status.error().message;
    }
  }
  // Alpha is 0x80 everywhere and the whole mask is dropped. The read still succeeds, and the
  // masked column 4 keeps 0x80 from its alpha byte.
  auto withAlpha = Dib(5, 3, 32, {}, [](int, int) { return 0x80FFFFFFu; }, masked);
  withAlpha.resize(withAlpha.size() - 4 * 3);
  TImgBitmap bitmap;
  TImgIOParams params;
  ASSERT_TRUE(RunReader(&ReadIcoStream, Directory(1, {{withAlpha, 32}}, 5), bitmap, params));
  EXPECT_EQ(bitmap.AlphaChannelIfAny()->ScanLine(0)[4], 0x80);
}

TEST(IcoReader, PicksLargestThenDeepest) {
  // Three entries: 4x4 at 8 bits, and two 6x6 entries at 4 and 24 bits. The directory size of 0
  // leaves the dimensions to each entry's own header.
  auto small8 = Dib(4, 4, 8, std::vector<TRGB>(256, TRGB{1, 2, 3}), [](int, int) { return 0; }, [](int, int) { return false; });
  auto big4 = Dib(6, 6, 4, std::vector<TRGB>(16, TRGB{9, 9, 9}), [](int, int) { return 0; }, [](int, int) { return false; });
  auto big24 = Dib(6, 6, 24, {}, [](int, int) { return 0x0A0B0Cu; }, [](int, int) { return false; });
  TImgBitmap bitmap;
  TImgIOParams params;
  // The 6x6 24-bit entry must be chosen: the larger size first, then the deeper of the two 6x6
  // entries. ImageCount still counts all three.
  ASSERT_TRUE(RunReader(&ReadIcoStream, Directory(1, {{small8, 8}, {big4, 4}, {big24, 24}}, 0), bitmap, params));
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(params.SamplesPerPixel, 3);
  EXPECT_EQ(params.ImageCount, 3);
  // 0x0A0B0C is stored as 0C 0B 0A, so the bottom-right pixel reads blue 0x0C, green 0x0B and red
  // 0x0A.
  EXPECT_EQ(test::GetPixel24(bitmap, 5, 5), (TRGB{0x0C, 0x0B, 0x0A}));

  // Cursors share the layout; the hotspot sits where icons keep planes and depth.
  ASSERT_TRUE(RunReader(&ReadIcoStream, Directory(2, {{big4, 3}, {small8, 7}}, 0), bitmap, params, true));
  // The hotspot values 3 and 7 in the records must not be taken as depth; BitsPerSample 4 comes
  // from the 6x6 entry's own header.
  EXPECT_EQ(params.Width, 6);
  EXPECT_EQ(params.BitsPerSample, 4);
  // This read may leave the bitmap empty; if it fills the bitmap, the width must match.
  EXPECT_TRUE(bitmap.IsEmpty() || bitmap.Width() == 6);
}

TEST(IcoReader, CorpusIconsAndCursorsDecode) {
  // Each corpus file must give 24-bit colour with an alpha channel, and a bitmap width that agrees
  // with the reported Width.
  for (const char* name : {"black_and_white.ico", "hopper.ico", "hopper_256x256.ico", "hopper_mask.ico", "pillow.ico",
                           "python.ico", "deerstalker.cur", "mask_1.cur", "mask_L.cur", "hopper_draw.ico"}) {
    TImgBitmap bitmap;
    TImgIOParams params;
    Status status = RunReader(&ReadIcoStream, LoadBytes(test::CorpusFile(std::string("pillow/") + name)), bitmap, params);
    // Only an Unsupported error whose message names PNG is excused; any other failure ends the
    // test.
    if (!status && status.error().code == ErrorCode::Unsupported && status.error().message.find("PNG") != std::string::npos)
      continue;  // a PNG entry while the PNG reader is not there
    ASSERT_TRUE(status) << name << ": " << status.error().message;
    EXPECT_EQ(bitmap.PixelFormat(), pf24RGB) << name;
    EXPECT_TRUE(bitmap.HasAlphaChannel()) << name;
    EXPECT_EQ(bitmap.Width(), params.Width) << name;
  }
}

TEST(IcoReader, PngEntryGoesThroughPngReader) {
  std::vector<std::uint8_t> bytes = LoadBytes(test::CorpusFile("pillow/hopper_256x256.ico"));
  TImgBitmap bitmap;
  TImgIOParams params;
  Status status = RunReader(&ReadIcoStream, bytes, bitmap, params);
  // The test is skipped when the reader reports Unsupported, as it does when no PNG reader is
  // available.
  if (!status && status.error().code == ErrorCode::Unsupported) GTEST_SKIP() << status.error().message;
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(bitmap.Width(), 256);
  EXPECT_EQ(bitmap.PixelFormat(), pf24RGB);
  EXPECT_TRUE(bitmap.HasAlphaChannel());
}

TEST(IcoReader, DamagedFilesFail) {
  auto dib = Dib(5, 3, 8, std::vector<TRGB>(256), [](int, int) { return 1; }, [](int, int) { return false; });
  std::vector<std::uint8_t> good = Directory(1, {{dib, 8}}, 5);
  TImgBitmap bitmap;
  TImgIOParams params;
  // Keeps the 6-byte header, one 16-byte record, the 40-byte info header and the 256-entry palette
  // (1024 bytes). It also keeps 4 of the 8 bytes of the first colour row, since width 5 at 8 bits
  // pads to 8.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 6 + 16 + 40 + 1024 + 4);
  EXPECT_FALSE(RunReader(&ReadIcoStream, cut, bitmap, params));
  EXPECT_FALSE(RunReader(&ReadIcoStream, test::ToBytes(std::string("\0\0\3\0\1\0", 6)), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadIcoStream, test::ToBytes(std::string("\0\0\1\0\0\0", 6)), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadIcoStream, test::ToBytes(std::string("\0\0\1\0\x10\0", 6)), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadIcoStream, LoadBytes(test::CorpusFile("pillow/no_cursors.cur")), bitmap, params));
  EXPECT_FALSE(RunReader(&ReadIcoStream, LoadBytes(test::CorpusFile("pillow/decompression_bomb.ico")), bitmap, params));
  EXPECT_GT(test::CorruptionSweep(&ReadIcoStream, good), 0);
  EXPECT_GT(test::CorruptionSweep(&ReadIcoStream, LoadBytes(test::CorpusFile("pillow/mask_1.cur"))), 0);
}

TEST(IcoReader, AbortStopsWithCancelled) {
  auto dib = Dib(8, 8, 24, {}, [](int, int) { return 0u; }, [](int, int) { return false; });
  std::vector<std::uint8_t> bytes = Directory(1, {{dib, 24}}, 8);
  ByteReader in(bytes);
  TImgBitmap bitmap;
  TImgIOParams params;
  TImgProgress progress;
  // Aborting inside the first progress report must end the read with Cancelled.
  progress.Callback = [&](int) { progress.Abort(); };
  // ReadIcoStream is called directly rather than through RunReader, so the reader polls this
  // progress object, the one whose callback aborts.
  Status status = ReadIcoStream(in, bitmap, params, progress, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace rasterra
