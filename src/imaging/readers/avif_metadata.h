#pragma once

#include <avif/avif.h>

#include "imaging/io_params.h"

namespace rasterra {

/// The orientation, numbered as EXIF numbers them, that the image's rotation
/// (irot) and mirroring (imir) make of the stored pixels; 1 without them.
/// The rotation comes first, as the HEIF standard orders them.
int AvifTransformOrientation(const avifImage* image);

/// Takes the image's colour profile, EXIF block and XMP packet into the
/// record. The reader applies the rotation and mirroring, which players
/// show, and not the EXIF orientation, as libheif does for HEIC; a carried
/// EXIF block then states orientation 1.
void ReadAvifMetadata(const avifImage* image, TImgIOParams& params);

}  // namespace rasterra
