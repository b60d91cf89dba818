#pragma once

#include "effects/effect_settings.h"
#include "effects/resample.h"
#include "effects/text_object.h"
#include "imaging/result.h"

namespace rasterra {

/// Applies the enabled effects to `dest` in their fixed order: resize (the
/// target size computed from `source`'s image), flip, rotate, image
/// watermark, text watermark. A missing watermark file or an empty text
/// skips that step. The watermark file is read with a parameter record of
/// its own, so `dest`'s record keeps the values the output will be written
/// with. The first failing effect ends the chain with its error.
Status ApplyEffectChain(TImageVect& dest, const TImgView& source, const TEffectSettings& settings);

/// The size of the image as read, which Resize starts from.
struct TSourceSize {
  int width = 0;
  int height = 0;
};
/// The same, for a caller that no longer holds the source image.
Status ApplyEffectChain(TImageVect& dest, TSourceSize source, const TEffectSettings& settings);

/// The resize fields of `settings`, as ComputeTargetSize takes them.
TResizeRequest ResizeRequestOf(const TEffectSettings& settings);
/// The size the resize step makes of a width x height image: the image's
/// own size where resizing is off, fails or keeps a side.
TSourceSize ResizedSizeOf(const TEffectSettings& settings, int width, int height);

/// The image watermark step alone (placed on `dest`'s current size).
Status ApplyImageWatermark(TImageVect& dest, const TEffectSettings& settings);
/// The text watermark step alone.
Status ApplyTextWatermark(TImageVect& dest, const TEffectSettings& settings);

}  // namespace rasterra
