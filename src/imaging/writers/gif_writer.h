#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a GIF file with the encoder fields of the record.
Status WriteGifStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
