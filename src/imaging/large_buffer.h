#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace rasterra {

struct FreeDeleter {
  void operator()(std::uint8_t* block) const { std::free(block); }
};
/// A block from AllocateLargeBuffer.
using LargeBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

/// Memory for a raster or a whole-image working buffer, aligned to at
/// least `alignment` bytes. Blocks of a huge page or more are aligned to
/// one and advised onto huge pages where the system offers them, so filling
/// a 36 MB buffer takes a few dozen page faults, not thousands. Null when
/// the memory cannot be had.
LargeBuffer AllocateLargeBuffer(std::size_t bytes, std::size_t alignment = 64);

}  // namespace rasterra
