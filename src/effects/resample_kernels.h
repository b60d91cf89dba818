#pragma once

#include <cstdint>
#include <vector>

#include "effects/resample.h"

namespace rasterra {

/// A filter kernel f(x) of the signed distance in source pixels, zero beyond `radius`.
struct TResampleKernel {
  double (*function)(double x);
  double radius;
};

/// The kernel of a kernel-engine filter (rfTriangle .. rfLinear), else null.
const TResampleKernel* KernelOf(TResampleFilter filter);

/// Source-to-destination scale of one axis. The end pixels of source and
/// destination line up, so it is (dst - 1) / (src - 1) unless either is 1.
double KernelScale(int srcLength, int dstLength);

/// Exact truncating division of bounded non-negative numerators by a fixed
/// positive divisor, as a multiply and a shift (no divide in the inner loop).
struct TDivisor {
  std::uint64_t magic = 1;
  int shift = 0;

  /// Valid for numerators up to `maxNumerator` (at most 2^24) and divisors up to 2^24.
  static TDivisor For(std::uint32_t divisor, std::uint32_t maxNumerator);
  std::uint32_t Divide(std::uint32_t numerator) const {
    return static_cast<std::uint32_t>((numerator * magic) >> shift);
  }
};

/// Per destination column (or row): the source indices and integer weights
/// (x 256) that make it, in one flat table, and the weight sum to divide by.
struct TContributorTable {
  std::vector<std::int32_t> index;   // source index, mirrored into the image
  std::vector<std::int32_t> weight;  // never 0
  std::vector<std::uint32_t> first;  // entries of destination d: [first[d], first[d + 1])
  std::vector<std::int32_t> divisor; // per destination, > 0
  std::vector<TDivisor> fastDivisor; // per destination, for 8-bit samples

  int Count(int d) const { return static_cast<int>(first[d + 1] - first[d]); }
};

/// Builds the contributors of every destination index of one axis.
/// A list whose weight sum is negative is negated (the quotient is the same),
/// so every divisor is positive; a sum of 0 divides by 256.
TContributorTable BuildContributors(int srcLength, int dstLength, const TResampleKernel& kernel);

}  // namespace rasterra
