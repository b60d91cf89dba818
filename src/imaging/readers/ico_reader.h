#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a icon/cursor file into the bitmap and the parameter record.
Status ReadIcoStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                    TImgProgress& progress, const ReadOptions& options);

}  // namespace rasterra
