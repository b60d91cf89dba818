#pragma once

#include <avif/avif.h>

#include "imaging/io_params.h"

namespace rasterra {

/// Gives the image the record's colour profile, EXIF block (its TIFF
/// structure) and XMP packet, which the encoder stores with it.
void SetAvifMetadata(avifImage* image, const TImgIOParams& params);

}  // namespace rasterra
