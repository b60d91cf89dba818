#include "imaging/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>

namespace rasterra {

namespace {
// Two MiB, the size of a huge page; requests of at least this size get the huge-page treatment.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
}

LargeBuffer AllocateLargeBuffer(std::size_t bytes, std::size_t alignment) {
  const bool large = bytes >= kHugePageBytes;
  void* block = nullptr;
  // A zero-byte request still asks for one byte, so success always returns a block. Huge-page
  // blocks align to at least 2 MiB.
  if (posix_memalign(&block, large ? std::max(alignment, kHugePageBytes) : alignment, std::max<std::size_t>(bytes, 1)) !=
      0)
    return nullptr;
  // The advice is only a hint; its failure leaves an ordinary, still usable block.
  if (large) (void)madvise(block, bytes, MADV_HUGEPAGE);
  return LargeBuffer(static_cast<std::uint8_t*>(block));
}

}  // namespace rasterra
