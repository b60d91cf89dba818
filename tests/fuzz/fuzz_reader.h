#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/codec.h"

namespace rasterra::fuzz {

/// Whether the last full read of FuzzReader failed with an error (the way a
/// damaged file must end); the replay program checks it for kept crashers.
inline bool& LastFullReadRefused() {
  static bool refused = false;
  return refused;
}

/// Large enough for every seed, small enough to keep each run fast.
inline constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 24;

/// Runs a reader over fuzz input in parameters-only and full mode.
inline int FuzzReader(ImageReader reader, const std::uint8_t* data, std::size_t size,
                      std::uint64_t maxPixels = kFuzzMaxPixels) {
  for (bool paramsOnly : {true, false}) {
    ByteReader in(data, size);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    ReadOptions options;
    options.paramsOnly = paramsOnly;
    options.maxPixels = maxPixels;
    const bool ok = static_cast<bool>(reader(in, bitmap, params, progress, options));
    if (!paramsOnly) LastFullReadRefused() = !ok;
  }
  return 0;
}

}  // namespace rasterra::fuzz
