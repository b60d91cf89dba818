#pragma once

#include <png.h>

#include "imaging/io_params.h"

namespace rasterra {

/// Takes the eXIf block (with its orientation and resolution fields), the
/// iCCP profile and the XMP packet of an iTXt "XML:com.adobe.xmp" chunk into
/// the record. Only chunks before the image data are seen.
void ReadPngMetadata(png_structp png, png_infop info, TImgIOParams& params);

}  // namespace rasterra
