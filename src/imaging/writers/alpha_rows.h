#pragma once

#include <cstdint>

namespace rasterra {

/// Packs a row of `width` BGR pixels and its alpha row into four bytes a
/// pixel: B, G, R, A, or R, G, B, A when `kRedFirst`. A null `alpha` packs 255.
template <bool kRedFirst = false>
inline void PackRowWithAlpha(const std::uint8_t* bgr, const std::uint8_t* alpha, int width, std::uint8_t* out) {
  constexpr int kFirst = kRedFirst ? 2 : 0;
  // The alpha test stays out of the pixel loop.
  auto pack = [&](auto alphaAt) {
    for (int x = 0; x < width; ++x, bgr += 3, out += 4) {
      out[0] = bgr[kFirst];
      out[1] = bgr[1];
      out[2] = bgr[2 - kFirst];
      out[3] = alphaAt(x);
    }
  };
  if (alpha)
    pack([alpha](int x) { return alpha[x]; });
  else
    pack([](int) { return std::uint8_t{255}; });
}

}  // namespace rasterra
