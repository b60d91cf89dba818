#pragma once

#include "imaging/bitmap.h"
#include "imaging/progress.h"

namespace rasterra {

/// Process-wide colour reduction settings.
struct ColorReductionSettings {
  /// -1 automatic (box split below 128 colours), 0 neural network, 1 box split.
  int algorithm = -1;
  /// -1 automatic sampling factor, else 0..100.
  int quality = -1;
};
ColorReductionSettings& ProcessColorReductionSettings();

/// pf1g becomes pf24RGB (bit 1 white, bit 0 black); other formats unchanged.
bool ConvertTo24Bit(TImgBitmap& bitmap, TImgProgress* progress = nullptr);
/// Below 3 colours: two levels (ordered dither unless `dither`, then the mean
/// threshold). 3..1024: at most n colours, staying pf24RGB. Above: nothing.
bool ConvertTo(TImgBitmap& bitmap, int colors, bool dither, TImgProgress* progress = nullptr);
/// Ordered dithering to pf1g.
bool ConvertToBWOrdered(TImgBitmap& bitmap, TImgProgress* progress = nullptr);

/// pf24RGB `source` into pf8p `target` with a palette of `colors` entries.
bool QuantizeToIndexed(const TImgBitmap& source, TImgBitmap& target, int colors);
/// pf24RGB `source` into pf1g `target` by ordered dithering.
bool DitherOrderedToBilevel(const TImgBitmap& source, TImgBitmap& target,
                            TImgProgress* progress = nullptr);
/// pf24RGB `source` into pf1g `target` by the mean-luminance threshold.
bool ThresholdToBilevel(const TImgBitmap& source, TImgBitmap& target,
                        TImgProgress* progress = nullptr);

}  // namespace rasterra
