#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a PNG file with the encoder fields of the record.
Status WritePngStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
