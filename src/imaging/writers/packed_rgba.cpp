/*
 * Packs a bitmap into a top-down, tightly packed 8-bit RGB or RGBA buffer for encoders that take
 * interleaved samples. PackRgba checks the size with CheckEncodableSize, and it chooses four
 * channels only when TranslucentAlpha returns an alpha bitmap. It then sizes the buffer with
 * overflow-checked products, brings the pixels to pf24RGB through Rgb24Image, and fills the rows
 * with PackTopDownRgba.
 */
#include "imaging/writers/packed_rgba.h"

#include <new>
#include <string>

#include "imaging/checked_math.h"
#include "imaging/writers/alpha_rows.h"
#include "imaging/writers/working_image.h"

namespace rasterra {

void PackTopDownRgba(const TImgBitmap& rgb, const TImgBitmap* alpha, std::uint8_t* out, std::size_t stride) {
  const int width = rgb.Width();
  const int height = rgb.Height();
  // Each output row starts `stride` bytes after the previous one.
  for (int y = 0; y < height; ++y, out += stride) {
    const std::uint8_t* bgr = rgb.ScanLine(y);
    if (alpha) {
      PackRowWithAlpha<true>(bgr, alpha->ScanLine(y), width, out);
      continue;
    }
    std::uint8_t* rgbOut = out;
    for (int x = 0; x < width; ++x, bgr += 3, rgbOut += 3) {
      // Stored blue-green-red samples are written out as red-green-blue.
      rgbOut[0] = bgr[2];
      rgbOut[1] = bgr[1];
      rgbOut[2] = bgr[0];
    }
  }
}

Status CheckEncodableSize(const TImgBitmap& bitmap, const char* format, int maxSide) {
  const std::string name(format);
  // An empty bitmap is reported as Internal.
  if (bitmap.IsEmpty() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return MakeError(ErrorCode::Internal, name + ": no image to write");
  // Each side is checked against the limit on its own.
  if (bitmap.Width() > maxSide || bitmap.Height() > maxSide)
    return MakeError(ErrorCode::LimitExceeded, name + ": " + std::to_string(bitmap.Width()) + " x " +
                                                   std::to_string(bitmap.Height()) + " exceeds the " +
                                                   std::to_string(maxSide) + " pixels per side " + name + " holds");
  return Ok();
}

Result<PackedRgba> PackRgba(const TImgBitmap& bitmap, const char* format, int maxSide) {
  RASTERRA_TRY(CheckEncodableSize(bitmap, format, maxSide));
  const std::string name(format);
  PackedRgba packed;
  packed.width = bitmap.Width();
  packed.height = bitmap.Height();
  const TImgBitmap* alpha = TranslucentAlpha(bitmap);
  packed.channels = alpha ? 4 : 3;
  // For example, width 1000 with alpha gives a stride of 4000, and a height of 500 gives 2000000
  // bytes. A product too large for size_t gives Overflow instead.
  auto stride = CheckedMul<std::size_t>(static_cast<std::size_t>(packed.width), packed.channels);
  auto size = stride ? CheckedMul<std::size_t>(*stride, static_cast<std::size_t>(packed.height)) : std::nullopt;
  if (!size) return MakeError(ErrorCode::Overflow, name + ": the image is too large to pack");
  packed.stride = *stride;

  TImgBitmap rgbCopy;
  const TImgBitmap* rgb = Rgb24Image(bitmap, rgbCopy);
  if (!rgb) return MakeError(ErrorCode::OutOfMemory, name + ": no memory for a 24-bit copy");
  // A failed allocation is reported as OutOfMemory with the requested byte count, rather than
  // thrown.
  try {
    packed.pixels.resize(*size);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::OutOfMemory, name + ": no memory for " + std::to_string(*size) + " bytes of pixels");
  }
  PackTopDownRgba(*rgb, alpha, packed.pixels.data(), packed.stride);
  return packed;
}

}  // namespace rasterra
