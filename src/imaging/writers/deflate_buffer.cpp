#include "imaging/writers/deflate_buffer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace rasterra {

namespace {

// zlib's greedy levels 1 to 3 leave smaller streams on photo-like data than
// any of libdeflate's fast levels, so they stay with zlib. From level 4 on,
// libdeflate is smaller than zlib at the same level in about half its time;
// its levels above 9 would be smaller still but slower than zlib's 9.
constexpr int kLastZlibLevel = 3;
constexpr int kCompressorLevel[10] = {0, 0, 0, 0, 5, 6, 7, 8, 9, 9};

DeflatedBytes DeflateWithZlib(const std::uint8_t* data, std::size_t size, int level) {
  DeflatedBytes result;
  uLongf length = compressBound(static_cast<uLong>(size));
  result.data = AllocateLargeBuffer(length);
  if (!result.data) return result;
  if (compress2(result.data.get(), &length, data, static_cast<uLong>(size), level) != Z_OK) {
    result.data.reset();
    return result;
  }
  result.size = length;
  return result;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

DeflatedBytes DeflateZlib(const std::uint8_t* data, std::size_t size, int zlibLevel) {
  zlibLevel = std::clamp(zlibLevel, 0, 9);
  if (zlibLevel >= 1 && zlibLevel <= kLastZlibLevel) return DeflateWithZlib(data, size, zlibLevel);
  DeflatedBytes result;
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressorLevel[zlibLevel]));
  if (!compressor) return result;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
  // Pages the compressor never reaches are never touched.
  result.data = AllocateLargeBuffer(bound);
  if (!result.data) return result;
  result.size = libdeflate_zlib_compress(compressor.get(), data, size, result.data.get(), bound);
  return result;
}

}  // namespace rasterra
