#pragma once

#include "imaging/codec.h"

namespace rasterra {

/// Reads a camera raw file into the bitmap and the parameter record: developed,
/// or its embedded preview when the options ask for one it has.
Status ReadRawStream(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params, TImgProgress& progress,
                     const ReadOptions& options);

/// True when LibRaw recognises the bytes as a camera raw file it can read
/// (headerless files by their size alone).
bool LibRawIdentifies(const std::uint8_t* data, std::size_t size);

}  // namespace rasterra
