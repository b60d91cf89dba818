#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace rasterra {

/// Kohonen self-organising colour network (NeuQuant, A. Dekker 1994) with
/// integer arithmetic throughout. Trains on a pf24RGB bitmap, then answers
/// nearest-colour searches through an index sorted by green.
class NeuQuantNet {
 public:
  /// Sampling factor for a quality of 0..100, or for -1 (automatic, from the
  /// pixel count); 1 trains on every pixel, 30 on one in thirty.
  static int SamplingFactor(int quality, std::int64_t pixels);

  /// Trains `colors` (>= 1) neurons on the non-empty pf24RGB `bitmap`.
  NeuQuantNet(const TImgBitmap& bitmap, int colors, int samplingFactor);

  /// The trained colours in neuron order (before the green sort).
  void WritePalette(TRGB* palette) const;
  /// Neuron (palette index) closest to the colour by the sum of channel distances.
  int Search(int red, int green, int blue) const;

 private:
  struct SortedNeuron {
    int b, g, r;
    int index;  // position before the green sort, i.e. the palette index
  };

  // Neurons are scored in blocks of this many (see ScoreNeurons).
  static constexpr int kScoreBlock = 8;
  int PaddedSize() const { return (m_size + kScoreBlock - 1) / kScoreBlock * kScoreBlock; }
  void Learn(const TImgBitmap& bitmap, int samplingFactor);
  int Contest(int b, int g, int r);
  void MoveWinner(int alpha, int winner, int b, int g, int r);
  void MoveNeighbours(int rad, int winner, int b, int g, int r);
  void ComputeRadPower(int rad, int alpha);
  void Unbias();
  void BuildGreenIndex();

  int m_size;
  // Neuron channels, scaled by 16 while learning and 0..255 after Unbias.
  std::vector<std::int32_t> m_b, m_g, m_r;
  std::vector<std::int32_t> m_freq;
  std::vector<std::uint32_t> m_bias;  // two's complement; shifted logically in Contest
  std::vector<std::int32_t> m_radPower;
  std::vector<std::int32_t> m_dist, m_biasDist;  // scratch of one contest
  std::vector<SortedNeuron> m_sorted;
  int m_greenIndex[256] = {};
};

}  // namespace rasterra
