#pragma once

#include "imaging/codec.h"  // TImgSize

namespace rasterra {

/// A position in image pixels.
struct TImgPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TImgPoint&, const TImgPoint&) = default;
};


/// A text box of `w` x `h` fitted into a `W` x `H` image: each side no
/// longer than the image's (and never below 1 where the image has pixels);
/// a box that fits stays as it is.
TImgSize FitTextBox(int w, int h, int W, int H);

/// Top-left corner of a `w` x `h` watermark anchored by `position` (0 top left
/// ... 8 bottom right, row by row; any other value counts as 0) on a `W` x `H`
/// image. Halves truncate toward zero, so an oversized mark gets a negative anchor.
TImgPoint AnchorPosition(int position, int W, int H, int w, int h);

/// The anchor plus the offsets (sums beyond int saturate).
TImgPoint WatermarkPlacement(int position, int W, int H, int w, int h, int xOffset, int yOffset);

}  // namespace rasterra
