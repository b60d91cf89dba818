#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a WebP file (still or the first frame of an animation) into the bitmap and the parameter record.
Status ReadWebpStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options);

}  // namespace rasterra
