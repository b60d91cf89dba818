#pragma once

#include <cstdint>

#include "imaging/byte_writer.h"

namespace rasterra {

/// Writes the image data block of a GIF image: the LZW minimum code size,
/// the compressed `indices` (one byte per pixel, `width` per row, rows top to
/// bottom) in 254-byte sub-blocks, and the zero terminator. `bits` is the
/// colour table depth (1..8); with `interlaced` the rows are sent in the four
/// interlace passes. Returns false when the writer failed.
bool GifLzwCompress(ByteWriter& out, int height, int width, int bits, const std::uint8_t* indices,
                    bool interlaced);

}  // namespace rasterra
