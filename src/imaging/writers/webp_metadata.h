#pragma once

#include <cstdint>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/io_params.h"
#include "imaging/result.h"

namespace rasterra {

/// True when the record holds a colour profile, EXIF or XMP to store.
bool HasWebpMetadata(const TImgIOParams& params);

/// Writes the encoded WebP file with the record's colour profile (ICCP), EXIF
/// block (its TIFF structure, EXIF) and XMP packet (XMP ) as chunks; the
/// muxer makes the file an extended one and sets the header's flags.
Status WriteWebpWithMetadata(ByteWriter& out, const std::vector<std::uint8_t>& encoded, const TImgIOParams& params);

}  // namespace rasterra
