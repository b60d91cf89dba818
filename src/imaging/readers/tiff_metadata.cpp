#include "imaging/readers/tiff_metadata.h"

#include "imaging/metadata/metadata_rewrite.h"

namespace rasterra {

void ReadTiffPhotoMetadata(TIFF* tif, const std::uint8_t* data, std::size_t size, TImgIOParams& params) {
  std::uint16_t orientation = 0;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    params.EXIF_Orientation = orientation;
  std::uint32_t iptcCount = 0;
  void* iptc = nullptr;
  // Older libtiff counts the record in LONGs, newer in bytes (it reads the
  // tag as UNDEFINED); the field's type says which.
  const TIFFField* iptcField = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
  const TIFFDataType iptcType = iptcField ? TIFFFieldDataType(iptcField) : TIFF_UNDEFINED;
  const std::size_t unit = iptcType == TIFF_LONG || iptcType == TIFF_SLONG ? 4 : 1;
  if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &iptcCount, &iptc) && iptc && iptcCount > 0 &&
      iptcCount <= size / unit) {
    const auto* bytes = static_cast<const std::uint8_t*>(iptc);
    params.IptcData.assign(bytes, bytes + std::size_t{iptcCount} * unit);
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
