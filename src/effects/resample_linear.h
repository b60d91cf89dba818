#pragma once

#include "effects/resample.h"

namespace rasterra {

/// The fixed-point linear method (rfFastLinear): 17-bit fractions when an axis
/// is enlarged, box averages when it is reduced or kept. `source` and `dest`
/// share one format, pf24RGB or pf8g; `dest` must already be allocated at the
/// target size. Fails only when the work image cannot be had.
Status ResampleFastLinear(const TImgBitmap& source, TImgBitmap& dest,
                          const ResampleProgress& progress = {});

}  // namespace rasterra
