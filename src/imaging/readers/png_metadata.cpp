/*
 * Copies metadata from chunks libpng has already parsed into the parameter record: the ICC profile
 * bytes, the eXIf payload handed to the shared EXIF handling, and the text of the first entry
 * under the XMP keyword.
 */
#include "imaging/readers/png_metadata.h"

#include <cstring>

#include "imaging/readers/exif_block.h"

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
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif && exifLength > 0)
    TakeExifBlock(ExifBlockOfPayload(exif, exifLength), params);

  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png, info, &text, &count) > 0 && text != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (text[i].key == nullptr || std::strcmp(text[i].key, kXmpKeyword) != 0 || text[i].text == nullptr) continue;
      // iTXt entries count their length in itxt_length. A zero there falls back to text_length, so
      // a tEXt or zTXt entry with this keyword is taken too.
      const std::size_t length = text[i].itxt_length != 0 ? text[i].itxt_length : text[i].text_length;
      params.XmpData.assign(text[i].text, length);
      break;
    }
  }
}

}  // namespace rasterra
