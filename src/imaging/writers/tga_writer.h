#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a Targa file with the encoder fields of the record.
Status WriteTgaStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
