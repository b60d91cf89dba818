#pragma once

#include "imaging/bitmap.h"
#include "imaging/io_params.h"
#include "imaging/result.h"

namespace rasterra {

/// Turns and mirrors a decoded image the way its EXIF orientation (1..8) says
/// the camera held it, with its alpha channel. 1 and values outside 1..8 do
/// nothing.
Status TurnUpright(TImgBitmap& bitmap, int orientation);

/// After a read: when the record asks for it, turns the image upright and
/// makes the record describe the turned image (sizes exchanged, orientation 1).
Status ApplyOrientationAfterRead(TImgBitmap& bitmap, TImgIOParams& params);

}  // namespace rasterra
