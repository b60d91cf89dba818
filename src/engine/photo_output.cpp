/*
 * Decides what happens to a source's colour profile and metadata before an image is written, from
 * the settings and the output extension. MetadataPolicyOf turns the numeric mode into a policy
 * used by both MatchOutputColours and PutPhotoMetadata. MatchOutputColours has to run first,
 * because it may clear the profile that PutPhotoMetadata would otherwise carry into the output.
 */
#include "engine/photo_output.h"

#include "engine/globals.h"
#include "imaging/color/icc_profile.h"
#include "imaging/format_registry.h"

namespace rasterra {

bool OutputEmbedsColourProfile(const std::string& outputExt) {
  return (MetadataEmbeddedBy(outputExt) & kEmbedsIcc) != 0;
}

TImgMetadataPolicy MetadataPolicyOf(const TGlobalVars& vars) {
  TImgMetadataPolicy policy;
  // Mode 1 strips everything and 2 keeps only the ICC profile; 0 or any other value keeps all
  // metadata.
  switch (vars.MetadataMode) {
    case 1: policy.mode = TImgMetadataMode::Strip; break;
    case 2: policy.mode = TImgMetadataMode::KeepIcc; break;
    default: policy.mode = TImgMetadataMode::Keep; break;
  }
  policy.stripGps = vars.StripGPS;
  return policy;
}

Status MatchOutputColours(TImgBitmap& bitmap, TImgPhotoMetadata& photo, const TGlobalVars& vars,
                          const std::string& outputExt) {
  if (photo.profile.empty()) return Ok();
  const TImgPixelFormat format = bitmap.PixelFormat();
  if (format != pf24RGB && format != pf32RGB) return Ok();
  const TImgProfileSpace space = ProfileSpaceOf(photo.profile);
  // A grey profile cannot describe colour pixels, so it never travels with
  // them: its tones are brought to sRGB instead.
  const bool profileTravels = space == TImgProfileSpace::Rgb && OutputEmbedsColourProfile(outputExt) &&
                              !vars.ConvertToSRGB && MetadataPolicyOf(vars).mode != TImgMetadataMode::Strip;
  // A profile in some other space, such as CMYK, leaves the pixels untouched.
  if (profileTravels || (space != TImgProfileSpace::Rgb && space != TImgProfileSpace::Grey)) return Ok();
  RASTERRA_TRY(ConvertBitmapToSrgb(bitmap, photo.profile));
  // Cleared only after a successful conversion, so the output never embeds a profile that no
  // longer describes its pixels; a failed conversion returns above with the profile kept.
  photo.profile.clear();
  return Ok();
}

void PutPhotoMetadata(const TImgPhotoMetadata& photo, const TImgBitmap& written, const TGlobalVars& vars,
                      TImgIOParams& dest) {
  CarryMetadata(photo, written.Width(), written.Height(), MetadataPolicyOf(vars), dest);
}

}  // namespace rasterra
