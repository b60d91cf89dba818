#pragma once

#include <vector>

#include "imaging/bitmap.h"

namespace rasterra {

/// A rectangle of pixels; right and bottom are exclusive.
struct TImgRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  TImgRect Grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
  TImgRect Intersected(const TImgRect& o) const;
  friend bool operator==(const TImgRect&, const TImgRect&) = default;
};

/// Soft shadow of a text object, in the object's own pixels.
struct TImgVSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int OffsetX = 0;
  int OffsetY = 0;
  int Intensity = 100;  // 0 .. 100
  TRGB Color{0, 0, 0};
};

/// Pixels the shadow reaches beyond the object: max(2 * max(|ox|, |oy|) + trunc(5 r), 1).
int ShadowMargin(double radius, int offsetX, int offsetY);

/// Integer Gaussian weights of standard deviation `radius` for offsets -k .. k,
/// each exp(-(d / r)^2 / 2) scaled so that the 201 weights of -100 .. 100
/// sum to 65536 and rounded; k is the largest offset whose weight is not 0
/// (at least 1).
std::vector<int> GaussianWeights(double radius);

/// Casts the shadow of the object drawn in a colour plane (pf24RGB) and an
/// alpha plane (pf8g) of the same size. `objectRegion` is the object's region
/// in plane pixels; `radius` and the offsets are in plane pixels too. The
/// alpha is blurred in the object region grown by half the margin (clamped to
/// `blurBounds`), moved by the offsets, and combined with the unblurred alpha
/// in every pixel of the planes.
void ApplySoftShadow(TImgBitmap& colour, TImgBitmap& alpha, const TImgRect& objectRegion,
                     const TImgRect& blurBounds, double radius, int offsetX, int offsetY,
                     int intensity, TRGB shadowColor);

}  // namespace rasterra
