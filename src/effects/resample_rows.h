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

  /// False when a weight does not fit 16 bits (the kernel tables never give
  /// one, but the pairs would then be wrong); callers use the plain loop.
  bool usable = false;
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

}  // namespace rasterra
