#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/codec.h"

namespace rasterra::bench {

/// Times `reader` decoding `file` (an image of `pixels` pixels) from memory.
/// Each pass starts from an empty bitmap and allocates, as a fresh load does.
inline void RunDecode(benchmark::State& state, ImageReader reader, const std::vector<std::uint8_t>& file,
                      std::int64_t pixels, bool paramsOnly = false) {
  ReadOptions options;
  options.paramsOnly = paramsOnly;
  for (auto _ : state) {
    ByteReader in(file);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    Status status = reader(in, bitmap, params, progress, options);
    if (!status) state.SkipWithError(status.error().message.c_str());
    benchmark::DoNotOptimize(bitmap.IsEmpty() ? nullptr : bitmap.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

}  // namespace rasterra::bench
