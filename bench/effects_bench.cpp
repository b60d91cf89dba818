// Resampling and rotation of a 4000 x 3000 photo-like image.

#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "effects/flip_rotate.h"
#include "effects/resample.h"

namespace rasterra {
namespace {

// Generated on the first call and shared by both benchmarks; BM_Rotate90 works on its own copy.
const TImgBitmap& Photo() {
  static TImgBitmap photo;
  if (photo.IsEmpty()) bench::MakeBenchPhoto(photo, 4000, 3000);
  return photo;
}

void BM_Resample(benchmark::State& state, TResampleFilter filter, int percent) {
  const TImgBitmap& source = Photo();
  // Both sides scale by percent: 50 gives 2000 by 1500, 200 gives 8000 by 6000.
  const int w = source.Width() * percent / 100, h = source.Height() * percent / 100;
  // range(0) fills the second field of ResampleOptions; the first keeps its default.
  const ResampleOptions options{{}, static_cast<int>(state.range(0))};
  for (auto _ : state) {
    // A new destination each pass, so allocating the output is part of the timing.
    TImgBitmap dest;
    if (!ResampleBitmap(source, dest, w, h, filter, options)) state.SkipWithError("resample failed");
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * source.Width() * source.Height());
}

void BM_Rotate90(benchmark::State& state) {
  TImgBitmap image;
  // Rotated in place, so width and height swap every pass; the item count multiplies them, which
  // the swap leaves unchanged.
  image.Assign(Photo());
  for (auto _ : state) {
    if (!RotateQuarterCounterClockwise(image)) state.SkipWithError("rotate failed");
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * image.Width() * image.Height());
}

// The argument is the number of workers of the kernel engine (0 = one per core).
BENCHMARK_CAPTURE(BM_Resample, Lanczos3_50, rfLanczos3, 50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Lanczos3_200, rfLanczos3, 200)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, FastLinear_50, rfFastLinear, 50)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Bicubic_50, rfBicubic, 50)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();
