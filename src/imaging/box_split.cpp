/*
 * Builds a palette by splitting boxes of the 5-bit RGB histogram. The constructor counts pixels,
 * starts with one box over the whole cube, and while fewer than the requested boxes exist picks
 * the box of greatest variance and splits it along the channel whose halves give the smallest
 * summed variance below kSplitVarianceBound. Recount rebuilds a box's per-channel marginals and
 * may shrink its bounds to occupied bins, ComputeStatistics derives means and variance from them,
 * and Split searches one channel for a cut. BuildMap finally writes each box's index into every
 * histogram cell it covers.
 */
#include "imaging/box_split.h"

#include <algorithm>
#include <cmath>

namespace rasterra {

namespace {

// A split whose halves sum to this variance or more is not taken.
constexpr double kSplitVarianceBound = 17523.6;

// Nearest integer, halves to even (the default floating-point rounding).
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

BoxSplitPalette::BoxSplitPalette(const TImgBitmap& bitmap, int colors)
    : m_histogram(kBins * kBins * kBins, 0), m_map(kBins * kBins * kBins, 0) {
  // Zero or negative requests still give one box; more than 256 is capped so indices fit a byte.
  const int maxBoxes = std::clamp(colors, 1, kMaxBoxes);
  m_boxes.reserve(static_cast<std::size_t>(maxBoxes));
  CountHistogram(bitmap);

  Box all;
  // The first box keeps the full 32-bin bounds on every channel.
  Recount(all, false);
  m_boxes.push_back(all);

  while (static_cast<int>(m_boxes.size()) < maxBoxes) {
    // The box with the largest variance; the first wins ties, empty ones never.
    int pick = -1;
    double largest = 0.0;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
      if (m_boxes[i].variance > largest) {
        largest = m_boxes[i].variance;
        pick = i;
      }
    }
    // Stops once no box has positive variance.
    if (pick < 0) break;

    Box bestFirst, bestSecond, first, second;
    // Starting at the bound means a split is taken only when its summed variance is below it.
    double bestSum = kSplitVarianceBound;
    bool split = false;
    // Channels are tried red, green, blue; the strict comparison keeps the earlier channel on a
    // tie.
    for (int channel : {kRed, kGreen, kBlue}) {
      if (!Split(m_boxes[pick], channel, first, second)) continue;
      const double sum = first.variance + second.variance;
      if (sum < bestSum) {
        bestSum = sum;
        bestFirst = first;
        bestSecond = second;
        split = true;
      }
    }
    if (!split) {
      // A box that cannot be split gets variance 0 so it is never picked again, which guarantees
      // the loop ends.
      m_boxes[pick].variance = 0.0;
      continue;
    }
    // The first half replaces the box in place and the second is appended, so other boxes keep
    // their indices.
    m_boxes[pick] = bestFirst;
    m_boxes.push_back(bestSecond);
  }
  BuildMap();
}

void BoxSplitPalette::CountHistogram(const TImgBitmap& bitmap) {
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* p = bitmap.ScanLine(y);
    // Three bytes per pixel with blue at p[0]. Example: red 200, green 100, blue 50 gives cell
    // 25*1024 + 12*32 + 6 = 25990.
    for (int x = 0; x < width; ++x, p += 3) ++m_histogram[CellOf(p[2], p[1], p[0])];
  }
  // Kept as the divisor for every box's variance.
  m_totalPixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitmap.Height());
}

void BoxSplitPalette::Recount(Box& box, bool shrink) const {
  box.count = 0;
  for (auto& channel : box.hist) std::fill(std::begin(channel), std::end(channel), 0);
  for (int r = box.lower[kRed]; r < box.upper[kRed]; ++r) {
    for (int g = box.lower[kGreen]; g < box.upper[kGreen]; ++g) {
      // Start of the blue run for this red and green; the layout matches CellOf.
      const std::uint64_t* cells = &m_histogram[static_cast<std::size_t>((r << 10) | (g << 5))];
      std::uint64_t rowCount = 0;
      for (int b = box.lower[kBlue]; b < box.upper[kBlue]; ++b) {
        box.hist[kBlue][b] += cells[b];
        rowCount += cells[b];
      }
      box.hist[kRed][r] += rowCount;
      box.hist[kGreen][g] += rowCount;
      box.count += rowCount;
    }
  }
  // Trimming moves each bound past empty end bins, so a split box hugs its occupied colours.
  if (shrink) {
    for (int c = 0; c < 3; ++c) {
      while (box.lower[c] < box.upper[c] && box.hist[c][box.lower[c]] == 0) ++box.lower[c];
      while (box.upper[c] > box.lower[c] && box.hist[c][box.upper[c] - 1] == 0) --box.upper[c];
    }
  }
  ComputeStatistics(box);
}

void BoxSplitPalette::ComputeStatistics(Box& box) const {
  if (box.count == 0 || m_totalPixels == 0) {
    box.variance = 0.0;
    return;
  }
  const double count = static_cast<double>(box.count);
  double spread = 0.0;
  for (int c = 0; c < 3; ++c) {
    double sum = 0.0, squares = 0.0;
    for (int j = box.lower[c]; j < box.upper[c]; ++j) {
      const double h = static_cast<double>(box.hist[c][j]);
      sum += j * h;
      squares += static_cast<double>(j) * j * h;
    }
    box.mean[c] = sum / count;
    // Sum of squared deviations via sum(j*j*h) minus mean*mean*count. Example: two pixels in red
    // bins 0 and 2 give mean 1 and 4 - 2 = 2.
    spread += squares - box.mean[c] * box.mean[c] * count;
  }
  // Divided by the image's pixel count, not the box's, so boxes with more pixels weigh more.
  box.variance = spread / static_cast<double>(m_totalPixels);
}

bool BoxSplitPalette::Split(const Box& box, int channel, Box& first, Box& second) const {
  const int lower = box.lower[channel], upper = box.upper[channel];
  // A box one bin wide on this channel cannot be cut.
  if (upper - lower <= 1) return false;
  const std::uint64_t* h = box.hist[channel];
  const double total = static_cast<double>(box.count);
  const double mean = box.mean[channel];
  // Cuts are searched between the midpoint of lower and mean and that of mean and upper. Example:
  // lower 0, upper 32, mean 10 gives bins 5 to 21.
  const int start = RoundHalfEven((lower + mean) / 2.0);
  const int end = RoundHalfEven((mean + upper) / 2.0);

  std::uint64_t below = 0;
  for (int j = lower; j < start; ++j) below += h[j];
  double partialMean = 0.0, bestScore = -1.0;
  int cut = -1;
  std::uint64_t cutCount = 0;
  for (int e = start; e <= end && e < upper; ++e) {
    below += h[e];
    // Once every pixel lies below the cut, the second half would be empty.
    if (below == box.count) break;
    partialMean += static_cast<double>(h[e]) * e / total;
    const double rest = total - static_cast<double>(below);
    const double score = static_cast<double>(below) / rest * (mean - partialMean) * (mean - partialMean);
    // The highest score wins; the first cut wins ties.
    if (score > bestScore) {
      bestScore = score;
      cut = e;
      cutCount = below;
    }
  }
  if (cut < 0 || cutCount == 0 || cutCount == box.count) return false;

  first = box;
  // The first half takes bins up to and including the cut.
  first.upper[channel] = cut + 1;
  second = box;
  second.lower[channel] = cut + 1;
  Recount(first, true);
  Recount(second, true);
  // Both halves must hold pixels after recounting.
  return first.count != 0 && second.count != 0;
}

void BoxSplitPalette::WritePalette(TRGB* palette) const {
  // A bin mean rounded half to even and scaled by 8. Example: 12.5 gives 96, 13.5 gives 112, 31
  // gives 248.
  auto level = [](double mean) { return static_cast<std::uint8_t>(RoundHalfEven(mean) << 3); };
  for (std::size_t i = 0; i < m_boxes.size(); ++i) {
    const Box& box = m_boxes[i];
    // The buffer must hold BoxCount entries; arguments are passed blue, green, red.
    palette[i] = TRGB{level(box.mean[kBlue]), level(box.mean[kGreen]), level(box.mean[kRed])};
  }
}

// Boxes do not overlap, so each covered cell gets one index; cells in no box keep 0.
void BoxSplitPalette::BuildMap() {
  for (std::size_t i = 0; i < m_boxes.size(); ++i) {
    const Box& box = m_boxes[i];
    for (int r = box.lower[kRed]; r < box.upper[kRed]; ++r)
      for (int g = box.lower[kGreen]; g < box.upper[kGreen]; ++g)
        for (int b = box.lower[kBlue]; b < box.upper[kBlue]; ++b)
          m_map[static_cast<std::size_t>((r << 10) | (g << 5) | b)] = static_cast<std::uint8_t>(i);
  }
}

}  // namespace rasterra
