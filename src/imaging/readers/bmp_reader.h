#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a BMP file into the bitmap and the parameter record.
Status ReadBmpStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
