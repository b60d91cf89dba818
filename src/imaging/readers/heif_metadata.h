#pragma once

#include <libheif/heif.h>

#include <cstddef>

#include "imaging/io_params.h"

namespace rasterra {

/// Takes the image's EXIF block and XMP packet into the record. libheif
/// turns the pixels as the file's own transformations say, so the record
/// states orientation 1 and a carried EXIF block is written with it.
void ReadHeifMetadata(const heif_image_handle* handle, std::size_t fileSize, TImgIOParams& params);

}  // namespace rasterra
