#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a portable pixmap file into the bitmap and the parameter record.
Status ReadPnmStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
