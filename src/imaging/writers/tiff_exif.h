#pragma once

#include <cstdint>
#include <vector>

#include "imaging/writers/tiff_directory.h"

namespace rasterra {

/// Writes the EXIF block's EXIF and GPS fields as directories of their own
/// (at the stream's current end) and adds the pointers to them, with the
/// photo's descriptive first-directory fields, to `main`. False on a write
/// error; a block without fields adds nothing.
bool AddExifDirectories(ByteWriter& out, TiffDirectory& main, const std::vector<std::uint8_t>& exifBlock);

}  // namespace rasterra
