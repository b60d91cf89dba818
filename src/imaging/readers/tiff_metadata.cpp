#include "imaging/readers/tiff_metadata.h"

#include "imaging/metadata/metadata_rewrite.h"

namespace rasterra {

void ReadTiffPhotoMetadata(TIFF* tif, const std::uint8_t* data, std::size_t size, TImgIOParams& params) {
  std::uint16_t orientation = 0;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    params.EXIF_Orientation = orientation;
  std::uint32_t iptcLongs = 0;
  void* iptc = nullptr;
  // The record is declared as LONGs; its bytes are the record as written.
  if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &iptcLongs, &iptc) && iptc && iptcLongs > 0 &&
      iptcLongs <= size / 4) {
    const auto* bytes = static_cast<const std::uint8_t*>(iptc);
    params.IptcData.assign(bytes, bytes + std::size_t{iptcLongs} * 4);
  }
  params.ExifData = ExifBlockFromTiff(data, size);
}

int OrientationLeftAfterRgbaDecoder(int stored) {
  switch (stored) {
    case 2:
    case 3:
    case 4: return 1;
    case 6: return 7;  // mirrored left to right
    case 7: return 5;  // turned half way
    case 8: return 7;  // mirrored top to bottom
    default: return stored;
  }
}

}  // namespace rasterra
