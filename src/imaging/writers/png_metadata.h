#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io_params.h"
#include "imaging/writers/png_chunks.h"

namespace rasterra {

/// The metadata chunks a PNG gets from the record: iCCP, eXIf and the XMP
/// packet as iTXt "XML:com.adobe.xmp".
struct PngMetadataChunks {
  std::vector<std::uint8_t> exif;     // the TIFF structure, without "Exif\0\0"
  std::vector<std::uint8_t> profile;  // zlib-compressed, as iCCP holds it
  bool greyProfile = false;
  std::string xmp;
};

PngMetadataChunks PngMetadataOf(const TImgIOParams& params);

/// The iCCP chunk, which must come before PLTE: only a profile whose colour
/// space matches the colour type (grey or colour), as PNG requires.
void WriteProfileChunk(PngChunkWriter& chunks, const PngMetadataChunks& metadata, int colorType);
/// The eXIf and XMP chunks, ahead of the image data where readers look.
void WriteMetadataChunks(PngChunkWriter& chunks, const PngMetadataChunks& metadata);

}  // namespace rasterra
