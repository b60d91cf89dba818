#pragma once

#include "effects/resample.h"

namespace rasterra {

/// Exact-coverage area resampling (rfBilinear with `cubic` false, rfBicubic
/// with it true): every destination pixel is the coverage-weighted mean of
/// the pieces of source pixels inside it, each piece sampled at its far edge,
/// interpolated along the axes that are enlarged. `source` and `dest` share
/// one format, pf24RGB, pf8g, pf16g or pfRGB48; `dest` must already be
/// allocated at the target size. The source's alpha channel, if any, steers
/// linear sampling of 24-bit images enlarged on both axes.
Status ResampleArea(const TImgBitmap& source, TImgBitmap& dest, bool cubic,
                    const ResampleProgress& progress = {});

}  // namespace rasterra
