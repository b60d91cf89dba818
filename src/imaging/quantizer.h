#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/color_reduction.h"

namespace rasterra {

class NeuQuantNet;
class BoxSplitPalette;
class ColorHashTable;

/// How a quantiser built its palette and answers `Index`.
enum class TQuantizerKind : std::uint8_t {
  GreyRamp,       ///< grey or non-colour image: entry i = trunc(256 / n * i)
  SourcePalette,  ///< pf8p image: the bitmap's first n palette entries
  ExactList,      ///< at most n distinct colours, kept in first-seen order
  NeuralNetwork,  ///< Kohonen network (builder 0)
  BoxSplit,       ///< variance-minimising split of a 5-bit histogram (builder 1)
};

/// Builds a palette of at most n colours for one bitmap and maps colours to it.
///
/// The quantiser reads the bitmap only while it is constructed; the caller's
/// palette buffer must hold `colors` entries and outlive the quantiser (entries
/// past `ColorCount()` keep what the buffer held). One quantiser is used by one
/// thread at a time: lookups fill an internal cache.
class TImgQuantizer {
 public:
  /// Decides how to build the palette for `bitmap` and fills `palette[0..colors)`.
  /// `colors` below 1 yields an empty palette.
  TImgQuantizer(const TImgBitmap& bitmap, int colors, TRGB* palette,
                const ColorReductionSettings& settings = ProcessColorReductionSettings());
  ~TImgQuantizer();
  TImgQuantizer(const TImgQuantizer&) = delete;
  TImgQuantizer& operator=(const TImgQuantizer&) = delete;

  /// True when every pf24RGB pixel (or pf8p palette entry) has red = green = blue;
  /// images of other formats count as grey.
  bool IsGray() const { return m_gray; }
  TQuantizerKind Kind() const { return m_kind; }
  /// 0 neural network, 1 box split, -1 when no builder ran.
  int Builder() const;
  /// The colour count asked for.
  int Colors() const { return m_colors; }
  /// Palette entries that carry meaning (the exact list or box count may be short).
  int ColorCount() const { return m_colorCount; }
  const TRGB* Palette() const { return m_palette; }

  bool HasExactList() const { return m_kind == TQuantizerKind::ExactList; }
  /// The image's distinct colours in first-seen order (empty unless `HasExactList`).
  const std::vector<TRGB>& ExactColors() const { return m_exactColors; }

  /// Palette index for a colour, or -1 when an exact list or source palette lacks it.
  int Index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  int Index(TRGB colour) const { return Index(colour.r, colour.g, colour.b); }

  /// Maps one pf24RGB row to palette indices (an absent colour maps to 0).
  /// Needs `Colors()` <= 256.
  void MapRow(const std::uint8_t* bgr, std::uint8_t* indices, int width) const;
  /// Replaces every pixel of one pf24RGB row by its palette colour.
  void RecolorRow(std::uint8_t* bgr, int width) const;

 private:
  void BuildSourcePalette(const TImgBitmap& bitmap);
  void BuildGreyRamp();
  bool CollectExactColors(const TImgBitmap& bitmap);
  int LookupUncached(std::uint32_t packed) const;

  int m_colors = 0;
  int m_colorCount = 0;
  TRGB* m_palette = nullptr;
  bool m_gray = true;
  TQuantizerKind m_kind = TQuantizerKind::GreyRamp;
  std::vector<TRGB> m_exactColors;
  std::unique_ptr<ColorHashTable> m_exactIndex;
  std::unique_ptr<NeuQuantNet> m_net;
  std::unique_ptr<BoxSplitPalette> m_boxes;
  // Direct-mapped cache of network search results keyed by the packed colour;
  // key and answer share a slot so a lookup touches one cache line.
  struct CacheSlot {
    std::uint32_t key;
    std::uint32_t index;
  };
  mutable std::vector<CacheSlot> m_cache;
};

}  // namespace rasterra
