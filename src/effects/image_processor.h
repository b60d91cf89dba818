#pragma once

#include <functional>

#include "effects/flip_rotate.h"
#include "effects/resample.h"
#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// The size TImgProcessor::Resample gives a srcWidth x srcHeight image for
/// the same arguments. Fails when a side does not fit 32 bits.
Result<TTargetSize> SettleResampleSize(int newWidth, int newHeight, bool keepAspect, int srcWidth, int srcHeight);

/// The image operations of a view: resampling, flip, rotate and colour
/// reduction, always on the one bitmap the view owns.
class TImgProcessor {
 public:
  TImgProcessor() = default;
  explicit TImgProcessor(TImgBitmap* bitmap) : m_bitmap(bitmap) {}

  /// The bitmap the operations work on (owned by the view); null detaches.
  void Attach(TImgBitmap* bitmap) { m_bitmap = bitmap; }
  TImgBitmap* Bitmap() const { return m_bitmap; }

  /// Called with a whole percentage while an operation runs; may be empty.
  std::function<void(int percent)> OnProgress;
  /// Called after an operation changed the image (the view repaints).
  std::function<void()> OnChanged;
  /// Workers of the resampler's horizontal pass; 0 = one per processor.
  int Threads = 0;

  /// Resamples to newWidth x newHeight. 0 keeps that axis, -1 is proportional
  /// to the other axis, other negatives count as their absolute value; with
  /// `keepAspect` the image fits inside the box keeping its proportions. Same
  /// size, an empty image or no bitmap: nothing happens.
  Status Resample(int newWidth, int newHeight, TResampleFilter filter, bool keepAspect = false);
  /// Mirrors the image: 0 horizontally, 1 vertically.
  void Flip(int direction);
  /// Turns the image by `angle` degrees counter-clockwise in quarter turns.
  /// Exact pixel moves: `antialias` and `background` (-1 = the view's
  /// background) do not apply to them. 0 does nothing.
  Status Rotate(double angle, int antialias = 1, int background = -1);

  /// pf1g becomes pf24RGB; other formats are left alone.
  bool ConvertTo24Bit();
  /// Reduces to `colors` colours (two levels below 3), see color_reduction.h.
  bool ConvertTo(int colors, bool dither);
  /// Ordered dithering to pf1g.
  bool ConvertToBWOrdered();

 private:
  bool HasImage() const;
  void Changed();

  TImgBitmap* m_bitmap = nullptr;
};

}  // namespace rasterra
