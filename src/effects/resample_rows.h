#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects/resample_kernels.h"

namespace rasterra {

/// The horizontal contributor lists of 3-byte pixels regrouped for the
/// vector row loop: taps go in pairs (an odd list gets a zero-weight partner)
/// so one 16-bit multiply-add serves two taps, and each pixel is loaded as
/// 4 bytes. Destinations with a tap on the row's last pixel, where that load
/// would run past the row, are marked for the plain loop.
struct TPairedTaps {
  std::vector<std::int32_t> offset;   // two per pair: byte offsets into the row
  std::vector<std::uint32_t> weight;  // one per pair: first tap's weight low, second's high
  std::vector<std::uint32_t> first;   // pairs of destination d: [first[d], first[d + 1])
  std::vector<std::uint8_t> plain;    // per destination: 1 = use the plain loop
  std::vector<std::int32_t> paired;   // the destinations the pair loop sums, in order

  /// False when a weight does not fit 16 bits (the kernel tables never give
  /// one, but the pairs would then be wrong); callers use the plain loop.
  bool usable = false;

  // Built only where the processor has 256-bit integer vectors: a
  // destination whose taps lie left to right on one stretch of the row takes
  // four taps per multiply-add from one 16-byte load.
  std::vector<std::int32_t> quadStart;   // per destination: byte offset of the stretch, -1 = use the pairs
  std::vector<std::uint32_t> quadFirst;  // quads of destination d: [quadFirst[d], quadFirst[d + 1])
  std::vector<std::int16_t> quadWeight;  // 16 per quad: w0 w1 repeated for R, G, B, 0 0, then w2 w3 alike
};

/// Pairs the taps of `table`, whose indices are byte offsets of 3-byte
/// pixels in rows of `rowBytes` bytes.
TPairedTaps PairTaps(const TContributorTable& table, std::size_t rowBytes);

/// Weighted sums of one 3-byte-pixel row: `sums` gets 3 values per
/// destination pixel, exactly the integer sums of the contributor lists.
/// Destinations marked `plain` are left to the caller.
void SumPairedTapsRgb8(const std::uint8_t* row, const TPairedTaps& taps, int dstWidth, std::int32_t* sums);

/// `sums[v]` = sum over taps e of weight[e] * rows[index[e]][v], for the
/// `count` values of a row; `rows` is the first of equally spaced rows.
void SumRows8(const std::uint8_t* rows, std::size_t rowStride, const std::int32_t* index,
              const std::int32_t* weight, int taps, std::size_t count, std::int32_t* sums);

/// out[v] = min(max(sums[v], 0) * magic[v] >> shift[v], 255) for `count`
/// values, the quotient TDivisor::Divide gives for magics below 2^32.
void FinishSums8(const std::int32_t* sums, const std::uint32_t* magic, const std::uint32_t* shift, std::size_t count,
                 std::uint8_t* out);
/// The same with one divisor for every value.
void FinishSums8(const std::int32_t* sums, std::uint32_t magic, std::uint32_t shift, std::size_t count,
                 std::uint8_t* out);

}  // namespace rasterra
