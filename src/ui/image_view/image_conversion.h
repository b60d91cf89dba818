#pragma once

#include <QImage>

#include "imaging/bitmap.h"

namespace rasterra {

/// The bitmap as a QImage: pf1g, pf8p, pf8g, pf24RGB and pf32RGB, with the
/// alpha channel when the bitmap has one (then Format_ARGB32). Other formats
/// and empty bitmaps give a null image.
QImage ToQImage(const TImgBitmap& bitmap);

}  // namespace rasterra
