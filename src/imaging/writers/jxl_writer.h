#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a JPEG XL file (libjxl) with the record's JXL_
/// fields: lossless, or lossy at the Butteraugli distance JXL_Distance, at
/// effort JXL_Effort; alpha is kept, and the record's colour profile, EXIF
/// and XMP are stored with the image.
Status WriteJxlStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress);

/// The distance of a quality 0..100, on the scale the libjxl tools use
/// (90 is distance 1, 100 is 0.1).
double JxlDistanceOfQuality(int quality);

}  // namespace rasterra
