#pragma once

#include <jxl/encode.h>

#include "imaging/io_params.h"

namespace rasterra {

/// States the colour space of the samples: the record's colour profile where
/// it is an RGB one libjxl takes, else sRGB.
JxlEncoderStatus SetJxlColour(JxlEncoder* encoder, const TImgIOParams& params);

/// Adds the record's EXIF block (as an "Exif" box: the offset of the TIFF
/// header, then the TIFF structure) and XMP packet (an "xml " box). Done
/// before the first output; the boxes are closed with the input.
JxlEncoderStatus AddJxlMetadataBoxes(JxlEncoder* encoder, const TImgIOParams& params);

}  // namespace rasterra
