#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/io_params.h"

namespace rasterra {

/// Takes the ICCP profile, the EXIF block (with its orientation and
/// resolution: WebP stores pixels as the EXIF orientation describes them)
/// and the XMP packet of a WebP file into the record. Files without such
/// chunks, or whose chunk layout is damaged, add nothing.
void ReadWebpMetadata(const std::uint8_t* data, std::size_t size, TImgIOParams& params);

}  // namespace rasterra
