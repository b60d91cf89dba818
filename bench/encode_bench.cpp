// JPEG and PNG encoding of a 4000 x 3000 photo-like image, written to a sink
// that only counts bytes, so the figures are the encoders' own.
#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "counting_writer.h"
#include "imaging/writers/jpeg_writer.h"
#include "imaging/writers/png_writer.h"

namespace {

using namespace rasterra;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Generated on the first call and shared by both encoders.
TImgBitmap& Photo() {
  static TImgBitmap photo;
  if (photo.IsEmpty()) bench::MakeBenchPhoto(photo, kWidth, kHeight);
  return photo;
}

template <class Writer>
void RunEncoder(benchmark::State& state, Writer write, TImgIOParams params) {
  TImgBitmap& photo = Photo();
  // Holds the size from the last pass; CountingWriter::Size is the highest position reached, so
  // bytes rewritten after a Seek are not counted twice.
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bench::CountingWriter out;
    TImgProgress progress;
    if (!write(out, photo, params, progress)) state.SkipWithError("encoder failed");
    bytes = out.Size();
  }
  // Reported beside the timing so that file size and speed can be compared per setting.
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegEncode(benchmark::State& state) {
  TImgIOParams params;
  // range(0) is the quality, 90 in the registration below.
  params.JPEG_Quality = static_cast<int>(state.range(0));
  RunEncoder(state, WriteJpegStream, params);
}
BENCHMARK(BM_JpegEncode)->Arg(90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state) {
  TImgIOParams params;
  params.PNG_Compression = static_cast<int>(state.range(0));
  RunEncoder(state, WritePngStream, params);
}
// range(0) is the compression level; Iterations(2) fixes the pass count at two instead of letting
// the library choose it.
BENCHMARK(BM_PngEncode)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
