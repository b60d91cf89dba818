#pragma once

#include <functional>

#include "imaging/bitmap.h"
#include "imaging/result.h"

namespace rasterra {

/// Resampling filters; the values are the effects dialog's list indices.
enum TResampleFilter : int {
  rfNone = 0,        // nearest pixel by truncation
  rfTriangle = 1,    // kernel engine
  rfHermite = 2,     // kernel engine
  rfBell = 3,        // kernel engine
  rfBSpline = 4,     // kernel engine
  rfLanczos3 = 5,    // kernel engine (the default)
  rfMitchell = 6,    // kernel engine
  rfNearest = 7,     // kernel engine, box kernel
  rfLinear = 8,      // kernel engine
  rfFastLinear = 9,  // fixed-point linear / box average
  rfBilinear = 10,   // area coverage, linear sampling
  rfBicubic = 11,    // area coverage, cubic sampling
};

inline constexpr int kResampleFilterCount = 12;

/// The filter's caption in the effects dialog ("Lanczos3 (Default)").
const char* ResampleFilterText(TResampleFilter filter);

/// Called with a whole percentage 0..100, on the calling thread.
using ResampleProgress = std::function<void(int percent)>;

/// How a resample call runs.
struct ResampleOptions {
  ResampleProgress progress;
  /// Workers of the kernel engine's horizontal pass; 0 = this call's share of
  /// the processor cores (RowCoreShare).
  int threads = 0;
};

/// The resize fields of the effect settings that decide the target size.
struct TResizeRequest {
  bool ResizeInPixels = false;
  int NewWidth = 0;
  int NewHeight = 0;
  bool ResizeInPercentage = false;
  int ResizePercentage = 100;
  bool ResizeOneSide = false;
  int OneSidePixels = 0;
  /// 0 "Width", 1 "Height", 2 "Long Side", 3 "Short Side".
  int PredefinedSide = 0;
};

/// A width and height; 0 along an axis means "keep the source size".
struct TTargetSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const TTargetSize&, const TTargetSize&) = default;
};

/// The size handed to `Resample` for a W x H source. A one-side resize with
/// a side outside 0..3 sets no size. Fails (Overflow, or Corrupt for an image
/// with a zero side in a one-side resize) instead of dividing by zero or
/// overflowing 32-bit arithmetic.
Result<TTargetSize> ComputeTargetSize(const TResizeRequest& request, int srcWidth, int srcHeight);

/// Resamples `source` into `dest` at dstWidth x dstHeight with `filter`.
/// `dest` is (re)allocated: the source's pixel format, or pf24RGB where the
/// filter cannot keep it (bilevel sources with a filter other than rfNone, and
/// formats without a method of their own). An alpha channel is resampled too.
Status ResampleBitmap(const TImgBitmap& source, TImgBitmap& dest, int dstWidth, int dstHeight,
                      TResampleFilter filter, const ResampleOptions& options = {});

}  // namespace rasterra
