#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace rasterra {

/// a * b, or nullopt when the product does not fit in T.
template <class T>
std::optional<T> CheckedMul(T a, T b) {
  T out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

/// a + b, or nullopt when the sum does not fit in T.
template <class T>
std::optional<T> CheckedAdd(T a, T b) {
  T out;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

/// Largest width or height accepted from a file.
inline constexpr std::int32_t kMaxImageSide = 1 << 20;

/// Largest raster a bitmap holds, in pixels, whatever a setting allows.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 31;

/// True when a w x h image is within the limits above.
inline bool ImageSizeAcceptable(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
         static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= kMaxImagePixels;
}

}  // namespace rasterra
