#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/io_params.h"
#include "imaging/metadata/carry_metadata.h"
#include "imaging/result.h"

namespace rasterra {

struct TGlobalVars;

/// Whether the format of an output extension can embed a colour profile.
bool OutputEmbedsColourProfile(const std::string& outputExt);

/// The metadata choice of the settings.
TImgMetadataPolicy MetadataPolicyOf(const TGlobalVars& vars);

/// Converts an RGB image with an RGB profile to sRGB when its profile will not
/// travel with it: the output cannot embed one, metadata is stripped, or
/// the settings ask for sRGB. A grey profile never travels with colour
/// pixels, so their tones are always brought to sRGB. The profile then leaves
/// `photo`. Other images (palette, untagged) keep their pixels. An error
/// leaves the pixels as they were.
Status MatchOutputColours(TImgBitmap& bitmap, TImgPhotoMetadata& photo, const TGlobalVars& vars,
                          const std::string& outputExt);

/// Puts a source's metadata (kept from its read: the source record is reused
/// by the next read before the output is written) into the record the writer
/// takes it from, made true for the image about to be written.
void PutPhotoMetadata(const TImgPhotoMetadata& photo, const TImgBitmap& written, const TGlobalVars& vars,
                      TImgIOParams& dest);

}  // namespace rasterra
