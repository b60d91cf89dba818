/*
 * Turns a decoded bitmap upright from its EXIF orientation using the flip and quarter-turn
 * helpers. After a read, it also updates the parameter record to match. The mirrored orientations
 * 5 and 7 are a clockwise quarter turn followed by a flip.
 */
#include "effects/exif_orientation.h"

#include "effects/flip_rotate.h"

namespace rasterra {

Status TurnUpright(TImgBitmap& bitmap, int orientation) {
  switch (orientation) {
    case 2: FlipBitmap(bitmap, kFlipHorizontal); return Ok();
    case 3: Rotate180(bitmap); return Ok();
    case 4: FlipBitmap(bitmap, kFlipVertical); return Ok();
    case 5:  // transposed: row 0 is the left column
      RASTERRA_TRY(RotateQuarterClockwise(bitmap));
      FlipBitmap(bitmap, kFlipHorizontal);
      return Ok();
    case 6: return RotateQuarterClockwise(bitmap);
    case 7:  // transversed: row 0 is the right column, read upwards
      RASTERRA_TRY(RotateQuarterClockwise(bitmap));
      FlipBitmap(bitmap, kFlipVertical);
      return Ok();
    case 8: return RotateQuarterCounterClockwise(bitmap);
    default: return Ok();
  }
}

Status ApplyOrientationAfterRead(TImgBitmap& bitmap, TImgIOParams& params) {
  if (!params.EnableAdjustOrientation) return Ok();
  if (!bitmap.IsEmpty()) RASTERRA_TRY(TurnUpright(bitmap, params.EXIF_Orientation));
  // This runs even for an empty bitmap, so the record reads as upright whenever adjustment was
  // asked for.
  DescribeAsUpright(params);
  return Ok();
}

}  // namespace rasterra
