// Colour reduction of a 4000 x 3000 photo-like image.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_images.h"
#include "imaging/color_reduction.h"
#include "imaging/quantizer.h"

namespace {

using namespace rasterra;

// Photo() sizes the image from these, and the item count of every benchmark uses them too.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Generated on the first call; every benchmark copies from it and leaves it unchanged.
const TImgBitmap& Photo() {
  static TImgBitmap photo;
  if (photo.IsEmpty()) bench::MakeBenchPhoto(photo, kWidth, kHeight);
  return photo;
}

// ConvertTo(n) in place; the copy of the source is not timed.
void BM_ConvertTo(benchmark::State& state) {
  // range(0) is the colour count, 256 or 16 from the registration below.
  const int colors = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TImgBitmap bitmap;
    // A fresh copy each pass, because ConvertTo changes the bitmap in place and a second pass
    // would otherwise start from already reduced pixels.
    bitmap.Assign(Photo());
    state.ResumeTiming();
    ConvertTo(bitmap, colors, false);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  // Items are pixels, so the rate reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertTo)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a palette writer does after ConvertTo(n): find the exact list again
// and map every pixel to an index.
void BM_IndexReducedImage(benchmark::State& state) {
  const int colors = static_cast<int>(state.range(0));
  // Reduced once, outside the timed loop, so only palette search and mapping are measured.
  TImgBitmap reduced;
  reduced.Assign(Photo());
  ConvertTo(reduced, colors, false);
  std::vector<std::uint8_t> indices(kWidth);
  for (auto _ : state) {
    // Room for 256 entries whichever reduction was applied, so the 16-colour case gets the same
    // capacity.
    std::vector<TRGB> palette(256);
    TImgQuantizer quantizer(reduced, 256, palette.data());
    // indices holds a single row and is overwritten by each row in turn.
    for (int y = 0; y < kHeight; ++y) quantizer.MapRow(reduced.ScanLine(y), indices.data(), kWidth);
    benchmark::DoNotOptimize(indices.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_IndexReducedImage)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToBWOrdered(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TImgBitmap bitmap;
    bitmap.Assign(Photo());
    state.ResumeTiming();
    ConvertToBWOrdered(bitmap);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertToBWOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
