#pragma once

#include <cstddef>
#include <cstdint>

#include <jxl/decode.h>

#include "imaging/io_params.h"

namespace rasterra {

/// Takes a JPEG XL file's colour profile, "Exif" box and "xml " box into the
/// record, the boxes decompressed where they are stored compressed. The
/// profile is the one of the pixels libjxl decodes, and only when it is an
/// RGB space other than sRGB. libjxl turns the pixels upright by the code
/// stream's orientation, so a carried EXIF block states orientation 1.
/// Damaged files give what could be read before the damage.
void ReadJxlMetadata(const std::uint8_t* data, std::size_t size, TImgIOParams& params);

/// Chooses, at the decoder's colour event, the colour space it decodes
/// into. An image coded in XYB whose original space is an ICC profile would
/// come out as linear sRGB, too coarse at 8 bits; it is asked for sRGB.
void ChooseJxlOutputColour(JxlDecoder* decoder);

}  // namespace rasterra
