#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a JPEG file with the encoder fields of the record.
Status WriteJpegStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
