#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// The image as the codec libraries take it: top-down rows of R, G, B bytes,
/// with A after them when the image has translucent pixels.
struct PackedRgba {
  int width = 0;
  int height = 0;
  int channels = 3;        // 3 or 4
  std::size_t stride = 0;  // bytes from one row to the next
  std::vector<std::uint8_t> pixels;

  bool HasAlpha() const { return channels == 4; }
};

/// Ok when `bitmap` has pixels and no side above `maxSide`; else an error
/// that `format` opens.
Status CheckEncodableSize(const TImgBitmap& bitmap, const char* format, int maxSide);

/// Packs `bitmap` (any pixel format, its alpha channel when it has one) for
/// an encoder; `format` names the codec in the messages. Fails on an empty
/// image, a side above `maxSide` or memory that cannot be had.
Result<PackedRgba> PackRgba(const TImgBitmap& bitmap, const char* format, int maxSide);

/// Packs pf24RGB rows and their pf8g alpha (or null) into top-down rows of
/// R, G, B(, A), `stride` bytes apart from `out`.
void PackTopDownRgba(const TImgBitmap& rgb, const TImgBitmap* alpha, std::uint8_t* out, std::size_t stride);

}  // namespace rasterra
