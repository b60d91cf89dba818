#include "imaging/readers/png_metadata.h"

#include <cstring>

#include "imaging/formats/jpeg_format.h"
#include "imaging/readers/exif_resolution.h"

namespace rasterra {

namespace {

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

}  // namespace

void ReadPngMetadata(png_structp png, png_infop info, TImgIOParams& params) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile && profileLength > 0)
    params.IccProfile.assign(profile, profile + profileLength);

  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif && exifLength > 0) {
    // The chunk holds the TIFF structure alone; the record keeps EXIF blocks
    // as JPEG's APP1 carries them.
    std::vector<std::uint8_t> block(kJpegExifSignature, kJpegExifSignature + sizeof kJpegExifSignature);
    block.insert(block.end(), exif, exif + exifLength);
    if (std::optional<ExifResolution> fields = ParseExifResolution(block.data(), block.size())) {
      if (fields->orientation >= 1 && fields->orientation <= 8) params.EXIF_Orientation = fields->orientation;
      params.EXIF_XResolution = fields->xResolution;
      params.EXIF_YResolution = fields->yResolution;
      params.EXIF_ResolutionUnit = fields->resolutionUnit;
      params.ExifData = std::move(block);
    }
  }

  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png, info, &text, &count) > 0 && text != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (text[i].key == nullptr || std::strcmp(text[i].key, kXmpKeyword) != 0 || text[i].text == nullptr) continue;
      const std::size_t length = text[i].itxt_length != 0 ? text[i].itxt_length : text[i].text_length;
      params.XmpData.assign(text[i].text, length);
      break;
    }
  }
}

}  // namespace rasterra
