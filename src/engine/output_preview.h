#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "effects/image_view.h"
#include "imaging/result.h"

namespace rasterra {

class TImageVect;
struct TGlobalVars;

/// The file a conversion with the current settings writes for one image,
/// made in memory.
struct TOutputPreview {
  /// The file's content, byte for byte.
  std::vector<std::uint8_t> bytes;
  /// Those bytes read back: the image as the file holds it, and its record
  /// (size, depth, colours).
  TImgView decoded;
};

/// Encodes what a conversion writes for `source`: `chainResult` (the effect
/// chain's result on `source`) is copied, prepared for the output format of
/// `vars` (colour reduction included) and written to memory by the writer a
/// conversion uses; the bytes are then read back. A watermark merged over
/// transparent areas shows the background it was merged onto, so when that
/// can show, the chain is run again on `source` over a conversion's
/// background. `progress` gets the percentage of each step.
Status EncodeOutputPreview(const TImgView& source, const TImageVect& chainResult, const TGlobalVars& vars,
                           TOutputPreview& preview, const std::function<void(int percent)>& progress = {});

}  // namespace rasterra
