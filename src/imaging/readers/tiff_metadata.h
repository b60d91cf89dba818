#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>

#include "imaging/io_params.h"

namespace rasterra {

/// Takes the orientation, the IPTC record and the EXIF tags of the current
/// directory into the record (the profile and XMP come with the other tags).
void ReadTiffPhotoMetadata(TIFF* tif, const std::uint8_t* data, std::size_t size, TImgIOParams& params);

/// The orientation still to apply after libtiff's RGBA decoder, asked for a
/// top-left image, has mirrored the rows of `stored` (it flips, but never
/// turns, so the turned orientations keep a turn).
int OrientationLeftAfterRgbaDecoder(int stored);

}  // namespace rasterra
