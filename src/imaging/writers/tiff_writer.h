#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a TIFF file with the encoder fields of the record.
Status WriteTiffStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
