#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/large_buffer.h"

namespace rasterra {

/// A whole buffer compressed as one zlib stream.
struct DeflatedBytes {
  LargeBuffer data;
  std::size_t size = 0;
};

/// Compresses `size` bytes into a zlib stream at a zlib level (0 stored, 1
/// fastest ... 9 smallest; outside that range clamped). On photos the
/// stream is no larger than zlib's at the same level; on flat-coloured
/// graphics left unfiltered, zlib's own level 9 can be a few percent
/// smaller. Null data when no memory was to be had.
DeflatedBytes DeflateZlib(const std::uint8_t* data, std::size_t size, int zlibLevel);

}  // namespace rasterra
