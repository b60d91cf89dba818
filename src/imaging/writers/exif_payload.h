#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/formats/jpeg_format.h"

namespace rasterra {

/// The TIFF structure of an EXIF block kept as JPEG's APP1 carries it
/// ("Exif\0\0" first), as containers other than JPEG store it; empty when
/// the block is not one.
struct ExifPayload {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

inline ExifPayload ExifPayloadOf(const std::vector<std::uint8_t>& block) {
  constexpr std::size_t kPrefix = sizeof kJpegExifSignature;
  if (block.size() <= kPrefix || std::memcmp(block.data(), kJpegExifSignature, kPrefix) != 0) return {};
  return ExifPayload{block.data() + kPrefix, block.size() - kPrefix};
}

}  // namespace rasterra
