#include "imaging/color_reduction.h"

namespace rasterra {

ColorReductionSettings& ProcessColorReductionSettings() {
  static ColorReductionSettings settings;
  return settings;
}

bool ConvertTo24Bit(TImgBitmap& bitmap, TImgProgress*) {
  if (bitmap.PixelFormat() != pf1g) return true;
  return bitmap.ConvertToPixelFormat(pf24RGB);
}

bool ConvertTo(TImgBitmap&, int, bool, TImgProgress*) { return false; }

bool ConvertToBWOrdered(TImgBitmap&, TImgProgress*) { return false; }

bool QuantizeToIndexed(const TImgBitmap&, TImgBitmap&, int) { return false; }

bool DitherOrderedToBilevel(const TImgBitmap&, TImgBitmap&, TImgProgress*) { return false; }

}  // namespace rasterra
