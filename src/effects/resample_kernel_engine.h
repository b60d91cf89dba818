#pragma once

#include "effects/resample.h"
#include "effects/resample_kernels.h"

namespace rasterra {

/// Two-pass separable resampling with integer weights: a horizontal pass into
/// a work image of destination width x source height, spread over worker
/// threads in bands of rows, then a vertical pass on the calling thread.
/// `source` and `dest` share one format, pf24RGB, pf8g or pf16g; `dest` must
/// already be allocated at the target size. The bytes do not depend on the
/// number of workers.
Status ResampleWithKernel(const TImgBitmap& source, TImgBitmap& dest, const TResampleKernel& kernel,
                          const ResampleOptions& options = {});

}  // namespace rasterra
