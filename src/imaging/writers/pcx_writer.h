#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a PCX file with the encoder fields of the record.
Status WritePcxStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                     TImgProgress& progress);

}  // namespace rasterra
