#pragma once

#include <libheif/heif.h>

#include "imaging/io_params.h"

namespace rasterra {

/// Gives the image the record's colour profile; done before encoding.
heif_error SetHeicProfile(heif_image* image, const TImgIOParams& params);
/// Adds the record's EXIF block (its TIFF structure) and XMP packet to an
/// encoded image.
heif_error AddHeicMetadata(heif_context* context, const heif_image_handle* handle, const TImgIOParams& params);

}  // namespace rasterra
