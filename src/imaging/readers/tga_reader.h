#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a Targa file into the bitmap and the parameter record.
Status ReadTgaStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
