/*
 * Gives writers a pf24RGB view of a bitmap and its usable alpha channel. Rgb24Image returns the
 * source itself when it is already pf24RGB; otherwise it fills the caller's copy, which must
 * outlive the returned pointer. TranslucentAlpha takes MatchingAlpha's result and keeps it only
 * when some value is below 255.
 */
#include "imaging/writers/working_image.h"

#include <algorithm>

namespace rasterra {

const TImgBitmap* Rgb24Image(const TImgBitmap& source, TImgBitmap& copy) {
  if (source.PixelFormat() == pf24RGB) return &source;
  if (!copy.Assign(source)) return nullptr;
  copy.RemoveAlphaChannel();
  if (!copy.ConvertToPixelFormat(pf24RGB)) return nullptr;
  return &copy;
}

const TImgBitmap* MatchingAlpha(const TImgBitmap& bitmap) {
  const TImgBitmap* alpha = bitmap.AlphaChannelIfAny();
  if (!alpha || alpha->IsEmpty() || alpha->PixelFormat() != pf8g || alpha->Width() != bitmap.Width() ||
      alpha->Height() != bitmap.Height())
    return nullptr;
  return alpha;
}

const TImgBitmap* TranslucentAlpha(const TImgBitmap& bitmap) {
  const TImgBitmap* alpha = MatchingAlpha(bitmap);
  if (!alpha) return nullptr;
  const int w = alpha->Width();
  const int h = alpha->Height();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = alpha->ScanLine(y);
    // The scan stops at the first row with a value under 255. A channel that is 255 everywhere
    // gives null, so the image can be treated as opaque.
    if (std::any_of(row, row + w, [](std::uint8_t a) { return a != 255; })) return alpha;
  }
  return nullptr;
}

}  // namespace rasterra
