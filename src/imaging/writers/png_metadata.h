#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io_params.h"

namespace rasterra {

/// The metadata chunks a PNG gets from the record: eXIf, iCCP and the XMP
/// packet as iTXt. Built before encoding so that no C++ object is made while
/// libpng may jump.
struct PngMetadataChunks {
  std::vector<std::uint8_t> exif;  // the TIFF structure, without "Exif\0\0"
  std::vector<std::uint8_t> profile;
  bool greyProfile = false;
  std::string xmp;
};

PngMetadataChunks PngMetadataOf(const TImgIOParams& params);

/// Hands the chunks to libpng before png_write_info. A colour profile whose
/// colour space does not match the colour type is left out, as PNG requires;
/// one libpng finds malformed is left out with a warning.
void SetPngMetadata(png_structp png, png_infop info, int colorType, const PngMetadataChunks& chunks);

}  // namespace rasterra
