#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterra {

/// Appends one row of `count` pixels of `pixelBytes` bytes each as Targa run
/// and raw packets; packets never reach past the row.
void EncodeTgaRleRow(const std::uint8_t* pixels, std::size_t count, std::size_t pixelBytes,
                     std::vector<std::uint8_t>& out);

}  // namespace rasterra
