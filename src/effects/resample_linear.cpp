/*
 * Resizes pf24RGB or pf8g images in two passes with fixed-point arithmetic. First, every source
 * row is resampled across into a work image that is destination width by source height. Then each
 * destination row is built from the work rows. Taps gives each destination index of one axis the
 * source span it reads. An axis whose destination/source ratio exceeds 1 interpolates between two
 * neighbours; any other axis averages a run of pixels. Progress counts the rows of both passes on
 * one 0–99 scale.
 */
#include "effects/resample_linear.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "effects/resample_progress.h"

namespace rasterra {
namespace {

// 2^17, so a frac of 65536 means half way between first and next.
constexpr std::int64_t kFracOne = 131072;  // 17-bit fractions

// Where destination index i reads along one axis.
struct LinearTap {
  int first;          // x0: the pixel left of (or the first one averaged)
  int next;           // pixel interpolated towards
  int last;           // x1: the last pixel averaged
  std::int64_t frac;  // position between first and next, of kFracOne
};

// The last averaged index of a column gets a small nudge upwards against
// quotients that fall just short of a whole number; rows get none.
std::vector<LinearTap> Taps(int srcLength, int dstLength, double scale, double lastNudge) {
  std::vector<LinearTap> taps(static_cast<std::size_t>(dstLength));
  for (int i = 0; i < dstLength; ++i) {
    // Destination i maps back to source position i / scale. For example, srcLength 4, dstLength 8
    // and scale 2 at i = 3 give p = 1.5, so first 1, next 2, frac 65536.
    const double p = i / scale;
    const int x0 = std::clamp(static_cast<int>(p), 0, srcLength - 1);
    LinearTap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = x0;
    tap.next = std::min(x0 + 1, srcLength - 1);
    tap.frac = static_cast<std::int64_t>((p - x0) * kFracOne);
    // last reaches the start of the next destination's span, so neighbouring averages share a
    // pixel. srcLength 10, dstLength 5 and scale 0.5 give spans 0..2, 2..4, 4..6, 6..8 and 8..8.
    // The clamp keeps last at or after first, so count is never 0.
    tap.last = std::clamp(static_cast<int>(std::min(i + 1, dstLength - 1) / scale + lastNudge), x0,
                          srcLength - 1);
  }
  return taps;
}

inline std::uint8_t Lerp(std::int64_t a, std::int64_t b, std::int64_t frac) {
  // Division truncates toward zero either way, so the result stays between a and b. For example, a
  // 10, b 20 and frac 65536 give 15.
  return static_cast<std::uint8_t>(a + (b - a) * frac / kFracOne);
}

template <int C>
void Resample(const TImgBitmap& source, TImgBitmap& dest, const ResampleProgress& callback) {
  const int srcW = source.Width(), srcH = source.Height();
  const int dstW = dest.Width(), dstH = dest.Height();
  // Ratios here are dst / src, so an axis counts as enlarged only when strictly larger; an equal
  // width takes the averaging branch.
  const double xs = static_cast<double>(dstW) / srcW;
  const double ys = static_cast<double>(dstH) / srcH;
  // The extra 0.5 keeps the last row of the second pass below 100 percent.
  const double tick = 100.0 / (srcH + dstH + 0.5);
  const std::size_t workRow = static_cast<std::size_t>(dstW) * C;
  std::vector<std::uint8_t> work(workRow * static_cast<std::size_t>(srcH));
  TProgressReporter progress(callback);

  const std::vector<LinearTap> columns = Taps(srcW, dstW, xs, 1e-10);
  for (int g = 0; g < srcH; ++g) {
    const std::uint8_t* src = source.ScanLine(g);
    std::uint8_t* out = work.data() + static_cast<std::size_t>(g) * workRow;
    if (xs > 1.0) {
      for (int i = 0; i < dstW; ++i) {
        const LinearTap& t = columns[static_cast<std::size_t>(i)];
        for (int c = 0; c < C; ++c) out[i * C + c] = Lerp(src[t.first * C + c], src[t.next * C + c], t.frac);
      }
    } else {
      for (int i = 0; i < dstW; ++i) {
        const LinearTap& t = columns[static_cast<std::size_t>(i)];
        const std::uint32_t count = static_cast<std::uint32_t>(t.last - t.first + 1);
        std::uint32_t sum[C] = {};
        for (int x = t.first; x <= t.last; ++x)
          for (int c = 0; c < C; ++c) sum[c] += src[x * C + c];
        for (int c = 0; c < C; ++c) out[i * C + c] = static_cast<std::uint8_t>(sum[c] / count);
      }
    }
    progress.Report(static_cast<int>(g * tick));
  }

  const std::vector<LinearTap> rows = Taps(srcH, dstH, ys, 0.0);
  std::vector<std::uint32_t> sums(workRow);
  for (int j = 0; j < dstH; ++j) {
    const LinearTap& t = rows[static_cast<std::size_t>(j)];
    std::uint8_t* out = dest.ScanLine(j);
    if (ys > 1.0) {
      const std::uint8_t* a = work.data() + static_cast<std::size_t>(t.first) * workRow;
      const std::uint8_t* b = work.data() + static_cast<std::size_t>(t.next) * workRow;
      // Channels stay interleaved, so one loop over all workRow bytes interpolates every channel
      // of the row.
      for (std::size_t v = 0; v < workRow; ++v) out[v] = Lerp(a[v], b[v], t.frac);
    } else {
      std::fill(sums.begin(), sums.end(), 0u);
      for (int y = t.first; y <= t.last; ++y) {
        const std::uint8_t* row = work.data() + static_cast<std::size_t>(y) * workRow;
        for (std::size_t v = 0; v < workRow; ++v) sums[v] += row[v];
      }
      const std::uint32_t count = static_cast<std::uint32_t>(t.last - t.first + 1);
      for (std::size_t v = 0; v < workRow; ++v) out[v] = static_cast<std::uint8_t>(sums[v] / count);
    }
    progress.Report(static_cast<int>((srcH + j) * tick));
  }
}

}  // namespace

Status ResampleFastLinear(const TImgBitmap& source, TImgBitmap& dest, const ResampleProgress& progress) {
  const TImgPixelFormat format = source.PixelFormat();
  if (source.IsEmpty() || dest.IsEmpty() || format != dest.PixelFormat() ||
      (format != pf24RGB && format != pf8g))
    return MakeError(ErrorCode::Internal, "resample: fast linear needs matching pf24RGB or pf8g images");
  // Same size on both axes: copy Width × bytes-per-pixel of each row, with no work image.
  if (source.Width() == dest.Width() && source.Height() == dest.Height()) {
    const std::size_t bytes = static_cast<std::size_t>(source.Width()) * (format == pf24RGB ? 3 : 1);
    for (int y = 0; y < source.Height(); ++y) std::memcpy(dest.ScanLine(y), source.ScanLine(y), bytes);
    return Ok();
  }
  // Every allocation happens before dest is written, so bad_alloc becomes an error status with
  // dest untouched.
  try {
    if (format == pf24RGB)
      Resample<3>(source, dest, progress);
    else
      Resample<1>(source, dest, progress);
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::OutOfMemory, "resample: out of memory for the work image");
  }
  return Ok();
}

}  // namespace rasterra
