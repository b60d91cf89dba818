#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/quantizer.h"

namespace rasterra {

/// Palette and per-row palette indices for writers that store colour-mapped
/// pixels. pf24RGB rows go through a TImgQuantizer; pf8p rows (and pf8g rows
/// for 256 colours) already are indices and are handed out unchanged.
class IndexedRows {
 public:
  IndexedRows();
  ~IndexedRows();
  IndexedRows(const IndexedRows&) = delete;
  IndexedRows& operator=(const IndexedRows&) = delete;

  /// Builds a palette of `colors` (1..256) entries for `image`. An image whose
  /// indices would not fit, or of another format, is mapped through a pf24RGB
  /// copy. False when memory cannot be had.
  bool Prepare(const TImgBitmap& image, int colors);

  /// `colors` entries, blue, green, red; unused entries are black.
  const std::vector<TRGB>& Palette() const { return m_palette; }
  /// True when the image is grey (see TImgQuantizer::IsGray).
  bool IsGray() const { return m_quantizer->IsGray(); }
  /// The image rows are mapped from (pf24RGB, pf8p or pf8g).
  const TImgBitmap& Source() const { return *m_source; }
  /// The palette index of a colour; the nearest entry when the palette lacks it.
  int Index(TRGB colour) const;
  /// Indices of row `y` (top = 0), one byte per pixel: either the bitmap's own
  /// row or `scratch` (at least width bytes) filled with them.
  const std::uint8_t* Row(int y, std::uint8_t* scratch) const;

 private:
  const TImgBitmap* m_source = nullptr;
  TImgBitmap m_rgb;
  bool m_direct = false;
  std::vector<TRGB> m_palette;
  std::unique_ptr<TImgQuantizer> m_quantizer;
};

/// Packs one byte per pixel into `bits` (1, 2 or 4) bits per pixel, leftmost
/// pixel in the high bits, a short last byte padded with zero bits.
void PackIndices(const std::uint8_t* indices, int count, int bits, std::uint8_t* out);

}  // namespace rasterra
