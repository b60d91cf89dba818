// Pixel format conversions of a 4000 x 3000 image.
#include <benchmark/benchmark.h>

#include "imaging/bitmap.h"

namespace {

using namespace rasterra;

// Fills a 4000 by 3000 pf24RGB bitmap; the casts keep the low 8 bits, so x * 7 + y wraps around
// every 256.
void FillGradient(TImgBitmap& bitmap) {
  bitmap.Allocate(4000, 3000, pf24RGB);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 7 + y);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
      row[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
}

void BM_ConvertFrom24(benchmark::State& state) {
  // range(0) carries a TImgPixelFormat value, registered below as pf8g, pf1g and pf32RGB.
  const auto target = static_cast<TImgPixelFormat>(state.range(0));
  TImgBitmap source;
  FillGradient(source);
  for (auto _ : state) {
    state.PauseTiming();
    TImgBitmap bitmap;
    // The copy is kept out of the timing; each pass converts a fresh 24-bit copy because
    // conversion changes the bitmap.
    bitmap.Assign(source);
    state.ResumeTiming();
    bitmap.ConvertToPixelFormat(target);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  // Labels each result with the format name so the three runs can be told apart.
  state.SetLabel(PixelFormatName(target));
}
BENCHMARK(BM_ConvertFrom24)->Arg(pf8g)->Arg(pf1g)->Arg(pf32RGB)->Unit(benchmark::kMillisecond);

void BM_ConvertTo24(benchmark::State& state) {
  const auto from = static_cast<TImgPixelFormat>(state.range(0));
  TImgBitmap source;
  FillGradient(source);
  // Converted once outside the loop, so each pass times only the way back to pf24RGB.
  source.ConvertToPixelFormat(from);
  for (auto _ : state) {
    state.PauseTiming();
    TImgBitmap bitmap;
    bitmap.Assign(source);
    state.ResumeTiming();
    bitmap.ConvertToPixelFormat(pf24RGB);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetLabel(PixelFormatName(from));
}
BENCHMARK(BM_ConvertTo24)->Arg(pf8g)->Arg(pf1g)->Arg(pf32RGB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
