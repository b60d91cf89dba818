#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads the primary image of an AVIF file into the bitmap and the parameter record.
Status ReadAvifStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options);

}  // namespace rasterra
