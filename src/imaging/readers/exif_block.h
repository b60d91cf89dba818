#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/io_params.h"

namespace rasterra {

/// A container's EXIF payload as the record keeps EXIF blocks, the way JPEG's
/// APP1 carries them ("Exif\0\0", then the TIFF structure). Containers other
/// than JPEG store the TIFF structure alone, though some writers keep the
/// JPEG prefix; both are taken. Empty when there is no TIFF structure.
std::vector<std::uint8_t> ExifBlockOfPayload(const std::uint8_t* data, std::size_t size);

/// The same from an "Exif" item of a HEIF file or box of a JPEG XL file,
/// which starts with the big-endian offset of the TIFF header from its fifth
/// byte. Empty when the offset points outside the item.
std::vector<std::uint8_t> ExifBlockOfOffsetItem(const std::uint8_t* data, std::size_t size);

/// Puts an EXIF block into the record with the orientation and resolution
/// its first directory states, for formats whose pixels are stored as the
/// EXIF orientation describes them. False, the record untouched, when the
/// block does not parse.
bool TakeExifBlock(std::vector<std::uint8_t> block, TImgIOParams& params);

}  // namespace rasterra
