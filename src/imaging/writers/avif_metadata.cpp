/*
 * Copies the record's ICC profile, EXIF block and XMP packet onto a libavif image, each only when
 * present: empty containers, and an EXIF payload of size 0 from ExifPayloadOf, are skipped.
 */
#include "imaging/writers/avif_metadata.h"

#include "imaging/writers/exif_payload.h"

namespace rasterra {

void SetAvifMetadata(avifImage* image, const TImgIOParams& params) {
  if (!params.IccProfile.empty()) avifImageSetProfileICC(image, params.IccProfile.data(), params.IccProfile.size());
  if (const ExifPayload exif = ExifPayloadOf(params.ExifData); exif.size > 0)
    avifImageSetMetadataExif(image, exif.data, exif.size);
  if (!params.XmpData.empty())
    avifImageSetMetadataXMP(image, reinterpret_cast<const std::uint8_t*>(params.XmpData.data()), params.XmpData.size());
}

}  // namespace rasterra
