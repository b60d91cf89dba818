#pragma once

#include "imaging/bitmap.h"

namespace rasterra {

/// The 1-bit image a writer stores for 1-bit output, and the colours of its
/// bits. A pf1g bitmap is used as it is (black, white); an image of exactly two
/// colours keeps them, the darker as bit 0; anything else goes through the
/// bitmap's default two-level conversion (black, white).
class BilevelImage {
 public:
  /// False when memory for a working copy cannot be had.
  bool Prepare(const TImgBitmap& source);

  const TImgBitmap& Image() const { return *m_image; }
  /// Colour of bit 0 (index 0) and bit 1 (index 1).
  TRGB Color(int bit) const { return m_colors[bit & 1]; }
  bool KeepsTwoColours() const { return m_twoColours; }

 private:
  bool PrepareTwoColours(const TImgBitmap& rgb);

  const TImgBitmap* m_image = nullptr;
  TImgBitmap m_copy;
  TRGB m_colors[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  bool m_twoColours = false;
};

}  // namespace rasterra
