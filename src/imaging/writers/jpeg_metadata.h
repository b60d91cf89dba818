#pragma once

#include <vector>

#include "imaging/io_params.h"

namespace rasterra {

/// Adds to `markers` what the record's EXIF block, XMP packet and IPTC record
/// become in a JPEG (APP1 "Exif", APP1 XMP, APP13 Photoshop resource), each
/// unless `markers` already holds one of its kind. A block too large for one
/// marker is left out: a marker holds at most 65533 bytes.
void AddMetadataMarkers(const TImgIOParams& params, std::vector<TImgJpegMarker>& markers);

}  // namespace rasterra
