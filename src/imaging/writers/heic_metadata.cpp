/*
 * Hands a record's ICC profile to a libheif image before encoding, and its EXIF TIFF structure and
 * XMP packet to the encoded handle after.
 */
#include "imaging/writers/heic_metadata.h"

#include <limits>

#include "imaging/writers/exif_payload.h"

namespace rasterra {

namespace {

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
// libheif takes metadata sizes as int, so blocks this large or larger are left out without an
// error.
constexpr std::size_t kMaxBlock = std::numeric_limits<int>::max();

}  // namespace

heif_error SetHeicProfile(heif_image* image, const TImgIOParams& params) {
  if (params.IccProfile.empty()) return kOk;
  return heif_image_set_raw_color_profile(image, "prof", params.IccProfile.data(), params.IccProfile.size());
}

heif_error AddHeicMetadata(heif_context* context, const heif_image_handle* handle, const TImgIOParams& params) {
  // The first failure is returned, and XMP is then not added.
  if (const ExifPayload exif = ExifPayloadOf(params.ExifData); exif.size > 0 && exif.size < kMaxBlock) {
    const heif_error error = heif_context_add_exif_metadata(context, handle, exif.data, static_cast<int>(exif.size));
    if (error.code != heif_error_Ok) return error;
  }
  if (!params.XmpData.empty() && params.XmpData.size() < kMaxBlock)
    return heif_context_add_XMP_metadata(context, handle, params.XmpData.data(), static_cast<int>(params.XmpData.size()));
  return kOk;
}

}  // namespace rasterra
