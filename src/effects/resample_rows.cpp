#include "effects/resample_rows.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rasterra {
namespace {

constexpr int kRgb = 3;

bool FitsInt16(std::int32_t w) {
  return w >= std::numeric_limits<std::int16_t>::min() && w <= std::numeric_limits<std::int16_t>::max();
}

std::uint32_t PackWeights(std::int32_t low, std::int32_t high) {
  return (static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16);
}

#if defined(__SSE2__)
// The 4 bytes at p, widened to the low 4 lanes.
inline __m128i Load4(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}
#endif

}  // namespace

TPairedTaps PairTaps(const TContributorTable& table, std::size_t rowBytes) {
  TPairedTaps out;
  const std::size_t destinations = table.first.empty() ? 0 : table.first.size() - 1;
  out.first.reserve(destinations + 1);
  out.plain.reserve(destinations);
  out.first.push_back(0);
  for (std::size_t d = 0; d < destinations; ++d) {
    const std::uint32_t begin = table.first[d], end = table.first[d + 1];
    bool plain = false;
    for (std::uint32_t k = begin; k < end; k += 2) {
      const bool paired = k + 1 < end;
      const std::int32_t w0 = table.weight[k], w1 = paired ? table.weight[k + 1] : 0;
      if (!FitsInt16(w0) || !FitsInt16(w1)) return {};
      const std::int32_t o0 = table.index[k], o1 = paired ? table.index[k + 1] : o0;
      if (static_cast<std::size_t>(o0) + 4 > rowBytes || static_cast<std::size_t>(o1) + 4 > rowBytes) plain = true;
      out.offset.push_back(o0);
      out.offset.push_back(o1);
      out.weight.push_back(PackWeights(w0, w1));
    }
    out.first.push_back(static_cast<std::uint32_t>(out.weight.size()));
    out.plain.push_back(plain ? 1 : 0);
  }
  out.usable = true;
  return out;
}

void SumPairedTapsRgb8(const std::uint8_t* row, const TPairedTaps& taps, int dstWidth, std::int32_t* sums) {
  const std::int32_t* offset = taps.offset.data();
  const std::uint32_t* weight = taps.weight.data();
  const std::uint32_t* first = taps.first.data();
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int d = 0; d < dstWidth; ++d) {
    if (taps.plain[d]) continue;
    __m128i acc = zero;
    for (std::uint32_t p = first[d]; p < first[d + 1]; ++p) {
      // a0 b0 a1 b1 a2 b2 a3 b3 as 16-bit lanes, times (wa, wb) pairwise.
      const __m128i a = Load4(row + offset[2 * p]);
      const __m128i b = Load4(row + offset[2 * p + 1]);
      const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
      const __m128i w = _mm_set1_epi32(static_cast<std::int32_t>(weight[p]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, w));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    std::memcpy(sums + static_cast<std::size_t>(d) * kRgb, lanes, kRgb * sizeof(std::int32_t));
  }
#else
  for (int d = 0; d < dstWidth; ++d) {
    if (taps.plain[d]) continue;
    std::int32_t acc[kRgb] = {};
    for (std::uint32_t p = first[d]; p < first[d + 1]; ++p) {
      const std::int32_t w0 = static_cast<std::int16_t>(weight[p] & 0xFFFFu);
      const std::int32_t w1 = static_cast<std::int16_t>(weight[p] >> 16);
      const std::uint8_t* a = row + offset[2 * p];
      const std::uint8_t* b = row + offset[2 * p + 1];
      for (int c = 0; c < kRgb; ++c) acc[c] += w0 * a[c] + w1 * b[c];
    }
    std::memcpy(sums + static_cast<std::size_t>(d) * kRgb, acc, sizeof acc);
  }
#endif
}

void SumRows8(const std::uint8_t* rows, std::size_t rowStride, const std::int32_t* index,
              const std::int32_t* weight, int taps, std::size_t count, std::int32_t* sums) {
  std::size_t v = 0;
#if defined(__SSE2__)
  bool pairable = true;
  for (int e = 0; e < taps; ++e) pairable = pairable && FitsInt16(weight[e]);
  if (pairable) {
    const __m128i zero = _mm_setzero_si128();
    // 16 values at a time, accumulated over every tap in registers; rows go
    // in pairs so each 16-bit multiply-add serves two of them.
    for (; v + 16 <= count; v += 16) {
      __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
      for (int e = 0; e < taps; e += 2) {
        const bool paired = e + 1 < taps;
        const __m128i a = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(rows + static_cast<std::size_t>(index[e]) * rowStride + v));
        const __m128i b = paired ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                       rows + static_cast<std::size_t>(index[e + 1]) * rowStride + v))
                                 : zero;
        const __m128i w = _mm_set1_epi32(static_cast<std::int32_t>(PackWeights(weight[e], paired ? weight[e + 1] : 0)));
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
      }
      __m128i* out = reinterpret_cast<__m128i*>(sums + v);
      _mm_storeu_si128(out, acc0);
      _mm_storeu_si128(out + 1, acc1);
      _mm_storeu_si128(out + 2, acc2);
      _mm_storeu_si128(out + 3, acc3);
    }
  }
#endif
  for (std::size_t u = v; u < count; ++u) sums[u] = 0;
  for (int e = 0; e < taps; ++e) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(index[e]) * rowStride;
    const std::int32_t w = weight[e];
    for (std::size_t u = v; u < count; ++u) sums[u] += w * row[u];
  }
}

}  // namespace rasterra
