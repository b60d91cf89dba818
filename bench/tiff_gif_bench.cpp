// Encoding speed of the TIFF and GIF writers on page-sized images.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_images.h"
#include "counting_writer.h"
#include "imaging/color_reduction.h"
#include "imaging/writers/gif_writer.h"
#include "imaging/writers/tiff_writer.h"

namespace rasterra {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A scanned text page: white margins, lines of word-like black marks.
const TImgBitmap& BilevelPage() {
  // Built once: the static made runs its initialiser only on the first call, so the returned
  // reference always sees a finished page.
  static TImgBitmap page;
  static bool made = [] {
    TImgBitmap& b = page;
    // Every bit starts set; marks clear bits.
    b.AllocateFilled(kWidth, kHeight, pf1g, 0xFF);
    unsigned state = 7;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return (state >> 16) & 0x7FFF;
    };
    // Text lines start 300 rows down, 60 rows apart, 36 rows tall, and stop so that 300 rows stay
    // free at the bottom.
    for (int line = 300; line + 40 < kHeight - 300; line += 60) {
      int x = 300;
      while (x < kWidth - 400) {
        // Word widths run from 40 to 199 pixels; as x stays below 3600, a word ends before column
        // 3799, inside the row.
        const int word = 40 + static_cast<int>(next() % 160);
        for (int y = line; y < line + 36; ++y) {
          std::uint8_t* row = b.ScanLine(y);
          for (int i = x; i < x + word; ++i)
            if ((next() & 3) != 0 && ((i - x) % 9) < 6) row[i >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (i & 7)));
        }
        // The gap to the next word is 20 to 39 pixels.
        x += word + 20 + static_cast<int>(next() % 20);
      }
    }
    return true;
  }();
  (void)made;
  return page;
}

const TImgBitmap& Photo() {
  static TImgBitmap photo;
  // The same once-only pattern as BilevelPage: the static's initialiser runs MakeBenchPhoto on the
  // first call.
  static bool made = bench::MakeBenchPhoto(photo, kWidth, kHeight);
  (void)made;
  return photo;
}

// Times one writer on a private copy of `source`; each pass starts from `base`.
template <class WriteStream>
void RunWriter(benchmark::State& state, const TImgBitmap& source, WriteStream write, const TImgIOParams& base) {
  // Copied once, outside the loop; every pass writes this same copy.
  TImgBitmap bitmap;
  bitmap.Assign(source);
  std::uint64_t size = 0;
  for (auto _ : state) {
    // A fresh copy of base each pass, so a writer that changes its params cannot affect the next
    // pass.
    TImgIOParams params = base;
    bench::CountingWriter out;
    TImgProgress progress;
    if (!write(out, bitmap, params, progress)) state.SkipWithError("write failed");
    // Size from the last pass, the highest position the writer reached.
    size = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}

// compression goes into TIFF_Compression as given; bits and samples are 1 and 1 for the page, 8
// and 3 for the photo.
void RunTiff(benchmark::State& state, const TImgBitmap& source, int compression, int bits, int samples) {
  TImgIOParams params;
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  params.TIFF_Compression = compression;
  RunWriter(state, source, WriteTiffStream, params);
}

void RunGif(benchmark::State& state, const TImgBitmap& source) {
  RunWriter(state, source, WriteGifStream, TImgIOParams{});
}

void BM_TiffBilevelLzw(benchmark::State& state) { RunTiff(state, BilevelPage(), 5, 1, 1); }
void BM_TiffBilevelPackBits(benchmark::State& state) { RunTiff(state, BilevelPage(), 8, 1, 1); }
void BM_TiffBilevelGroup4(benchmark::State& state) { RunTiff(state, BilevelPage(), 4, 1, 1); }
void BM_TiffPhotoLzw(benchmark::State& state) { RunTiff(state, Photo(), 5, 8, 3); }
void BM_TiffPhotoPackBits(benchmark::State& state) { RunTiff(state, Photo(), 8, 8, 3); }

// The GIF writer's whole job on a photo: palette of 256, mapping, LZW.
void BM_Gif256Photo(benchmark::State& state) { RunGif(state, Photo()); }

// The same after ConvertTo(256): the writer finds the colours as an exact list.
void BM_Gif256PhotoPreReduced(benchmark::State& state) {
  TImgBitmap bitmap;
  bitmap.Assign(Photo());
  // Reduced once outside the timing; RunWriter then copies the reduced bitmap.
  ConvertTo(bitmap, 256, false);
  RunGif(state, bitmap);
}

BENCHMARK(BM_TiffBilevelLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffBilevelPackBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffBilevelGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffPhotoLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffPhotoPackBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif256Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif256PhotoPreReduced)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();
