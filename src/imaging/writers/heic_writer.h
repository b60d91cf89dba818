#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Writes the bitmap as a HEIC file (libheif's HEVC encoder) at the record's
/// HEIC_Quality; alpha is kept. Fails with Unsupported when libheif has no
/// HEVC encoder.
Status WriteHeicStream(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress);

/// True when libheif can encode HEVC, so HEIC files can be written.
bool HeicEncoderAvailable();

}  // namespace rasterra
