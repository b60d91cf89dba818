#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a TIFF file into the bitmap and the parameter record.
Status ReadTiffStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
