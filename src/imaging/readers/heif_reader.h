#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads the primary image of a HEIF or HEIC file into the bitmap and the parameter record.
Status ReadHeifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options);

}  // namespace rasterra
