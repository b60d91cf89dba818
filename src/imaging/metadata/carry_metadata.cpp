/*
 * Copies a source record's EXIF, XMP, IPTC, colour profile and orientation, then writes them into
 * a destination record, rewritten by the policy for the written image's sides.
 */
#include "imaging/metadata/carry_metadata.h"

#include "imaging/metadata/metadata_rewrite.h"

namespace rasterra {

TImgPhotoMetadata PhotoMetadataOf(const TImgIOParams& source) {
  return TImgPhotoMetadata{source.ExifData, source.XmpData, source.IptcData, source.IccProfile,
                           source.EXIF_Orientation};
}

void CarryMetadata(const TImgPhotoMetadata& source, int width, int height, const TImgMetadataPolicy& policy,
                   TImgIOParams& dest) {
  const TImgWrittenImage image{width, height, source.orientation};
  dest.ExifData = RewriteExifBlock(source.exif, image, policy);
  dest.XmpData = RewriteXmpPacket(source.xmp, image, policy);
  dest.IptcData = RewriteIptcRecord(source.iptc, policy);
  // Only the Strip mode drops the colour profile; every other mode copies it unchanged.
  dest.IccProfile = policy.mode == TImgMetadataMode::Strip ? std::vector<std::uint8_t>() : source.profile;
  // The orientation is passed on as the source has it, matching the value the EXIF and XMP were
  // rewritten with.
  dest.EXIF_Orientation = source.orientation;
}

}  // namespace rasterra
