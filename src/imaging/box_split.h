#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace rasterra {

/// Variance-minimising median-cut palette over a 32 x 32 x 32 histogram of the
/// top five bits of red, green and blue. Lookups are one read of a cell map.
class BoxSplitPalette {
 public:
  /// At most this many boxes: the cell map holds byte indices.
  static constexpr int kMaxBoxes = 256;

  /// Splits the histogram of the pf24RGB `bitmap` into at most `colors` boxes.
  BoxSplitPalette(const TImgBitmap& bitmap, int colors);

  int BoxCount() const { return static_cast<int>(m_boxes.size()); }
  /// Box i's mean colour, each channel rounded and scaled back to 0..248.
  void WritePalette(TRGB* palette) const;
  /// Palette index of the box holding the colour's histogram cell (0 for a cell in no box).
  int Index(int red, int green, int blue) const { return m_map[CellOf(red, green, blue)]; }

  static int CellOf(int red, int green, int blue) {
    return ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
  }

 private:
  static constexpr int kBins = 32;
  enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

  struct Box {
    double variance = 0.0;
    double mean[3] = {};
    std::uint64_t count = 0;
    std::uint64_t hist[3][kBins] = {};
    int lower[3] = {0, 0, 0};            // first bin, inclusive
    int upper[3] = {kBins, kBins, kBins};  // last bin, exclusive
  };

  void CountHistogram(const TImgBitmap& bitmap);
  void Recount(Box& box, bool shrink) const;
  void ComputeStatistics(Box& box) const;
  bool Split(const Box& box, int channel, Box& first, Box& second) const;
  void BuildMap();

  std::vector<std::uint64_t> m_histogram;  // indexed by CellOf
  std::uint64_t m_totalPixels = 0;
  std::vector<Box> m_boxes;
  std::vector<std::uint8_t> m_map;  // histogram cell to palette index
};

}  // namespace rasterra
