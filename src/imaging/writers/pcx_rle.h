#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterra {

/// Appends one plane line of `dataLen` bytes run-length coded, then literal zero
/// bytes up to `bytesPerLine` so that the line decodes to exactly that length.
void EncodePcxLine(const std::uint8_t* data, std::size_t dataLen, std::size_t bytesPerLine,
                   std::vector<std::uint8_t>& out);

}  // namespace rasterra
