/*
 * Supplies libjxl with the colour description and metadata boxes of one image. SetJxlColour passes
 * the record's ICC profile only when it describes RGB and libjxl accepts it, and otherwise states
 * sRGB. AddJxlMetadataBoxes switches the encoder to box output only when there is EXIF or XMP to
 * add, then appends each block as an uncompressed box.
 */
#include "imaging/writers/jxl_metadata.h"

#include <cstdint>
#include <vector>

#include "imaging/color/icc_profile.h"
#include "imaging/writers/exif_payload.h"

namespace rasterra {

JxlEncoderStatus SetJxlColour(JxlEncoder* encoder, const TImgIOParams& params) {
  // A profile libjxl cannot parse is dropped rather than failing the file.
  if (ProfileSpaceOf(params.IccProfile) == TImgProfileSpace::Rgb &&
      JxlEncoderSetICCProfile(encoder, params.IccProfile.data(), params.IccProfile.size()) == JXL_ENC_SUCCESS)
    return JXL_ENC_SUCCESS;
  JxlColorEncoding srgb;
  // JXL_FALSE states colour samples, not grey.
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  return JxlEncoderSetColorEncoding(encoder, &srgb);
}

JxlEncoderStatus AddJxlMetadataBoxes(JxlEncoder* encoder, const TImgIOParams& params) {
  const ExifPayload exif = ExifPayloadOf(params.ExifData);
  // With nothing to add, box output stays off.
  if (exif.size == 0 && params.XmpData.empty()) return JXL_ENC_SUCCESS;
  if (JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS) return JXL_ENC_ERROR;
  if (exif.size > 0) {
    // The TIFF header follows the offset field at once: offset 0.
    std::vector<std::uint8_t> box(4, 0);
    box.insert(box.end(), exif.data, exif.data + exif.size);
    // JXL_FALSE stores the box uncompressed.
    if (JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE) != JXL_ENC_SUCCESS) return JXL_ENC_ERROR;
  }
  if (!params.XmpData.empty() &&
      JxlEncoderAddBox(encoder, "xml ", reinterpret_cast<const std::uint8_t*>(params.XmpData.data()),
                       params.XmpData.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
    return JXL_ENC_ERROR;
  return JXL_ENC_SUCCESS;
}

}  // namespace rasterra
