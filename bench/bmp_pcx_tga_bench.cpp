// Decoding speed of the BMP, PCX and Targa readers on a 4000 x 3000 photo-like
// image held in memory. Inputs are encoded once, here, by the files' layout
// rules (uncompressed rows, BMP RLE8, PCX plane runs, Targa packets).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_images.h"
#include "decode_loop.h"
#include "imaging/formats/bmp_format.h"
#include "imaging/formats/pcx_format.h"
#include "imaging/formats/tga_format.h"
#include "imaging/readers/bmp_reader.h"
#include "imaging/readers/pcx_reader.h"
#include "imaging/readers/tga_reader.h"

namespace rasterra {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Every encoder below sizes its file from these constants, not from the photo, so they must match
// the size passed to MakeBenchPhoto in Photo().
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Widened to 64 bits before the multiply: 4000 × 3000 gives 12,000,000, the item count of every
// benchmark here.
constexpr std::int64_t kPixels = std::int64_t{kWidth} * kHeight;

// Generated on the first call and kept for the program's life; the IsEmpty test makes later calls
// reuse it, so all encoders read one shared image.
const TImgBitmap& Photo() {
  static TImgBitmap photo;
  if (photo.IsEmpty()) bench::MakeBenchPhoto(photo, kWidth, kHeight);
  return photo;
}

// Stores the low 16 bits of v little-endian at b[at]; b must already hold at + 2 bytes, since
// indexing does not grow it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds the file header, info header and palette in one zero-filled block. Offsets 10, 14, 18,
// 22, 26, 28 and 30 hold the pixel-data offset, header size, width, height, planes, bit count and
// compression of the standard BMP layout. Example: 256 colours puts the pixels 1024 bytes after
// the two headers.
Bytes BmpHeaders(int bitCount, std::uint32_t compression, int colours) {
  const std::size_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * static_cast<std::size_t>(colours);
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, kBmpInfoHeaderSize);
  Put32(b, 18, kWidth);
  // A positive height tells a BMP reader that rows are stored bottom-up.
  Put32(b, 22, kHeight);
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(bitCount));
  Put32(b, 30, compression);
  // Palette entry i gets i in blue, green and red; its fourth byte stays zero.
  for (int i = 0; i < colours; ++i) std::memset(&b[kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * i], i, 3);
  return b;
}

const Bytes& Bmp24() {
  static Bytes file;
  if (file.empty()) {
    file = BmpHeaders(24, kBmpCompressionNone, 0);
    // Rows go last to first because of the bottom-up height; bytes are copied unchanged because
    // the photo already stores blue, green, red, as BMP does.
    for (int y = kHeight - 1; y >= 0; --y)
      file.insert(file.end(), Photo().ScanLine(y), Photo().ScanLine(y) + Photo().RowLen());
  }
  return file;
}

/// Grey indices (the green channel, in steps of 8 so that runs occur).
const Bytes& Bmp8Rle() {
  static Bytes file;
  if (!file.empty()) return file;
  file = BmpHeaders(8, kBmpCompressionRle8, 256);
  std::vector<std::uint8_t> row(kWidth);
  for (int y = kHeight - 1; y >= 0; --y) {
    const std::uint8_t* src = Photo().ScanLine(y);
    // Masking off the low three bits leaves only multiples of 8, so neighbouring noisy values
    // often fall on the same index.
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<std::uint8_t>(src[3 * x + 1] & 0xF8);
    for (int x = 0; x < kWidth;) {
      int run = 1;
      while (x + run < kWidth && run < 255 && row[x + run] == row[x]) ++run;
      // Two or more equal indices become an encoded pair: count, then index.
      if (run >= 2) {
        file.insert(file.end(), {static_cast<std::uint8_t>(run), row[x]});
        x += run;
        continue;
      }
      // The literal grows until the next two bytes are equal, leaving any pair that could open a
      // run to the run branch. Example: 5, 6, 7, 7 at x gives a literal of 2 (5 and 6), then a run
      // of two 7s.
      int literal = 1;
      while (x + literal < kWidth && literal < 255 &&
             !(x + literal + 1 < kWidth && row[x + literal] == row[x + literal + 1]))
        ++literal;
      // Absolute mode is 0 followed by a count, and counts 0, 1 and 2 after a 0 mean end of line,
      // end of bitmap and delta, so literals shorter than 3 are written as runs of one.
      if (literal < 3) {
        for (int i = 0; i < literal; ++i) file.insert(file.end(), {1, row[x + i]});
      } else {
        file.insert(file.end(), {0, static_cast<std::uint8_t>(literal)});
        file.insert(file.end(), row.begin() + x, row.begin() + x + literal);
        // Absolute data must end on a 16-bit boundary, so an odd count gets one padding byte.
        if (literal & 1) file.push_back(0);
      }
      x += literal;
    }
    // End-of-line escape after each row.
    file.insert(file.end(), {0, 0});
  }
  // End-of-bitmap escape closes the data.
  file.insert(file.end(), {0, 1});
  return file;
}

const Bytes& Pcx24() {
  static Bytes file;
  if (!file.empty()) return file;
  // Three 8-bit planes, each kWidth bytes per row; xMax and yMax are inclusive bounds, hence the
  // minus one.
  PcxHeader h;
  h.bitsPerPixel = 8;
  h.planes = 3;
  h.xMax = kWidth - 1;
  h.yMax = kHeight - 1;
  h.bytesPerLine = kWidth;
  file.resize(kPcxHeaderSize);
  StorePcxHeader(h, file.data());
  // PCX rows run top to bottom, unlike the BMP inputs.
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = Photo().ScanLine(y);
    // Planes go 2, 1, 0, taking red, green and blue in turn from the photo's blue-green-red bytes.
    for (int plane = 2; plane >= 0; --plane) {
      // Runs are searched within one plane of one row, so none crosses a plane or row boundary.
      for (int x = 0; x < kWidth;) {
        const std::uint8_t v = src[3 * x + plane];
        int run = 1;
        while (x + run < kWidth && run < kPcxMaxRun && src[3 * (x + run) + plane] == v) ++run;
        // A lone byte is written bare only when it does not carry the kPcxRunFlag bits; otherwise
        // a reader would take it for a count, so it goes out as a run of one.
        if (run > 1 || (v & kPcxRunFlag) == kPcxRunFlag)
          file.push_back(static_cast<std::uint8_t>(kPcxRunFlag | run));
        file.push_back(v);
        x += run;
      }
    }
  }
  return file;
}

const Bytes& Tga32Rle() {
  static Bytes file;
  if (!file.empty()) return file;
  // 32-bit pixels, and a descriptor holding the top-down flag and 8 alpha bits.
  TgaHeader h;
  h.imageType = kTgaTypeRleTrueColor;
  h.width = kWidth;
  h.height = kHeight;
  h.pixelDepth = 32;
  h.descriptor = kTgaDescTopDown | 8;
  file.resize(kTgaHeaderSize);
  StoreTgaHeader(h, file.data());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 4);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* src = Photo().ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      // Blue, green and red copied unchanged, which is Targa's byte order, with alpha placed as
      // the fourth byte.
      std::memcpy(&row[4 * x], src + 3 * x, 3);
      row[4 * x + 3] = static_cast<std::uint8_t>(x & 0xF0);  // runs of 16 equal alpha values
    }
    for (int x = 0; x < kWidth;) {
      // A packet holds at most kTgaMaxPacketPixels pixels and never runs past the row's end.
      const int count = std::min(kTgaMaxPacketPixels, kWidth - x);
      // The header byte holds the pixel count minus one; the pixels follow as literal bytes.
      file.push_back(static_cast<std::uint8_t>(count - 1));
      file.insert(file.end(), row.begin() + 4 * x, row.begin() + 4 * (x + count));
      x += count;
    }
  }
  return file;
}

// Items are the image's pixels, so the reported rate is pixels per second.
void BM_ReadBmp24(benchmark::State& state) { bench::RunDecode(state, ReadBmpStream, Bmp24(), kPixels); }
void BM_ReadBmp8Rle(benchmark::State& state) { bench::RunDecode(state, ReadBmpStream, Bmp8Rle(), kPixels); }
// The same 24-bit file with options.paramsOnly set, which is why it is reported in microseconds
// below.
void BM_ReadBmpParamsOnly(benchmark::State& state) { bench::RunDecode(state, ReadBmpStream, Bmp24(), kPixels, true); }
void BM_ReadPcx24Rle(benchmark::State& state) { bench::RunDecode(state, ReadPcxStream, Pcx24(), kPixels); }
void BM_ReadTga32Rle(benchmark::State& state) { bench::RunDecode(state, ReadTgaStream, Tga32Rle(), kPixels); }

BENCHMARK(BM_ReadBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBmp8Rle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBmpParamsOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadPcx24Rle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTga32Rle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();
