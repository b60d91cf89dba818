#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a JPEG XL code stream or container into the bitmap and the parameter record.
Status ReadJxlStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options);

}  // namespace rasterra
