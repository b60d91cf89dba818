#pragma once

#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// Flip directions as the effect settings pass them.
enum TFlipDirection : int {
  kFlipHorizontal = 0,  // left and right exchanged
  kFlipVertical = 1,    // top and bottom exchanged
};

/// Mirrors the image (and its alpha channel) in place. An empty bitmap is left alone.
void FlipBitmap(TImgBitmap& bitmap, TFlipDirection direction);

/// One quarter turn counter-clockwise: W x H becomes H x W, pixel (x, y)
/// moves to (y, W - 1 - x). The alpha channel turns with the pixels.
Status RotateQuarterCounterClockwise(TImgBitmap& bitmap);
/// One quarter turn clockwise: pixel (x, y) moves to (H - 1 - y, x).
Status RotateQuarterClockwise(TImgBitmap& bitmap);
/// Half turn: the same as both flips.
void Rotate180(TImgBitmap& bitmap);

/// Turns by `angle` degrees, positive counter-clockwise, in quarter turns: the
/// angle is normalised to (-360, 360) with millidegree precision, then quarter
/// turns are applied while it lies beyond +-45. Angles between quarter turns
/// are rounded to the nearest one. 0 does nothing.
Status RotateBitmap(TImgBitmap& bitmap, double angle);

}  // namespace rasterra
