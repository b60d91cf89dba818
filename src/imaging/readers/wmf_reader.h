#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a metafile file into the bitmap and the parameter record.
Status ReadWmfStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
