#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterra {

/// Appends one row of palette indices (one per byte, `count` of them) run-length
/// coded as RLE8 (`bitsPerPixel` 8) or RLE4 (4), without the end-of-line escape.
void EncodeBmpRleRow(const std::uint8_t* indices, std::size_t count, int bitsPerPixel,
                     std::vector<std::uint8_t>& out);

}  // namespace rasterra
