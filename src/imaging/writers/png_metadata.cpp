#include "imaging/writers/png_metadata.h"

#include <cstring>
#include <limits>

#include "imaging/color/icc_profile.h"
#include "imaging/formats/jpeg_format.h"

namespace rasterra {

namespace {

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
constexpr char kProfileName[] = "ICC profile";

}  // namespace

PngMetadataChunks PngMetadataOf(const TImgIOParams& params) {
  PngMetadataChunks chunks;
  constexpr std::size_t kPrefix = sizeof kJpegExifSignature;
  const std::vector<std::uint8_t>& block = params.ExifData;
  if (block.size() > kPrefix && block.size() < std::numeric_limits<png_uint_32>::max() / 2 &&
      std::memcmp(block.data(), kJpegExifSignature, kPrefix) == 0)
    chunks.exif.assign(block.begin() + static_cast<std::ptrdiff_t>(kPrefix), block.end());
  const TImgProfileSpace space = ProfileSpaceOf(params.IccProfile);
  if (space == TImgProfileSpace::Rgb || space == TImgProfileSpace::Grey) {
    chunks.profile = params.IccProfile;
    chunks.greyProfile = space == TImgProfileSpace::Grey;
  }
  chunks.xmp = params.XmpData;
  return chunks;
}

void SetPngMetadata(png_structp png, png_infop info, int colorType, const PngMetadataChunks& chunks) {
  // A profile libpng rejects is dropped with a warning, not an error.
  png_set_benign_errors(png, 1);
  const bool greyImage = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  if (!chunks.profile.empty() && greyImage == chunks.greyProfile)
    png_set_iCCP(png, info, kProfileName, PNG_COMPRESSION_TYPE_BASE, chunks.profile.data(),
                 static_cast<png_uint_32>(chunks.profile.size()));
  if (!chunks.exif.empty()) {
    // Handed over as a chunk of its own: libpng 1.6 writes an eXIf set
    // through png_set_eXIf_1 both before and after the image data.
    png_unknown_chunk exif{};
    std::memcpy(exif.name, "eXIf", 5);
    exif.data = const_cast<png_bytep>(chunks.exif.data());
    exif.size = chunks.exif.size();
    exif.location = PNG_HAVE_PLTE;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("eXIf"), 1);
    png_set_unknown_chunks(png, info, &exif, 1);
  }
  if (!chunks.xmp.empty()) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(kXmpKeyword);
    text.text = const_cast<png_charp>(chunks.xmp.c_str());
    text.itxt_length = chunks.xmp.size();
    text.lang = const_cast<png_charp>("");
    text.lang_key = const_cast<png_charp>("");
    png_set_text(png, info, &text, 1);
  }
}

}  // namespace rasterra
