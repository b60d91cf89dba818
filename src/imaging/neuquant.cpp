#include "imaging/neuquant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rasterra {

namespace {

constexpr int kNetBiasShift = 4;         // colour values are held scaled by 16
constexpr int kCycles = 100;             // learning rate and radius shrink this often
constexpr int kIntBias = 1 << 16;        // frequency and bias fixed-point unit
constexpr int kBiasToDistShift = 12;     // bias >> 12 is on the distance scale
constexpr int kBetaShift = 10;           // frequency decay of 1/1024 per sample
constexpr int kGammaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;                          // 64
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);     // 65536
constexpr int kRadiusBiasShift = 6;      // radius is held scaled by 64
constexpr int kRadiusDecrease = 30;      // radius shrinks by 1/30 per cycle
constexpr int kInitAlpha = 1 << 10;
constexpr int kRadBias = 1 << 8;
constexpr int kAlphaRadBias = 1 << 18;
constexpr int kPrimes[] = {499, 491, 487};
constexpr int kFallbackPrime = 503;
// Neurons that pad the arrays to whole scoring blocks sit far outside the
// colour cube with zero frequency, so they never win.
constexpr std::int32_t kPaddingValue = 1 << 24;

}  // namespace

int NeuQuantNet::SamplingFactor(int quality, std::int64_t pixels) {
  if (quality >= 0) {
    quality = std::min(quality, 100);
    return (100 - quality) * 29 / 100 + 1;
  }
  if (pixels < 2000) return 1;
  double factor = std::nearbyint((static_cast<double>(pixels) * 13.0 - 26000.0) / 148000.0 + 2.0);
  return static_cast<int>(std::clamp(factor, 1.0, 30.0));
}

NeuQuantNet::NeuQuantNet(const TImgBitmap& bitmap, int colors, int samplingFactor)
    : m_size(std::max(colors, 1)),
      m_b(PaddedSize(), kPaddingValue),
      m_g(PaddedSize(), kPaddingValue),
      m_r(PaddedSize(), kPaddingValue),
      m_freq(PaddedSize(), 0),
      m_bias(PaddedSize(), 0),
      m_radPower(m_size / 8 + 1, 0),
      m_dist(PaddedSize()),
      m_biasDist(PaddedSize()) {
  std::fill_n(m_freq.begin(), m_size, kIntBias / m_size);
  for (int i = 0; i < m_size; ++i) {
    std::int32_t v = static_cast<std::int32_t>((static_cast<std::int64_t>(i) << (kNetBiasShift + 8)) / m_size);
    m_b[i] = m_g[i] = m_r[i] = v;
  }
  Learn(bitmap, std::clamp(samplingFactor, 1, 30));
  Unbias();
  BuildGreenIndex();
}

void NeuQuantNet::ComputeRadPower(int rad, int alpha) {
  const std::int64_t radSquared = static_cast<std::int64_t>(rad) * rad;
  for (int i = 0; i < rad; ++i)
    m_radPower[i] = static_cast<std::int32_t>(alpha * (((radSquared - std::int64_t{i} * i) * kRadBias) / radSquared));
}

namespace {

// Distances of every neuron to one sample and the frequency/bias decay, free
// of branches, over unaliased arrays and in whole blocks so the compiler
// vectorises it. The bias term uses the bias from before the decay.
void ScoreNeurons(int paddedSize, int blockSize, const std::int32_t* __restrict nb, const std::int32_t* __restrict ng,
                  const std::int32_t* __restrict nr, std::int32_t* __restrict freq,
                  std::uint32_t* __restrict bias, std::int32_t* __restrict dist,
                  std::int32_t* __restrict biasDist, int b, int g, int r) {
  for (int block = 0; block < paddedSize; block += blockSize) {
    for (int k = 0; k < blockSize; ++k) {
      const int i = block + k;
      const std::int32_t d = std::abs(nb[i] - b) + std::abs(ng[i] - g) + std::abs(nr[i] - r);
      dist[i] = d;
      // The bias is shifted as an unsigned value: a neuron whose bias went
      // negative gets a term near 2^20 and wins the biased contest.
      biasDist[i] = d - static_cast<std::int32_t>(bias[i] >> kBiasToDistShift);
      const std::int32_t betaFreq = freq[i] >> kBetaShift;
      freq[i] -= betaFreq;
      bias[i] += static_cast<std::uint32_t>(betaFreq) << kGammaShift;
    }
  }
}

}  // namespace

int NeuQuantNet::Contest(int b, int g, int r) {
  const int size = m_size;
  std::int32_t* dist = m_dist.data();
  std::int32_t* biasDist = m_biasDist.data();
  ScoreNeurons(PaddedSize(), kScoreBlock, m_b.data(), m_g.data(), m_r.data(), m_freq.data(), m_bias.data(), dist, biasDist, b, g, r);
  // Second pass: the first neuron with the smallest of each distance.
  int bestPos = 0, bestBiasPos = 0;
  for (int i = 1; i < size; ++i) {
    if (dist[i] < dist[bestPos]) bestPos = i;
    if (biasDist[i] < biasDist[bestBiasPos]) bestBiasPos = i;
  }
  m_freq[bestPos] += kBeta;
  m_bias[bestPos] -= static_cast<std::uint32_t>(kBetaGamma);
  return bestBiasPos;
}

void NeuQuantNet::MoveWinner(int alpha, int winner, int b, int g, int r) {
  m_b[winner] -= alpha * (m_b[winner] - b) / kInitAlpha;
  m_g[winner] -= alpha * (m_g[winner] - g) / kInitAlpha;
  m_r[winner] -= alpha * (m_r[winner] - r) / kInitAlpha;
}

void NeuQuantNet::MoveNeighbours(int rad, int winner, int b, int g, int r) {
  const int lo = std::max(winner - rad, -1);
  const int hi = std::min(winner + rad, m_size);
  auto pull = [&](int n, std::int64_t a) {
    m_b[n] -= static_cast<std::int32_t>(a * (m_b[n] - b) / kAlphaRadBias);
    m_g[n] -= static_cast<std::int32_t>(a * (m_g[n] - g) / kAlphaRadBias);
    m_r[n] -= static_cast<std::int32_t>(a * (m_r[n] - r) / kAlphaRadBias);
  };
  int above = winner + 1, below = winner - 1;
  for (int k = 1; above < hi || below > lo; ++k, ++above, --below) {
    if (above < hi) pull(above, m_radPower[k]);
    if (below > lo) pull(below, m_radPower[k]);
  }
}

void NeuQuantNet::Learn(const TImgBitmap& bitmap, int samplingFactor) {
  const int width = bitmap.Width();
  const std::int64_t pixels = static_cast<std::int64_t>(width) * bitmap.Height();
  const int alphaDecrease = 30 + (samplingFactor - 1) / 3;
  const std::int64_t samplePixels = pixels / samplingFactor;
  const std::int64_t delta = std::max<std::int64_t>(samplePixels / kCycles, 1);
  int alpha = kInitAlpha;
  int radius = (m_size / 8) << kRadiusBiasShift;
  int rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  ComputeRadPower(rad, alpha);

  std::int64_t step = kFallbackPrime;
  for (int prime : kPrimes) {
    if ((3 * pixels) % prime != 0) {
      step = prime;
      break;
    }
  }

  std::int64_t position = 0;
  for (std::int64_t i = 1; i <= samplePixels; ++i) {
    const std::uint8_t* p = bitmap.ScanLine(static_cast<int>(position / width)) + 3 * (position % width);
    const int b = p[0] << kNetBiasShift, g = p[1] << kNetBiasShift, r = p[2] << kNetBiasShift;
    const int winner = Contest(b, g, r);
    MoveWinner(alpha, winner, b, g, r);
    if (rad) MoveNeighbours(rad, winner, b, g, r);
    // Images smaller than the step wrap more than once.
    position = (position + step) % pixels;
    if (i % delta == 0) {
      alpha -= alpha / alphaDecrease;
      radius -= radius / kRadiusDecrease;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      ComputeRadPower(rad, alpha);
    }
  }
}

void NeuQuantNet::Unbias() {
  auto unbias = [](std::int32_t v) { return std::clamp((v + 8) >> kNetBiasShift, 0, 255); };
  for (int i = 0; i < m_size; ++i) {
    m_b[i] = unbias(m_b[i]);
    m_g[i] = unbias(m_g[i]);
    m_r[i] = unbias(m_r[i]);
  }
}

void NeuQuantNet::WritePalette(TRGB* palette) const {
  for (int i = 0; i < m_size; ++i)
    palette[i] = TRGB{static_cast<std::uint8_t>(m_b[i]), static_cast<std::uint8_t>(m_g[i]),
                      static_cast<std::uint8_t>(m_r[i])};
}

void NeuQuantNet::BuildGreenIndex() {
  m_sorted.resize(static_cast<std::size_t>(m_size));
  for (int i = 0; i < m_size; ++i) m_sorted[i] = SortedNeuron{m_b[i], m_g[i], m_r[i], i};

  // Selection sort by green (the first smallest wins), recording for every
  // green value where its run of neurons starts.
  const int maxPos = m_size - 1;
  int previousGreen = 0, startPos = 0;
  for (int i = 0; i < m_size; ++i) {
    int smallPos = i;
    int smallGreen = m_sorted[i].g;
    for (int j = i + 1; j < m_size; ++j) {
      if (m_sorted[j].g < smallGreen) {
        smallPos = j;
        smallGreen = m_sorted[j].g;
      }
    }
    std::swap(m_sorted[i], m_sorted[smallPos]);
    if (smallGreen != previousGreen) {
      m_greenIndex[previousGreen] = (startPos + i) >> 1;
      for (int j = previousGreen + 1; j < smallGreen; ++j) m_greenIndex[j] = i;
      previousGreen = smallGreen;
      startPos = i;
    }
  }
  m_greenIndex[previousGreen] = (startPos + maxPos) >> 1;
  for (int j = previousGreen + 1; j < 256; ++j) m_greenIndex[j] = maxPos;
}

int NeuQuantNet::Search(int red, int green, int blue) const {
  int bestDist = 1000;
  int best = -1;
  int up = m_greenIndex[green & 255];
  int down = up - 1;
  // Walk outwards from the green entry; each side stops once green alone is
  // as far as the best match.
  while (up < m_size || down >= 0) {
    if (up < m_size) {
      const SortedNeuron& n = m_sorted[up];
      int dist = n.g - green;
      if (dist >= bestDist) {
        up = m_size;
      } else {
        ++up;
        dist = std::abs(dist) + std::abs(n.b - blue);
        if (dist < bestDist) {
          dist += std::abs(n.r - red);
          if (dist < bestDist) {
            bestDist = dist;
            best = n.index;
          }
        }
      }
    }
    if (down >= 0) {
      const SortedNeuron& n = m_sorted[down];
      int dist = green - n.g;
      if (dist >= bestDist) {
        down = -1;
      } else {
        --down;
        dist = std::abs(dist) + std::abs(n.b - blue);
        if (dist < bestDist) {
          dist += std::abs(n.r - red);
          if (dist < bestDist) {
            bestDist = dist;
            best = n.index;
          }
        }
      }
    }
  }
  return best;
}

}  // namespace rasterra
