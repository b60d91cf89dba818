#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a WebP file (libwebp) with the record's WEBP_ fields:
/// lossy at WEBP_Quality or lossless, at effort WEBP_Method; alpha is kept, and
/// the record's colour profile, EXIF and XMP are stored beside the image.
Status WriteWebpStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress);

}  // namespace rasterra
