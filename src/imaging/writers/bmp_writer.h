#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a BMP file with the encoder fields of the record.
Status WriteBmpStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
