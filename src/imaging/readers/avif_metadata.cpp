#include "imaging/readers/avif_metadata.h"

#include <utility>
#include <vector>

#include "imaging/readers/exif_block.h"

namespace rasterra {

int AvifTransformOrientation(const avifImage* image) {
  // [mirroring: none, top and bottom exchanged, left and right exchanged]
  // [anti-clockwise quarter turns]
  static constexpr int kOrientation[3][4] = {{1, 8, 3, 6}, {4, 5, 2, 7}, {2, 7, 4, 5}};
  const int turns = (image->transformFlags & AVIF_TRANSFORM_IROT) ? image->irot.angle & 3 : 0;
  const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) ? (image->imir.mode == 0 ? 1 : 2) : 0;
  return kOrientation[mirror][turns];
}

void ReadAvifMetadata(const avifImage* image, TImgIOParams& params) {
  if (image->icc.size > 0) params.IccProfile.assign(image->icc.data, image->icc.data + image->icc.size);
  // libavif keeps the item without its offset field: from the TIFF header,
  // or from a JPEG-style "Exif\0\0" before it.
  if (std::vector<std::uint8_t> exif = ExifBlockOfPayload(image->exif.data, image->exif.size); !exif.empty()) {
    params.ExifData = std::move(exif);
    params.EXIF_Orientation = 1;
  }
  if (image->xmp.size > 0) params.XmpData.assign(image->xmp.data, image->xmp.data + image->xmp.size);
}

}  // namespace rasterra
