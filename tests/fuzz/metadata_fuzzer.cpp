// The metadata path on hostile bytes: the input is taken as an EXIF TIFF
// structure, a whole TIFF file, an XMP packet, an IPTC record and an ICC
// profile in turn, and carried under every policy; then as a WebP or JPEG XL
// file and an AVIF or HEIF EXIF item, read as their readers read metadata.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <avif/avif.h>

#include "imaging/color/icc_profile.h"
#include "imaging/formats/jpeg_format.h"
#include "imaging/metadata/carry_metadata.h"
#include "imaging/metadata/metadata_rewrite.h"
#include "imaging/metadata/photo_summary.h"
#include "imaging/readers/avif_metadata.h"
#include "imaging/readers/exif_block.h"
#include "imaging/readers/jxl_metadata.h"
#include "imaging/readers/webp_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rasterra;
  TImgPhotoMetadata source;
  source.exif.assign(kJpegExifSignature, kJpegExifSignature + sizeof kJpegExifSignature);
  source.exif.insert(source.exif.end(), data, data + size);
  source.xmp.assign(reinterpret_cast<const char*>(data), size);
  source.iptc.assign(data, data + size);
  source.profile.assign(data, data + size);
  source.orientation = size > 0 ? data[0] % 9 : 0;

  for (TImgMetadataMode mode : {TImgMetadataMode::Keep, TImgMetadataMode::KeepIcc}) {
    for (bool stripGps : {false, true}) {
      TImgIOParams dest;
      CarryMetadata(source, 640, 480, TImgMetadataPolicy{mode, stripGps}, dest);
      (void)ExifEntriesForTiff(dest.ExifData);
      (void)SummarizePhoto(dest);
    }
  }
  (void)ExifEntriesForTiff(source.exif);
  const std::vector<std::uint8_t> fromTiff = ExifBlockFromTiff(data, size);
  (void)ExifEntriesForTiff(fromTiff);

  TImgIOParams params;
  params.ExifData = source.exif;
  params.IccProfile = source.profile;
  (void)SummarizePhoto(params);
  (void)ProfileSpaceOf(source.profile);

  for (auto read : {ReadWebpMetadata, ReadJxlMetadata}) {
    TImgIOParams container;
    read(data, size, container);
    (void)SummarizePhoto(container);
  }
  (void)ExifBlockOfOffsetItem(data, size);
  if (avifImage* image = avifImageCreateEmpty()) {
    // libavif keeps the EXIF item from its TIFF header on.
    avifRWDataSet(&image->exif, data, size);
    TImgIOParams avif;
    ReadAvifMetadata(image, avif);
    (void)SummarizePhoto(avif);
    avifImageDestroy(image);
  }
  return 0;
}
