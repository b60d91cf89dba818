#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/io_params.h"
#include "imaging/readers/exif_resolution.h"

namespace rasterra {

/// Joins the APP2 "ICC_PROFILE" chunks of a JPEG stream (starting at its SOI)
/// in sequence order, scanning the markers up to the first scan. Empty when
/// there are none or one of the declared chunks is missing.
std::vector<std::uint8_t> AssembleJpegIccProfile(const std::uint8_t* data, std::size_t size);

/// Fills the record's EXIF, XMP and IPTC fields from the first marker of each
/// kind in `markers`. Returns the EXIF resolution when an EXIF block parsed.
/// Malformed blocks are skipped, never reported.
std::optional<ExifResolution> ReadJpegMetadata(const std::vector<TImgJpegMarker>& markers,
                                               TImgIOParams& params);

}  // namespace rasterra
