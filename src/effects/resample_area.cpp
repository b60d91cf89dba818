/*
 * Resamples by exact area coverage. Pieces cuts each axis into overlaps of one source pixel with
 * one destination pixel. Run walks the destination rows, adds each overlap's sample weighted by
 * its area, then divides by the destination pixel's area in source pixels and rounds. On an
 * enlarged axis each sample is interpolated (linear or cubic) at the far edge of its piece;
 * otherwise it is the plain source value. ResampleArea picks the sample type and channel count
 * from the pixel format and turns bad_alloc into an error.
 */
#include "effects/resample_area.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "effects/resample_progress.h"

namespace rasterra {
namespace {

// A border of the destination within this distance past a source border
// still counts as reached first, which absorbs rounding in multiples of s.
constexpr double kBorderSlack = 1e-4;

// The part of one source pixel that falls into one destination pixel.
struct Piece {
  int src;
  int dst;
  double size;  // in source pixels
  // In [0, 1]: 1.0 when the piece runs to the end of its source pixel, less when a destination
  // border cuts it first.
  double t;     // sampling position inside the source pixel: its far edge
};

// Walks one axis, merging source borders 1, 2, 3 ... with destination
// borders s, 2s, 3s ... into pieces ordered by destination index.
std::vector<Piece> Pieces(int srcLength, int dstLength) {
  // The number of source pixels per destination pixel.
  const double s = static_cast<double>(srcLength) / dstLength;
  std::vector<Piece> pieces;
  // Each step emits one piece and moves i, j or both, so there are at most srcLength + dstLength
  // pieces.
  pieces.reserve(static_cast<std::size_t>(srcLength) + static_cast<std::size_t>(dstLength));
  double pos = 0.0;
  int j = 0, i = 0;
  while (i < dstLength && j < srcLength) {
    const double nextSrc = j + 1;
    // The last destination border is exactly srcLength, so rounding in (i + 1) * s cannot leave a
    // sliver past the end.
    const double nextDst = i + 1 == dstLength ? srcLength : (i + 1) * s;
    // For 3 source and 2 destination pixels (s 1.5), the pieces are {0,0,1,1}, {1,0,0.5,0.5},
    // {1,1,0.5,1}, {2,1,1,1}.
    if (nextSrc + kBorderSlack >= nextDst) {
      pieces.push_back({j, i, nextDst - pos, nextDst - j});
      pos = nextDst;
      ++i;
      // j moves on only when the destination border reached or passed the source border.
      if (pos >= nextSrc) ++j;
    } else {
      pieces.push_back({j, i, nextSrc - pos, 1.0});
      pos = nextSrc;
      ++j;
    }
  }
  return pieces;
}

// Cubic convolution weights of the taps at -1, 0, 1, 2 for a position t in [0, 1].
struct CubicWeights {
  double w[4];
  explicit CubicWeights(double t) {
    // This is the cubic convolution kernel with a = -1. At t 0 the weights are 0, 1, 0, 0, and at
    // t 1 they are 0, 0, 1, 0.
    auto inner = [](double d) { return (d - 2.0) * d * d + 1.0; };
    auto outer = [](double d) { return ((-d + 5.0) * d - 8.0) * d + 4.0; };
    w[0] = outer(std::fabs(t + 1.0));
    w[1] = inner(std::fabs(t));
    w[2] = inner(std::fabs(t - 1.0));
    w[3] = outer(std::fabs(t - 2.0));
  }
};

// Neighbour indices along one axis with the edge pixels repeated.
struct Taps {
  int i[4];
  Taps(int j, int length) {
    // Edge pixels repeat: j 0 gives the taps 0, 0, 1, 2.
    i[0] = std::max(j - 1, 0);
    i[1] = j;
    i[2] = std::min(j + 1, length - 1);
    i[3] = std::min(j + 2, length - 1);
  }
};

template <class T, int C>
class AreaResampler {
 public:
  AreaResampler(const TImgBitmap& source, TImgBitmap& dest, bool cubic, const ResampleProgress& progress)
      : m_source(source),
        m_dest(dest),
        m_cubic(cubic),
        m_srcW(source.Width()),
        m_srcH(source.Height()),
        m_dstW(dest.Width()),
        m_dstH(dest.Height()),
        m_xEnlarged(m_srcW < m_dstW),
        m_yEnlarged(m_srcH < m_dstH),
        m_maxValue(static_cast<double>(static_cast<T>(~T{0}))),
        m_alpha(C == 3 && sizeof(T) == 1 ? source.AlphaChannelIfAny() : nullptr),
        m_progress(progress) {}

  void Run() {
    const std::vector<Piece> columns = Pieces(m_srcW, m_dstW);
    const std::vector<Piece> rows = Pieces(m_srcH, m_dstH);
    // The pieces of one destination pixel cover exactly this many source pixels, so dividing the
    // weighted sum by it gives their mean; 3 to 2 across and 1 to 1 down gives 1.5.
    const double area = (static_cast<double>(m_srcW) / m_dstW) * (static_cast<double>(m_srcH) / m_dstH);
    const std::size_t rowValues = static_cast<std::size_t>(m_dstW) * C;
    std::vector<double> acc(rowValues);
    std::vector<double> rowSums(rowValues);
    // Row pieces are ordered by destination, so `r` carries on from the previous destination row
    // and each piece is used once.
    std::size_t r = 0;
    for (int k = 0; k < m_dstH; ++k) {
      std::fill(acc.begin(), acc.end(), 0.0);
      for (; r < rows.size() && rows[r].dst == k; ++r) {
        const Piece& row = rows[r];
        // Without interpolation a sample is just the pixel value, so each source row is summed
        // across once and weighted by the piece's height, which avoids a Sample call for every
        // column.
        if (!m_xEnlarged && !m_yEnlarged) {
          // Plain source values: sum each source row across first.
          SumSourceRow(row.src, columns, rowSums);
          for (std::size_t v = 0; v < rowValues; ++v) acc[v] += rowSums[v] * row.size;
          continue;
        }
        for (const Piece& column : columns) {
          double sample[C];
          Sample(column, row, sample);
          const double weight = column.size * row.size;
          for (int c = 0; c < C; ++c) acc[static_cast<std::size_t>(column.dst) * C + c] += sample[c] * weight;
        }
      }
      T* out = reinterpret_cast<T*>(m_dest.ScanLine(k));
      for (std::size_t v = 0; v < rowValues; ++v)
        out[v] = static_cast<T>(std::clamp(std::nearbyint(acc[v] / area), 0.0, m_maxValue));
      m_progress.Report(static_cast<int>(static_cast<double>(k + 1) / m_dstH * 100.0));
    }
  }

 private:
  const T* Pixel(int x, int y) const {
    return reinterpret_cast<const T*>(m_source.ScanLine(y)) + static_cast<std::size_t>(x) * C;
  }

  void SumSourceRow(int y, const std::vector<Piece>& columns, std::vector<double>& sums) const {
    std::fill(sums.begin(), sums.end(), 0.0);
    const T* src = Pixel(0, y);
    for (const Piece& column : columns) {
      const T* p = src + static_cast<std::size_t>(column.src) * C;
      double* s = sums.data() + static_cast<std::size_t>(column.dst) * C;
      for (int c = 0; c < C; ++c) s[c] += p[c] * column.size;
    }
  }

  double Clamp(double v) const { return std::clamp(v, 0.0, m_maxValue); }

  // Interpolates along one axis through the four pixels `p`, at t.
  double Along(const T* const p[4], int c, double t) const {
    // Cubic weights can overshoot the range, so the result is clamped; the linear blend of p[1]
    // and p[2] cannot leave it.
    if (m_cubic) {
      const CubicWeights w(t);
      return Clamp(w.w[0] * p[0][c] + w.w[1] * p[1][c] + w.w[2] * p[2][c] + w.w[3] * p[3][c]);
    }
    // At t 1, which every piece that ends on a source border has, this returns the next tap p[2];
    // at the last pixel the repeated edge keeps the read in bounds.
    return (1.0 - t) * p[1][c] + t * p[2][c];
  }

  void Sample(const Piece& column, const Piece& row, double* out) const {
    const double tx = column.t, ty = row.t;
    if (!m_xEnlarged && !m_yEnlarged) {
      const T* p = Pixel(column.src, row.src);
      for (int c = 0; c < C; ++c) out[c] = p[c];
      return;
    }
    // Only the x axis is enlarged: interpolate across the source row.
    if (!m_yEnlarged) {
      const Taps x(column.src, m_srcW);
      const T* p[4] = {Pixel(x.i[0], row.src), Pixel(x.i[1], row.src), Pixel(x.i[2], row.src),
                       Pixel(x.i[3], row.src)};
      for (int c = 0; c < C; ++c) out[c] = Along(p, c, tx);
      return;
    }
    if (!m_xEnlarged) {
      const Taps y(row.src, m_srcH);
      const T* p[4] = {Pixel(column.src, y.i[0]), Pixel(column.src, y.i[1]), Pixel(column.src, y.i[2]),
                       Pixel(column.src, y.i[3])};
      for (int c = 0; c < C; ++c) out[c] = Along(p, c, ty);
      return;
    }
    const Taps x(column.src, m_srcW), y(row.src, m_srcH);
    if (m_cubic) {
      for (int c = 0; c < C; ++c) {
        double columnValues[4];
        for (int r = 0; r < 4; ++r) {
          const T* p[4] = {Pixel(x.i[0], y.i[r]), Pixel(x.i[1], y.i[r]), Pixel(x.i[2], y.i[r]),
                           Pixel(x.i[3], y.i[r])};
          // Each of the four rows is interpolated along x and rounded to a whole value, then the
          // four results are combined along y.
          columnValues[r] = std::nearbyint(Along(p, c, tx));
        }
        const CubicWeights w(ty);
        out[c] = Clamp(w.w[0] * columnValues[0] + w.w[1] * columnValues[1] + w.w[2] * columnValues[2] +
                       w.w[3] * columnValues[3]);
      }
      return;
    }
    const T* p00 = Pixel(x.i[1], y.i[1]);
    const T* p10 = Pixel(x.i[2], y.i[1]);
    const T* p01 = Pixel(x.i[1], y.i[2]);
    const T* p11 = Pixel(x.i[2], y.i[2]);
    // Used only for linear sampling with both axes enlarged.
    if (m_alpha) {
      // Across an edge of transparency, blending would pull in the colour of
      // invisible pixels: take the last of the more opaque neighbours instead.
      const T* corners[4] = {p00, p10, p01, p11};
      const int xs[4] = {x.i[1], x.i[2], x.i[1], x.i[2]};
      const int ys[4] = {y.i[1], y.i[1], y.i[2], y.i[2]};
      std::uint8_t a[4];
      // The alpha bitmap is read as one byte per pixel at the same coordinates.
      for (int n = 0; n < 4; ++n) a[n] = m_alpha->ScanLine(ys[n])[xs[n]];
      const std::uint8_t lowest = *std::min_element(a, a + 4);
      // With alphas {255, 0, 255, 0} the lowest is 0 and the chosen corner is 2, p01. Equal alphas
      // fall through to the plain blend.
      if (!(a[0] == a[1] && a[1] == a[2] && a[2] == a[3])) {
        int chosen = 0;
        for (int n = 0; n < 4; ++n)
          if (a[n] > lowest) chosen = n;
        for (int c = 0; c < C; ++c) out[c] = corners[chosen][c];
        return;
      }
    }
    // Bilinear blend of the four neighbours at (tx, ty).
    for (int c = 0; c < C; ++c)
      out[c] = (1.0 - ty) * ((1.0 - tx) * p00[c] + tx * p10[c]) + ty * ((1.0 - tx) * p01[c] + tx * p11[c]);
  }

  const TImgBitmap& m_source;
  TImgBitmap& m_dest;
  const bool m_cubic;
  const int m_srcW, m_srcH, m_dstW, m_dstH;
  const bool m_xEnlarged, m_yEnlarged;
  const double m_maxValue;
  const TImgBitmap* m_alpha;
  TProgressReporter m_progress;
};

template <class T, int C>
void Run(const TImgBitmap& source, TImgBitmap& dest, bool cubic, const ResampleProgress& progress) {
  AreaResampler<T, C>(source, dest, cubic, progress).Run();
}

}  // namespace

Status ResampleArea(const TImgBitmap& source, TImgBitmap& dest, bool cubic, const ResampleProgress& progress) {
  // Both bitmaps must be allocated and share one format; `dest` sets the target size.
  if (source.IsEmpty() || dest.IsEmpty() || source.PixelFormat() != dest.PixelFormat())
    return MakeError(ErrorCode::Internal, "resample: source and destination do not match");
  try {
    switch (source.PixelFormat()) {
      case pf24RGB: Run<std::uint8_t, 3>(source, dest, cubic, progress); break;
      case pf8g: Run<std::uint8_t, 1>(source, dest, cubic, progress); break;
      case pf16g: Run<std::uint16_t, 1>(source, dest, cubic, progress); break;
      case pfRGB48: Run<std::uint16_t, 3>(source, dest, cubic, progress); break;
      default:
        return MakeError(ErrorCode::Unsupported,
                         std::string("resample: no area method for ") + PixelFormatName(source.PixelFormat()));
    }
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::OutOfMemory, "resample: out of memory");
  }
  return Ok();
}

}  // namespace rasterra
