/*
 * Inner loops of an integer separable resampler for 8-bit samples. They form weighted sums across
 * one interleaved RGB row using the layout PairTaps builds, and weighted sums of whole rows
 * stacked vertically. They then turn those 32-bit sums into clamped bytes by multiply-and-shift
 * division. Each step has a scalar loop plus SSE2 or AVX2 loops. The AVX2 functions are compiled
 * per function and chosen at run time through HasAvx2, and scalar loops finish whatever the vector
 * loops leave. Weights are multiplied as signed 16-bit pairs, so a weight outside int16 sends work
 * to scalar code.
 */
#include "effects/resample_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Defined on every x86-64 build, not only when the compiler targets AVX2. The target attributes
// compile the AVX2 functions, and HasAvx2 decides at run time whether they run.
#define RASTERRA_HAVE_AVX2_PATH 1
#endif

namespace rasterra {
namespace {

constexpr int kRgb = 3;

// _mm_madd_epi16 multiplies signed 16-bit lanes, so only weights in this range can take the vector
// paths.
bool FitsInt16(std::int32_t w) {
  return w >= std::numeric_limits<std::int16_t>::min() && w <= std::numeric_limits<std::int16_t>::max();
}

std::uint32_t PackWeights(std::int32_t low, std::int32_t high) {
  // Two's complement keeps the sign. PackWeights(-3, 5) is 0x0005FFFD, which madd reads as the
  // lane pair (-3, 5).
  return (static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16);
}

#if defined(__SSE2__)
// The 4 bytes at p, widened to the low 4 lanes.
inline __m128i Load4(const std::uint8_t* p) {
  // Reads four bytes for a three-byte pixel, which is why PairTaps checks offset + 4 against the
  // row length. memcpy avoids an unaligned dereference.
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}
#endif

// One quad's weights fill a 256-bit register: two halves of eight 16-bit lanes, each half covering
// two pixels.
constexpr int kQuadLanes = 16;  // 16-bit weights per quad
// A quad covers four RGB pixels, 12 bytes, but is loaded as 16, so the bound check below counts
// 16.
constexpr int kQuadLoad = 16;   // bytes read per quad

bool HasAvx2() {
#if defined(RASTERRA_HAVE_AVX2_PATH)
  // The CPU is queried once; the static keeps the answer for every later call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// The taps of one destination as a stretch of consecutive pixels in quads,
// zero weights filling the gaps; false when the taps do not run left to
// right (mirrored at an edge) or the last load would leave the row.
bool AddQuads(const TContributorTable& table, std::uint32_t begin, std::uint32_t end, std::size_t rowBytes,
              TPairedTaps& out) {
  // table.index is used here as a byte offset into the row. It is compared with rowBytes, and its
  // distance from start divided by kRgb gives the pixel.
  const std::int32_t start = table.index[begin];
  for (std::uint32_t k = begin + 1; k < end; ++k)
    if (table.index[k] <= table.index[k - 1]) return false;
  // For example, byte offsets 30, 33, 36, 39 and 42 give pixels 5 and quads 2, with the last three
  // weight slots zero. The last load reads bytes 42..57, so rowBytes must be at least 58.
  const std::int32_t pixels = (table.index[end - 1] - start) / kRgb + 1;
  const std::int32_t quads = (pixels + 3) / 4;
  if (static_cast<std::size_t>(start) + static_cast<std::size_t>(quads - 1) * 4 * kRgb + kQuadLoad > rowBytes)
    return false;
  std::vector<std::int16_t> perPixel(static_cast<std::size_t>(quads) * 4, 0);
  for (std::uint32_t k = begin; k < end; ++k)
    perPixel[static_cast<std::size_t>((table.index[k] - start) / kRgb)] = static_cast<std::int16_t>(table.weight[k]);
  for (std::int32_t q = 0; q < quads; ++q) {
    for (int half = 0; half < 2; ++half) {
      const std::int16_t a = perPixel[static_cast<std::size_t>(q * 4 + half * 2)];
      const std::int16_t b = perPixel[static_cast<std::size_t>(q * 4 + half * 2 + 1)];
      // The pattern a b a b a b 0 0 matches the shuffle in SumQuadTapsRgb8, so each 32-bit madd
      // lane is one channel of both pixels of the half.
      out.quadWeight.insert(out.quadWeight.end(), {a, b, a, b, a, b, 0, 0});
    }
  }
  return true;
}

#if defined(RASTERRA_HAVE_AVX2_PATH)
// Sums of the destinations that have quads; the others are left as they are.
__attribute__((target("avx2"))) void SumQuadTapsRgb8(const std::uint8_t* row, const TPairedTaps& taps,
                                                       int dstWidth, std::int32_t* sums) {
  // Pixels 0 and 1 of the load in the low half, 2 and 3 in the high half,
  // each as R0 R1 G0 G1 B0 B1 0 0 in 16-bit lanes.
  const __m256i spread = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,  //
                                          6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const std::int16_t* weight = taps.quadWeight.data();
  for (int d = 0; d < dstWidth; ++d) {
    const std::int32_t start = taps.quadStart[static_cast<std::size_t>(d)];
    if (start < 0) continue;
    const std::uint8_t* p = row + start;
    __m256i acc = _mm256_setzero_si256();
    for (std::uint32_t q = taps.quadFirst[d]; q < taps.quadFirst[d + 1]; ++q, p += 4 * kRgb) {
      // The same 16 bytes go to both halves because the byte shuffle works only within each
      // 128-bit half.
      const __m256i pixels = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + q * kQuadLanes));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, spread), w));
    }
    // Adding the halves gives R, G, B and a zero lane; only the first three are stored.
    const __m128i total = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
    std::memcpy(sums + static_cast<std::size_t>(d) * kRgb, lanes, kRgb * sizeof(std::int32_t));
  }
}

// Eight quotients min(max(x, 0) * magic >> shift, 255) as bytes.
__attribute__((target("avx2"))) inline void FinishEight(__m256i x, __m256i magic, __m256i shift,
                                                        std::uint8_t* out) {
  // Negative sums become 0 before the unsigned multiply.
  x = _mm256_max_epi32(x, _mm256_setzero_si256());
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  // Even lanes in place, odd lanes moved down: 32 x 32 -> 64-bit products.
  const __m256i even = _mm256_srlv_epi64(_mm256_mul_epu32(x, magic), _mm256_and_si256(shift, low32));
  const __m256i odd = _mm256_srlv_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(magic, 32)),
                                        _mm256_srli_epi64(shift, 32));
  const __m256i q = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  // Saturating packs clamp to 255; each 128-bit half keeps its four bytes.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(q, q), _mm256_setzero_si256());
  // Bytes 0..3 of each half hold quotients 0..3 and 4..7.
  const std::uint32_t lo = static_cast<std::uint32_t>(_mm256_extract_epi32(bytes, 0));
  const std::uint32_t hi = static_cast<std::uint32_t>(_mm256_extract_epi32(bytes, 4));
  std::memcpy(out, &lo, 4);
  std::memcpy(out + 4, &hi, 4);
}

// Per-value magic and shift. Returns how many values it did, a multiple of 8, and FinishSums8
// finishes the rest.
__attribute__((target("avx2"))) std::size_t FinishSums8Avx2(const std::int32_t* sums, const std::uint32_t* magic,
                                                             const std::uint32_t* shift, std::size_t count,
                                                             std::uint8_t* out) {
  std::size_t v = 0;
  for (; v + 8 <= count; v += 8) {
    FinishEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(magic + v)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shift + v)), out + v);
  }
  return v;
}

// One magic and shift for all values, broadcast to every lane.
__attribute__((target("avx2"))) std::size_t FinishSums8Avx2(const std::int32_t* sums, std::uint32_t magic,
                                                             std::uint32_t shift, std::size_t count,
                                                             std::uint8_t* out) {
  const __m256i m = _mm256_set1_epi32(static_cast<std::int32_t>(magic));
  const __m256i s = _mm256_set1_epi32(static_cast<std::int32_t>(shift));
  std::size_t v = 0;
  for (; v + 8 <= count; v += 8)
    FinishEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v)), m, s, out + v);
  return v;
}
#endif

#if defined(RASTERRA_HAVE_AVX2_PATH)
// SumRows8 for 32 values at a time; returns how many it did.
__attribute__((target("avx2"))) std::size_t SumRows8Avx2(const std::uint8_t* rows, std::size_t rowStride,
                                                          const std::int32_t* index, const std::int32_t* weight,
                                                          int taps, std::size_t count, std::int32_t* sums) {
  std::size_t v = 0;
  for (; v + 32 <= count; v += 32) {
    // acc[h] holds values 16h + 0..3 and 16h + 8..11 (lo) or 16h + 4..7 and
    // 16h + 12..15 (hi): the 128-bit halves are put in order at the store.
    __m256i lo[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i hi[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int e = 0; e < taps; e += 2) {
      const bool paired = e + 1 < taps;
      // Each tap names a source row: index times rowStride, plus v for the current 32 values.
      const std::uint8_t* a = rows + static_cast<std::size_t>(index[e]) * rowStride + v;
      // With an odd tap count, the last pair reuses row a at weight 0, so no other row is read.
      const std::uint8_t* b = paired ? rows + static_cast<std::size_t>(index[e + 1]) * rowStride + v : a;
      const __m256i w =
          _mm256_set1_epi32(static_cast<std::int32_t>(PackWeights(weight[e], paired ? weight[e + 1] : 0)));
      for (int h = 0; h < 2; ++h) {
        // Widens 16 bytes to 16-bit lanes; values up to 255 stay positive when madd reads them as
        // signed.
        const __m256i wa = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * h)));
        const __m256i wb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * h)));
        lo[h] = _mm256_add_epi32(lo[h], _mm256_madd_epi16(_mm256_unpacklo_epi16(wa, wb), w));
        hi[h] = _mm256_add_epi32(hi[h], _mm256_madd_epi16(_mm256_unpackhi_epi16(wa, wb), w));
      }
    }
    for (int h = 0; h < 2; ++h) {
      __m256i* out = reinterpret_cast<__m256i*>(sums + v + 16 * h);
      _mm256_storeu_si256(out, _mm256_permute2x128_si256(lo[h], hi[h], 0x20));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(lo[h], hi[h], 0x31));
    }
  }
  return v;
}
#endif

// Scalar form of FinishEight: a sum of -40 gives 0, and any quotient above 255 gives 255.
std::uint8_t FinishOne(std::int32_t sum, std::uint64_t magic, std::uint32_t shift) {
  const std::uint64_t q = (static_cast<std::uint64_t>(std::max(sum, 0)) * magic) >> shift;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(q, 255));
}

}  // namespace

void FinishSums8(const std::int32_t* sums, const std::uint32_t* magic, const std::uint32_t* shift, std::size_t count,
                 std::uint8_t* out) {
  std::size_t v = 0;
#if defined(RASTERRA_HAVE_AVX2_PATH)
  // The vector part does whole groups of eight. The scalar loop does the rest, or everything
  // without AVX2.
  if (HasAvx2()) v = FinishSums8Avx2(sums, magic, shift, count, out);
#endif
  for (; v < count; ++v) out[v] = FinishOne(sums[v], magic[v], shift[v]);
}

void FinishSums8(const std::int32_t* sums, std::uint32_t magic, std::uint32_t shift, std::size_t count,
                 std::uint8_t* out) {
  std::size_t v = 0;
#if defined(RASTERRA_HAVE_AVX2_PATH)
  if (HasAvx2()) v = FinishSums8Avx2(sums, magic, shift, count, out);
#endif
  for (; v < count; ++v) out[v] = FinishOne(sums[v], magic, shift);
}

TPairedTaps PairTaps(const TContributorTable& table, std::size_t rowBytes) {
  TPairedTaps out;
  // An empty contributor table gives zero destinations.
  const std::size_t destinations = table.first.empty() ? 0 : table.first.size() - 1;
  out.first.reserve(destinations + 1);
  out.plain.reserve(destinations);
  out.first.push_back(0);
  for (std::size_t d = 0; d < destinations; ++d) {
    const std::uint32_t begin = table.first[d], end = table.first[d + 1];
    bool plain = false;
    // Consecutive contributors are paired so one madd handles two. An odd last one pairs with its
    // own offset at weight 0.
    for (std::uint32_t k = begin; k < end; k += 2) {
      const bool paired = k + 1 < end;
      const std::int32_t w0 = table.weight[k], w1 = paired ? table.weight[k + 1] : 0;
      // Any weight outside int16 abandons pairing, and the result is default-constructed without
      // usable being set.
      if (!FitsInt16(w0) || !FitsInt16(w1)) return {};
      const std::int32_t o0 = table.index[k], o1 = paired ? table.index[k + 1] : o0;
      // Load4 reads four bytes at each offset, so a destination whose load would pass rowBytes is
      // marked plain and kept off the paired path.
      if (static_cast<std::size_t>(o0) + 4 > rowBytes || static_cast<std::size_t>(o1) + 4 > rowBytes) plain = true;
      out.offset.push_back(o0);
      out.offset.push_back(o1);
      out.weight.push_back(PackWeights(w0, w1));
    }
    out.first.push_back(static_cast<std::uint32_t>(out.weight.size()));
    out.plain.push_back(plain ? 1 : 0);
  }
  // The quad layout is built only with AVX2, so an empty quadStart tells SumPairedTapsRgb8 to skip
  // that path.
  const bool quads = HasAvx2();
  if (quads) out.quadFirst.push_back(0);
  for (std::size_t d = 0; d < destinations; ++d) {
    bool inQuads = false;
    if (quads) {
      inQuads = AddQuads(table, table.first[d], table.first[d + 1], rowBytes, out);
      // -1 marks a destination without quads. quadFirst still gets an entry, so its indices stay
      // aligned with d.
      out.quadStart.push_back(inQuads ? table.index[table.first[d]] : -1);
      out.quadFirst.push_back(static_cast<std::uint32_t>(out.quadWeight.size() / kQuadLanes));
    }
    // Each destination takes one route. It goes to quads, to this paired list, or to plain, and
    // SumPairedTapsRgb8 does not write plain destinations.
    if (!inQuads && !out.plain[d]) out.paired.push_back(static_cast<std::int32_t>(d));
  }
  out.usable = true;
  return out;
}

void SumPairedTapsRgb8(const std::uint8_t* row, const TPairedTaps& taps, int dstWidth, std::int32_t* sums) {
  const std::int32_t* offset = taps.offset.data();
  const std::uint32_t* weight = taps.weight.data();
  const std::uint32_t* first = taps.first.data();
#if defined(RASTERRA_HAVE_AVX2_PATH)
  // Quads first, then the paired list; the two sets of destinations never overlap.
  if (!taps.quadStart.empty()) SumQuadTapsRgb8(row, taps, dstWidth, sums);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (const std::int32_t d : taps.paired) {
    __m128i acc = zero;
    for (std::uint32_t p = first[d]; p < first[d + 1]; ++p) {
      // a0 b0 a1 b1 a2 b2 a3 b3 as 16-bit lanes, times (wa, wb) pairwise.
      const __m128i a = Load4(row + offset[2 * p]);
      const __m128i b = Load4(row + offset[2 * p + 1]);
      // The fourth byte of each load belongs to the next pixel. Its products land in lane 3, which
      // the store below drops.
      const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
      const __m128i w = _mm_set1_epi32(static_cast<std::int32_t>(weight[p]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, w));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    std::memcpy(sums + static_cast<std::size_t>(d) * kRgb, lanes, kRgb * sizeof(std::int32_t));
  }
#else
  for (const std::int32_t d : taps.paired) {
    std::int32_t acc[kRgb] = {};
    for (std::uint32_t p = first[d]; p < first[d + 1]; ++p) {
      // Sign-extends each 16-bit half back to the weight PackWeights stored.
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
  // A single weight outside int16 sends the whole call to the scalar loop.
  for (int e = 0; e < taps; ++e) pairable = pairable && FitsInt16(weight[e]);
#if defined(RASTERRA_HAVE_AVX2_PATH)
  // AVX2 does 32 values per step, SSE2 continues from v in steps of 16, and the scalar loop takes
  // the remainder.
  if (pairable && HasAvx2()) v = SumRows8Avx2(rows, rowStride, index, weight, taps, count, sums);
#endif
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
        // acc0..acc3 hold values v+0..3, 4..7, 8..11 and 12..15, stored in that order.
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
  // The scalar remainder starts from zero and adds each tap's row in turn with full 32-bit
  // weights.
  for (std::size_t u = v; u < count; ++u) sums[u] = 0;
  for (int e = 0; e < taps; ++e) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(index[e]) * rowStride;
    const std::int32_t w = weight[e];
    for (std::size_t u = v; u < count; ++u) sums[u] += w * row[u];
  }
}

}  // namespace rasterra
