#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io_params.h"
#include "imaging/metadata/metadata_policy.h"

namespace rasterra {

/// A source file's metadata as its reader left it in the record.
struct TImgPhotoMetadata {
  std::vector<std::uint8_t> exif;  // "Exif\0\0" and the TIFF structure
  std::string xmp;
  std::vector<std::uint8_t> iptc;
  std::vector<std::uint8_t> profile;
  int orientation = 0;  // what the pixels still need; 1 once turned upright
};

TImgPhotoMetadata PhotoMetadataOf(const TImgIOParams& source);

/// Puts the source's EXIF, XMP, IPTC and colour profile into the record a
/// writer takes them from, as `policy` chooses and made true for a written
/// image of `width` x `height`. Writers embed what their format holds and
/// leave the rest.
void CarryMetadata(const TImgPhotoMetadata& source, int width, int height, const TImgMetadataPolicy& policy,
                   TImgIOParams& dest);

}  // namespace rasterra
