#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a GIF file into the bitmap and the parameter record.
Status ReadGifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
