#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a JPEG file into the bitmap and the parameter record.
Status ReadJpegStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
