#pragma once

#include <functional>

#include "imaging/bitmap.h"
#include "imaging/byte_reader.h"
#include "imaging/byte_writer.h"
#include "imaging/image_limits.h"
#include "imaging/io_params.h"
#include "imaging/progress.h"
#include "imaging/result.h"

namespace rasterra {

/// A width and a height in pixels.
struct TImgSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const TImgSize&, const TImgSize&) = default;
};

/// How a reader is asked to read.
struct ReadOptions {
  /// Fill the parameter record only; no pixels are decoded into the bitmap.
  bool paramsOnly = false;
  /// Most pixels an image may have; 0 means no limit.
  std::uint64_t maxPixels = kDefaultMaxPixels;
  /// Camera raw: when set, the size the image is wanted at, given its full
  /// size; an embedded preview at least that large (either way round) is
  /// read instead of developing the raw data.
  std::function<TImgSize(int fullWidth, int fullHeight)> rawPreviewWanted;
  /// When set: the smallest width and height the caller needs of an image
  /// stored at the given size. A reader that can decode at a reduced scale
  /// (JPEG's DCT scaling) takes the smallest scale still at least that large.
  std::function<TImgSize(int storedWidth, int storedHeight)> minimumSize;
};

/// Reads one image from `in` into `bitmap` and `params`. On failure the
/// bitmap may be empty or partly filled (rows not decoded are zero); the
/// reader sets the abort flag where its format's rules say so.
using ImageReader = Status (*)(ByteReader& in, TImgBitmap& bitmap, TImgIOParams& params,
                               TImgProgress& progress, const ReadOptions& options);

/// Encodes `bitmap` to `out` with the encoder fields of `params`.
using ImageWriter = Status (*)(ByteWriter& out, TImgBitmap& bitmap, TImgIOParams& params,
                               TImgProgress& progress);

}  // namespace rasterra
