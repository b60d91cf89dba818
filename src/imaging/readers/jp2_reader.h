#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a JPEG 2000 file into the bitmap and the parameter record.
Status ReadJp2Stream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
