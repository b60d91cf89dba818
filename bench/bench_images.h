#pragma once

// Synthetic images for the benchmarks, which do not link the test support library.

#include <cstdint>

#include "imaging/bitmap.h"

namespace rasterra::bench {

/// Deterministic photo-like pf24RGB content: smooth colour fields, a hard-edged
/// disc and per-channel noise, so colour counts and runs resemble a photograph.
inline bool MakeBenchPhoto(TImgBitmap& bitmap, int width, int height, unsigned seed = 1) {
  if (!bitmap.Allocate(width, height, pf24RGB)) return false;
  unsigned state = seed * 2654435761u + 1;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) & 15) - 8;
  };
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  const long long discRadiusSquared = static_cast<long long>(width) * height / 16;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      int r = 128 + 100 * x / width - 40 * y / height;
      int g = 60 + 150 * y / height;
      int b = 200 - 120 * (x + y) / (width + height);
      const long long dx = x - width / 3, dy = y - height / 2;
      if (dx * dx + dy * dy < discRadiusSquared) {
        r = 230;
        g = 180;
        b = 40;
      }
      row[0] = clamp(b + noise());
      row[1] = clamp(g + noise());
      row[2] = clamp(r + noise());
    }
  }
  return true;
}

}  // namespace rasterra::bench
