#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/checked_math.h"
#include "imaging/codec.h"

namespace rasterra::fuzz {

/// Runs a reader over fuzz input in parameters-only and full mode.
inline int FuzzReader(ImageReader reader, const std::uint8_t* data, std::size_t size) {
  ReaderPixelLimit() = std::uint64_t{1} << 24;
  for (bool paramsOnly : {true, false}) {
    ByteReader in(data, size);
    TImgBitmap bitmap;
    TImgIOParams params;
    TImgProgress progress;
    ReadOptions options;
    options.paramsOnly = paramsOnly;
    (void)reader(in, bitmap, params, progress, options);
  }
  return 0;
}

}  // namespace rasterra::fuzz
