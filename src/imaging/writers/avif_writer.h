#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as an AVIF file (libavif with its AV1 encoder) with the
/// record's AVIF_ fields: quality, speed, 8 or 10 bits, 4:2:0 or 4:4:4; alpha
/// is kept.
Status WriteAvifStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress);

/// The AV1 quantizer (0 finest .. 63 coarsest) of a quality 0..100.
int AvifQuantizerOfQuality(int quality);

}  // namespace rasterra
