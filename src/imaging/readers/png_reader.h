#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a PNG file into the bitmap and the parameter record.
Status ReadPngStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
