#pragma once

#include "effects/resample.h"

namespace rasterra {

/// Nearest pixel by truncation (rfNone), for every pixel format: destination
/// pixel (x, y) copies source pixel (trunc(srcW / dstW * x), trunc(srcH / dstH * y)),
/// bit by bit for pf1g. `dest` must already be allocated in the source's
/// format at the target size; the palette is the caller's to copy.
void ResampleNearest(const TImgBitmap& source, TImgBitmap& dest, const ResampleProgress& progress = {});

}  // namespace rasterra
