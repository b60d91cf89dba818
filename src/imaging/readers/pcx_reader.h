#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a PCX file into the bitmap and the parameter record.
Status ReadPcxStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
