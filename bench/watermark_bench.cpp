// Watermark costs on a 12-megapixel image: the text watermark (glyphs drawn
// at twice the size, soft shadow, reduction, blend) and the image watermark
// merge (canvas fill, full-image copy, translucent blend of the mark).

#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "effects/effect_chain.h"
#include "effects/layers.h"

namespace rasterra {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

TEffectSettings TextSettings(bool shadow, bool background, int width, int height, int points) {
  TEffectSettings s;
  s.WatermarkTextEnabled = true;
  s.TextShadow = shadow;
  s.TextBackground = background;
  s.TextWidth = width;
  s.TextHeight = height;
  s.TextFontSize = points;
  s.WatermarkText = "Copyright by YourName, all rights reserved. Rasterra batch conversion.";
  return s;
}

void RunText(benchmark::State& state, const TEffectSettings& settings) {
  TImageVect view;
  if (!bench::MakeBenchPhoto(view.Bitmap(), kWidth, kHeight)) {
    state.SkipWithError("no memory for the image");
    return;
  }
  for (auto _ : state) {
    Status status = ApplyTextWatermark(view, settings);
    if (!status) {
      state.SkipWithError(status.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(view.Bitmap().ScanLine(0));
  }
}

// The default text box: 500 x 50, 15 points, bottom right.
void BM_TextWatermarkDefault(benchmark::State& state) {
  RunText(state, TextSettings(false, false, 500, 50, 15));
}
void BM_TextWatermarkShadowBackground(benchmark::State& state) {
  RunText(state, TextSettings(true, true, 500, 50, 15));
}
// A large box across half the image with big letters.
void BM_TextWatermarkLargeShadow(benchmark::State& state) {
  RunText(state, TextSettings(true, false, 2000, 600, 72));
}

// Merging a 600 x 300 mark at transparency 128 into the image.
void BM_ImageWatermarkMerge(benchmark::State& state) {
  TImgLayerList layers;
  TImgBitmap mark;
  if (!bench::MakeBenchPhoto(*layers[0].Bitmap, kWidth, kHeight) ||
      !bench::MakeBenchPhoto(mark, 600, 300, 7)) {
    state.SkipWithError("no memory for the images");
    return;
  }
  for (auto _ : state) {
    layers.AddLayer(0, 0, pf24RGB, kWidth - 600, kHeight - 300);
    layers.Current().Bitmap->Assign(mark);
    layers.Current().ClipToBackground = true;
    layers.Current().Transparency = static_cast<int>(state.range(0));
    Status status = MergeLayers(layers, TRGB{115, 115, 115});
    if (!status) {
      state.SkipWithError(status.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(layers[0].Bitmap->ScanLine(0));
  }
}

BENCHMARK(BM_TextWatermarkDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWatermarkShadowBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWatermarkLargeShadow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageWatermarkMerge)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rasterra

BENCHMARK_MAIN();
