#include "effects/resample_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace rasterra {
namespace {

double Triangle(double x) {
  double a = std::fabs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

double Hermite(double x) {
  double a = std::fabs(x);
  return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
}

double Bell(double x) {
  double a = std::fabs(x);
  if (a < 0.5) return 0.75 - a * a;
  if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
  return 0.0;
}

double BSpline(double x) {
  double a = std::fabs(x);
  if (a < 1.0) return 0.5 * a * a * a - a * a + 2.0 / 3.0;
  if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
  return 0.0;
}

double Sinc(double t) {
  if (t == 0.0) return 1.0;
  double pt = std::numbers::pi * t;
  return std::sin(pt) / pt;
}

double Lanczos3(double x) { return std::fabs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0; }

double Mitchell(double x) {
  double a = std::fabs(x);
  if (a < 1.0) return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
  if (a < 2.0) return (-(7.0 / 3.0) * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
  return 0.0;
}

// Open at -0.5, closed at +0.5, so a distance of exactly one half belongs to one side.
double Box(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

double Linear(double x) {
  if (x >= 0.0 && x < 1.0) return 1.0 - x;
  if (x >= -1.0 && x < 0.0) return 1.0 + x;
  return 0.0;
}

constexpr TResampleKernel kKernels[] = {
    {Triangle, 1.0}, {Hermite, 1.0}, {Bell, 1.5},  {BSpline, 2.0},
    {Lanczos3, 3.0}, {Mitchell, 2.0}, {Box, 1.0}, {Linear, 1.0},
};

// Reflects about the first pixel without repeating it, and about the outer
// border of the last pixel, repeating it; whatever still falls outside (a
// kernel wider than the image) is clamped to the edge.
int MirrorIndex(std::int64_t j, int length) {
  if (j < 0)
    j = -j;
  else if (j >= length)
    j = 2 * static_cast<std::int64_t>(length) - 1 - j;
  return static_cast<int>(std::clamp<std::int64_t>(j, 0, length - 1));
}

constexpr std::int32_t kWeightOne = 256;
constexpr std::uint32_t kMaxSample8 = 255;

}  // namespace

const TResampleKernel* KernelOf(TResampleFilter filter) {
  if (filter < rfTriangle || filter > rfLinear) return nullptr;
  return &kKernels[filter - rfTriangle];
}

double KernelScale(int srcLength, int dstLength) {
  if (srcLength == 1 || dstLength == 1) return static_cast<double>(dstLength) / srcLength;
  return static_cast<double>(dstLength - 1) / (srcLength - 1);
}

TDivisor TDivisor::For(std::uint32_t divisor, std::uint32_t maxNumerator) {
  if (divisor == 0 || divisor > (1u << 24) || maxNumerator > (1u << 24))
    throw std::invalid_argument("TDivisor: operands out of range");
  // n * magic / 2^shift exceeds n / d by less than n / 2^shift, which stays
  // below 1 / d (the smallest step of n / d) once 2^shift > maxNumerator * d.
  const std::uint64_t bound = std::uint64_t{maxNumerator} * divisor;
  TDivisor out;
  while ((std::uint64_t{1} << out.shift) <= bound) ++out.shift;
  out.magic = (std::uint64_t{1} << out.shift) / divisor + 1;
  return out;
}

TContributorTable BuildContributors(int srcLength, int dstLength, const TResampleKernel& kernel) {
  TContributorTable table;
  const double scale = KernelScale(srcLength, dstLength);
  const bool enlarging = scale >= 1.0;
  const double fscale = enlarging ? 1.0 : 1.0 / scale;
  const double reach = kernel.radius * fscale;
  const double weightScale = kWeightOne / fscale;

  table.first.reserve(static_cast<std::size_t>(dstLength) + 1);
  table.divisor.reserve(static_cast<std::size_t>(dstLength));
  table.fastDivisor.reserve(static_cast<std::size_t>(dstLength));
  table.first.push_back(0);
  for (int i = 0; i < dstLength; ++i) {
    const double center = i / scale;
    const auto lo = static_cast<std::int64_t>(std::floor(center - reach));
    const auto hi = static_cast<std::int64_t>(std::ceil(center + reach));
    const std::size_t start = table.weight.size();
    std::int32_t sum = 0;
    for (std::int64_t j = lo; j <= hi; ++j) {
      const double value = kernel.function((center - static_cast<double>(j)) / fscale);
      // nearbyint rounds halves to even in the default rounding mode.
      const auto w = static_cast<std::int32_t>(std::nearbyint(value * weightScale));
      if (w == 0) continue;
      table.index.push_back(MirrorIndex(j, srcLength));
      table.weight.push_back(w);
      sum += w;
    }
    if (table.weight.size() == start) {
      // Every weight rounded away (a reduction far beyond the kernel's
      // reach): take the nearest pixel rather than leave the column black.
      table.index.push_back(MirrorIndex(std::llround(center), srcLength));
      table.weight.push_back(kWeightOne);
      sum = kWeightOne;
    }
    if (sum < 0) {
      for (std::size_t k = start; k < table.weight.size(); ++k) table.weight[k] = -table.weight[k];
      sum = -sum;
    }
    if (sum == 0) sum = kWeightOne;
    std::uint32_t positive = 0;
    for (std::size_t k = start; k < table.weight.size(); ++k)
      if (table.weight[k] > 0) positive += static_cast<std::uint32_t>(table.weight[k]);
    table.divisor.push_back(sum);
    table.fastDivisor.push_back(TDivisor::For(static_cast<std::uint32_t>(sum), positive * kMaxSample8));
    table.first.push_back(static_cast<std::uint32_t>(table.weight.size()));
  }
  return table;
}

}  // namespace rasterra
