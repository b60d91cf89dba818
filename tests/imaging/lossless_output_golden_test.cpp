// Fixes the exact bytes of the lossless writers (TIFF LZW with predictor,
// PackBits, GIF after each palette path) for representative images, so that
// any faster encoder, mapper or quantiser is held to the same output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/color_reduction.h"
#include "imaging/io_params.h"
#include "imaging/progress.h"
#include "imaging/writers/gif_writer.h"
#include "imaging/writers/tiff_writer.h"

namespace rasterra {
namespace {

// Photo-like content in integer arithmetic only: colour ramps, a flat disc
// and +-8 noise per channel, so the bytes are the same on every platform.
void MakeGoldenPhoto(TImgBitmap& bitmap, int width, int height, unsigned seed) {
  // The bitmap starts all zero; every pixel is then overwritten by the loop below.
  bitmap.AllocateFilled(width, height, pf24RGB, 0);
  // Each seed gives its own noise sequence, so photos made from different seeds differ.
  unsigned state = seed * 2654435761u + 1;
  auto noise = [&state] {
    // One linear congruential step with unsigned wraparound. Bits 24 to 27 of the new state give
    // 0..15, which the subtraction shifts to -8..7.
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) & 15) - 8;
  };
  // Holds each channel within 0..255 once noise is added, for example 250 + 7 stays 255 and 3 - 8
  // becomes 0.
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      // Integer division keeps the ramps exact. At the top-left pixel r = 128, g = 60 and b = 200;
      // for 257 x 131 at x = 256, y = 130, r is 128 + 99 - 39 = 188.
      int r = 128 + 100 * x / width - 40 * y / height;
      int g = 60 + 150 * y / height;
      int b = 200 - 120 * (x + y) / (width + height);
      const int dx = x - width / 3, dy = y - height / 2;
      // Disc around (width/3, height/2). For 257 x 131 the centre is (85, 65) and the bound is
      // 33667 / 16 = 2104, a radius of about 45 pixels.
      if (dx * dx + dy * dy < width * height / 16) {
        r = 230;
        g = 180;
        b = 40;
      }
      // Bytes go blue first, then green, then red. The noise call order is part of the golden
      // bytes.
      row[0] = clamp(b + noise());
      row[1] = clamp(g + noise());
      row[2] = clamp(r + noise());
    }
  }
}

// A text-like bilevel page: white with blocks of black marks.
void MakeGoldenPage(TImgBitmap& bitmap, int width, int height) {
  // Starts with every bit set, which the comment above calls white.
  bitmap.AllocateFilled(width, height, pf1g, 0xFF);
  unsigned state = 7;
  for (int y = 4; y < height - 4; ++y) {
    // Within each 12 rows, only the first 8 receive marks, which leaves 4-row gaps like line
    // spacing.
    if (y % 12 >= 8) continue;
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 5; x < width - 5; ++x) {
      state = state * 1103515245u + 12345u;
      // Bits are stored most significant first, so x = 10 clears 0x20 in byte 1. Columns whose
      // 23-wide band index gives remainder 3 modulo 4 stay blank, and about two thirds of the
      // other bits are cleared.
      if ((x / 23) % 4 != 3 && (state >> 16) % 3 != 0) row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
  }
}

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  // Uses the 64-bit FNV-1a offset basis and prime, XOR-ing each byte in before the multiply.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

enum class Writer { Tiff, Gif };

struct GoldenCase {
  const char* name;
  std::function<void(TImgBitmap&)> make;
  std::function<void(TImgIOParams&)> setParams;
  Writer writer;
  // Expected output length in bytes. It is checked apart from the hash, so a length change shows
  // on its own.
  std::size_t size;
  std::uint64_t hash;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.name; }

void Photo257(TImgBitmap& b) { MakeGoldenPhoto(b, 257, 131, 1); }

// The make and setParams functions run on a fresh bitmap and default TImgIOParams for each case,
// so nothing carries from one case to the next.
const GoldenCase kCases[] = {
    {"TiffLzwPredictorPhoto", Photo257, [](TImgIOParams& p) { p.TIFF_Compression = 5; }, Writer::Tiff, 77404, 0xf263b1a952546946ull},
    {"TiffLzwPredictorFourStrips", [](TImgBitmap& b) { MakeGoldenPhoto(b, 301, 203, 2); },
     [](TImgIOParams& p) {
       p.TIFF_Compression = 5;
       p.TIFF_StripCount = 3;
     },
     Writer::Tiff, 140326, 0x39f04f75c029644dull},
    {"TiffLzwPaletteFromNetwork", Photo257,
     [](TImgIOParams& p) {
       p.TIFF_Compression = 5;
       p.SamplesPerPixel = 1;
     },
     Writer::Tiff, 27470, 0x787f7a4a09b5d521ull},
    {"TiffLzwFourBitsAfterConvertTo16",
     [](TImgBitmap& b) {
       Photo257(b);
       // Reduces the photo with ConvertTo before writing, so the writer receives a bitmap
       // ConvertTo has already reduced.
       ConvertTo(b, 16, false);
     },
     [](TImgIOParams& p) {
       p.TIFF_Compression = 5;
       p.BitsPerSample = 4;
       p.SamplesPerPixel = 1;
     },
     Writer::Tiff, 5598, 0xa9363bea444905e6ull},
    {"TiffLzwBilevelPage", [](TImgBitmap& b) { MakeGoldenPage(b, 389, 157); },
     [](TImgIOParams& p) {
       p.TIFF_Compression = 5;
       p.BitsPerSample = 1;
       p.SamplesPerPixel = 1;
     },
     Writer::Tiff, 5544, 0x2b6b6d00ee016602ull},
    {"TiffPackBitsPhoto", Photo257, [](TImgIOParams& p) { p.TIFF_Compression = 8; }, Writer::Tiff, 102110, 0x7e09a092c6088ea5ull},
    {"TiffPackBitsBilevelPage", [](TImgBitmap& b) { MakeGoldenPage(b, 389, 157); },
     [](TImgIOParams& p) {
       p.TIFF_Compression = 8;
       p.BitsPerSample = 1;
       p.SamplesPerPixel = 1;
     },
     Writer::Tiff, 5300, 0xd8eb8713a52d486dull},
    {"GifPhotoNetwork", Photo257, [](TImgIOParams&) {}, Writer::Gif, 26641, 0x7fe378af2f4135f6ull},
    {"GifPhotoBoxSplitFourBits", Photo257, [](TImgIOParams& p) { p.BitsPerSample = 4; }, Writer::Gif, 5404, 0x96bc5384052f98edull},
    {"GifPhotoInterlaced", Photo257, [](TImgIOParams& p) { p.GIF_Interlaced = true; }, Writer::Gif, 30775, 0xa5ad7d3c694e9ca9ull},
    {"GifAfterConvertTo16",
     [](TImgBitmap& b) {
       Photo257(b);
       ConvertTo(b, 16, false);
     },
     [](TImgIOParams&) {}, Writer::Gif, 6304, 0x163270478436e239ull},
    {"GifAfterConvertTo256",
     [](TImgBitmap& b) {
       Photo257(b);
       ConvertTo(b, 256, false);
     },
     [](TImgIOParams&) {}, Writer::Gif, 26641, 0x35ab2802dfe81a7dull},
    {"GifAfterConvertTo256Large",
     [](TImgBitmap& b) {
       MakeGoldenPhoto(b, 640, 480, 3);
       ConvertTo(b, 256, false);
     },
     [](TImgIOParams&) {}, Writer::Gif, 204000, 0xb47bac4394800108ull},
};

class LosslessGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LosslessGolden, BytesMatchTheRecordedOutput) {
  const GoldenCase& c = GetParam();
  TImgBitmap bitmap;
  c.make(bitmap);
  TImgIOParams params;
  c.setParams(params);
  MemoryByteWriter out;
  TImgProgress progress;
  // Only two writers exist in the enum, so every case that is not Tiff goes to the GIF writer.
  const Status status = c.writer == Writer::Tiff ? WriteTiffStream(out, bitmap, params, progress)
                                                 : WriteGifStream(out, bitmap, params, progress);
  ASSERT_TRUE(status) << status.error().message;
  char recorded[64];
  // Formats the current size and hash in the same form as the kCases entries. After an intended
  // output change, the failure message shows the new pair ready to replace the recorded one.
  std::snprintf(recorded, sizeof recorded, "%zu, 0x%016llxull", out.Bytes().size(),
                static_cast<unsigned long long>(Fnv1a(out.Bytes())));
  EXPECT_EQ(out.Bytes().size(), c.size) << "now " << recorded;
  EXPECT_EQ(Fnv1a(out.Bytes()), c.hash) << "now " << recorded;
}

INSTANTIATE_TEST_SUITE_P(Cases, LosslessGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rasterra
