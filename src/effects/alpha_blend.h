#pragma once

#include <cstdint>

namespace rasterra {

/// One channel moved toward `over` by a/256 of the distance, rounded down:
/// old + floor((new - old) * a / 256). a = 255 over 0 gives 254, not 255.
inline std::uint8_t BlendChannel(std::uint8_t old, std::uint8_t over, int a) {
  // The shift of a negative product rounds toward minus infinity, i.e. floor.
  return static_cast<std::uint8_t>(old + (((over - old) * a) >> 8));
}

/// Blends `pixels` 3-byte pixels of `src` over `dst` with one alpha for all.
inline void BlendRow24(std::uint8_t* dst, const std::uint8_t* src, int pixels, int a) {
  for (int i = 0; i < pixels * 3; ++i) dst[i] = BlendChannel(dst[i], src[i], a);
}

/// Blends 3-byte pixels with a per-pixel alpha taken through `alphaLut`.
inline void BlendRow24(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha,
                       const std::uint8_t* alphaLut, int pixels) {
  for (int x = 0; x < pixels; ++x, dst += 3, src += 3) {
    const int a = alphaLut[alpha[x]];
    dst[0] = BlendChannel(dst[0], src[0], a);
    dst[1] = BlendChannel(dst[1], src[1], a);
    dst[2] = BlendChannel(dst[2], src[2], a);
  }
}

}  // namespace rasterra
