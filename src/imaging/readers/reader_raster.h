#pragma once

// Small pieces every library-backed reader needs: a zeroed raster of a checked
// size, the per-row progress and abort step, and RGBA rows stored as
// blue-green-red plus an alpha plane.

#include <cstdint>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/checked_math.h"
#include "imaging/progress.h"
#include "imaging/result.h"

namespace rasterra {

/// Replaces the bitmap with a zero-filled raster (so rows a damaged file never
/// reaches stay black) and, when asked, an opaque alpha channel.
inline Status AllocateReaderRaster(TImgBitmap& bitmap, std::int64_t width, std::int64_t height,
                                   TImgPixelFormat format, bool withAlpha, const char* formatName) {
  if (!ImageSizeAcceptable(width, height))
    return MakeError(ErrorCode::LimitExceeded, std::string(formatName) + ": image size " +
                                                   std::to_string(width) + " x " +
                                                   std::to_string(height) + " is not acceptable");
  bitmap.RemoveAlphaChannel();
  if (!bitmap.AllocateFilled(static_cast<int>(width), static_cast<int>(height), format, 0))
    return MakeError(ErrorCode::OutOfMemory, std::string(formatName) + ": cannot allocate " +
                                                 std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels");
  if (withAlpha && bitmap.AlphaChannel().IsEmpty()) {
    bitmap.RemoveAlphaChannel();
    return MakeError(ErrorCode::OutOfMemory, std::string(formatName) + ": cannot allocate the alpha channel");
  }
  return Ok();
}

/// Counts one decoded row; fails with Cancelled once the abort flag is set.
inline Status ReaderRowDone(TImgProgress& progress, const char* formatName) {
  progress.Row();
  if (progress.Aborted()) return MakeError(ErrorCode::Cancelled, std::string(formatName) + ": reading was stopped");
  return Ok();
}

/// Stores `width` pixels of red, green, blue, alpha bytes as a pf24RGB row and
/// an alpha row (alpha may be null when the image keeps no alpha).
inline void StoreRgbaRow(const std::uint8_t* rgba, int width, std::uint8_t* bgr, std::uint8_t* alpha) {
  for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    bgr[0] = rgba[2];
    bgr[1] = rgba[1];
    bgr[2] = rgba[0];
  }
  if (alpha) {
    rgba -= static_cast<std::ptrdiff_t>(width) * 4;
    for (int x = 0; x < width; ++x) alpha[x] = rgba[4 * x + 3];
  }
}

/// Stores `width` pixels of red, green, blue bytes as a pf24RGB row.
inline void StoreRgbRow(const std::uint8_t* rgb, int width, std::uint8_t* bgr) {
  for (int x = 0; x < width; ++x, rgb += 3, bgr += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

/// The alpha row of `row`, or null when the bitmap has no alpha channel.
inline std::uint8_t* AlphaRow(TImgBitmap& bitmap, int row) {
  return bitmap.HasAlphaChannel() ? bitmap.AlphaChannel().ScanLine(row) : nullptr;
}

}  // namespace rasterra
