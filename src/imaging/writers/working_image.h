#pragma once

#include "imaging/bitmap.h"

namespace rasterra {

/// The image as pf24RGB: `source` itself when it is pf24RGB, else `copy` made
/// from it (without its alpha channel). Null when memory cannot be had.
const TImgBitmap* Rgb24Image(const TImgBitmap& source, TImgBitmap& copy);

/// The bitmap's alpha channel when it has one of the bitmap's size, else null.
const TImgBitmap* MatchingAlpha(const TImgBitmap& bitmap);

/// The alpha channel (as MatchingAlpha) when at least one pixel is below 255.
const TImgBitmap* TranslucentAlpha(const TImgBitmap& bitmap);

}  // namespace rasterra
