#include "effects/resample_kernel_engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "effects/resample_progress.h"
#include "effects/resample_rows.h"
#include "effects/worker_pool.h"

namespace rasterra {
namespace {

// Sums are clamped at 0 first: a negative sum over a positive divisor
// truncates to a value <= 0, which the clamp to the sample range makes 0.
template <class T>
struct Finisher;

template <>
struct Finisher<std::uint8_t> {
  using Acc = std::int32_t;
  static std::uint8_t Finish(Acc sum, const TDivisor& fast, std::int32_t) {
    std::uint32_t q = fast.Divide(static_cast<std::uint32_t>(std::max<Acc>(sum, 0)));
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(q, 255));
  }
};

template <>
struct Finisher<std::uint16_t> {
  using Acc = std::int64_t;
  static std::uint16_t Finish(Acc sum, const TDivisor&, std::int32_t divisor) {
    Acc q = std::max<Acc>(sum, 0) / divisor;
    return static_cast<std::uint16_t>(std::min<Acc>(q, 65535));
  }
};

template <class T, int C>
class KernelEngine {
 public:
  using Acc = typename Finisher<T>::Acc;

  KernelEngine(const TImgBitmap& source, TImgBitmap& dest, const TResampleKernel& kernel,
               const ResampleOptions& options)
      : m_source(source),
        m_dest(dest),
        m_srcH(source.Height()),
        m_dstW(dest.Width()),
        m_dstH(dest.Height()),
        m_rowValues(static_cast<std::size_t>(m_dstW) * C),
        m_horizontal(BuildContributors(source.Width(), m_dstW, kernel)),
        m_vertical(BuildContributors(m_srcH, m_dstH, kernel)),
        m_options(options),
        m_tick(100.0 / (m_srcH + m_dstH + 0.5)) {
    // Sample offsets instead of pixel indices keep the multiply out of the loop.
    for (std::int32_t& index : m_horizontal.index) index *= C;
    if constexpr (kRowLoops && C == 3) {
      m_pairs = PairTaps(m_horizontal, static_cast<std::size_t>(source.Width()) * C);
      if (m_pairs.usable) SpreadDivisors();
    }
  }

  void Run() {
    m_work.resize(m_rowValues * static_cast<std::size_t>(m_srcH));
    int workers = m_options.threads > 0 ? m_options.threads : RowCoreShare();
    // Mapped temporary files are paged in row by row: one reader is enough.
    if (m_source.InFileStorage()) workers = 1;
    TProgressReporter horizontalProgress(m_options.progress);
    // Allocated here, where running out of memory is an error the caller
    // sees; inside a worker thread it would end the process.
    std::vector<std::vector<Acc>> sums(static_cast<std::size_t>(std::max(workers, 1)),
                                       std::vector<Acc>(m_pairs.usable ? m_rowValues : 0));
    TImgThreadPool::RunBands(m_srcH, workers, [&](int worker, int firstRow, int rowCount) {
      for (int r = 0; r < rowCount; ++r) {
        HorizontalRow(firstRow + r, sums[static_cast<std::size_t>(worker)].data());
        if (worker == 0) horizontalProgress.Report(static_cast<int>((r * workers + 1) * m_tick));
      }
    });
    Vertical();
  }

 private:
  static constexpr bool kRowLoops = std::is_same_v<T, std::uint8_t>;

  static bool FitsFinishSums(const TDivisor& divisor) { return divisor.magic <= 0xFFFFFFFFu; }

  // Each destination's divisor for each of its samples, for finishing a
  // whole row of sums at once; left empty when a magic is too wide for it.
  void SpreadDivisors() {
    for (const TDivisor& divisor : m_horizontal.fastDivisor)
      if (!FitsFinishSums(divisor)) return;
    m_valueMagic.reserve(m_rowValues);
    m_valueShift.reserve(m_rowValues);
    for (const TDivisor& divisor : m_horizontal.fastDivisor) {
      m_valueMagic.insert(m_valueMagic.end(), C, static_cast<std::uint32_t>(divisor.magic));
      m_valueShift.insert(m_valueShift.end(), C, static_cast<std::uint32_t>(divisor.shift));
    }
  }

  // The weighted sums of destination `i`, one tap at a time.
  void SumTaps(const T* src, int i, Acc* sum) const {
    const std::int32_t* index = m_horizontal.index.data();
    const std::int32_t* weight = m_horizontal.weight.data();
    std::fill(sum, sum + C, Acc{0});
    for (std::uint32_t k = m_horizontal.first[i]; k < m_horizontal.first[i + 1]; ++k) {
      const T* p = src + index[k];
      const Acc w = weight[k];
      for (int c = 0; c < C; ++c) sum[c] += w * p[c];
    }
  }

  // `sums` holds a row of pair sums when the paired-tap loop serves this
  // image; destinations it leaves out take the plain loop below.
  void HorizontalRow(int y, Acc* sums) {
    const T* src = reinterpret_cast<const T*>(m_source.ScanLine(y));
    T* out = m_work.data() + static_cast<std::size_t>(y) * m_rowValues;
    if constexpr (kRowLoops && C == 3) {
      if (m_pairs.usable) SumPairedTapsRgb8(reinterpret_cast<const std::uint8_t*>(src), m_pairs, m_dstW, sums);
      if (!m_valueMagic.empty()) {
        for (int i = 0; i < m_dstW; ++i)
          if (m_pairs.plain[i]) SumTaps(src, i, sums + static_cast<std::size_t>(i) * C);
        FinishSums8(sums, m_valueMagic.data(), m_valueShift.data(), m_rowValues, out);
        return;
      }
    }
    for (int i = 0; i < m_dstW; ++i) {
      if (m_pairs.usable && !m_pairs.plain[i]) {
        for (int c = 0; c < C; ++c)
          out[i * C + c] = Finisher<T>::Finish(sums[i * C + c], m_horizontal.fastDivisor[i], m_horizontal.divisor[i]);
        continue;
      }
      Acc sum[C];
      SumTaps(src, i, sum);
      for (int c = 0; c < C; ++c)
        out[i * C + c] = Finisher<T>::Finish(sum[c], m_horizontal.fastDivisor[i], m_horizontal.divisor[i]);
    }
  }

  // Whole destination rows are accumulated from whole work rows, which walks
  // memory in order and lets the compiler vectorise the sums.
  void Vertical() {
    std::vector<Acc> sums(m_rowValues);
    TProgressReporter progress(m_options.progress);
    const std::size_t n = m_rowValues;
    for (int k = 0; k < m_dstH; ++k) {
      Acc* acc = sums.data();
      const std::uint32_t begin = m_vertical.first[k], end = m_vertical.first[k + 1];
      if constexpr (kRowLoops) {
        SumRows8(m_work.data(), m_rowValues, &m_vertical.index[begin], &m_vertical.weight[begin],
                 static_cast<int>(end - begin), n, acc);
      } else {
        std::fill(sums.begin(), sums.end(), Acc{0});
        for (std::uint32_t e = begin; e < end; ++e) {
          const T* row = m_work.data() + static_cast<std::size_t>(m_vertical.index[e]) * m_rowValues;
          const Acc w = m_vertical.weight[e];
          for (std::size_t v = 0; v < n; ++v) acc[v] += w * row[v];
        }
      }
      T* out = reinterpret_cast<T*>(m_dest.ScanLine(k));
      const TDivisor fast = m_vertical.fastDivisor[k];
      const std::int32_t divisor = m_vertical.divisor[k];
      if (kRowLoops && FitsFinishSums(fast)) {
        FinishSums8(reinterpret_cast<const std::int32_t*>(acc), static_cast<std::uint32_t>(fast.magic),
                    static_cast<std::uint32_t>(fast.shift), n, reinterpret_cast<std::uint8_t*>(out));
      } else {
        for (std::size_t v = 0; v < n; ++v) out[v] = Finisher<T>::Finish(acc[v], fast, divisor);
      }
      progress.Report(static_cast<int>((m_srcH + k + 1) * m_tick));
    }
  }

  const TImgBitmap& m_source;
  TImgBitmap& m_dest;
  const int m_srcH;
  const int m_dstW;
  const int m_dstH;
  const std::size_t m_rowValues;
  TContributorTable m_horizontal;
  const TContributorTable m_vertical;
  const ResampleOptions& m_options;
  const double m_tick;
  TPairedTaps m_pairs;
  std::vector<std::uint32_t> m_valueMagic;  // per work-row sample, see SpreadDivisors
  std::vector<std::uint32_t> m_valueShift;
  std::vector<T> m_work;
};

template <class T, int C>
void RunEngine(const TImgBitmap& source, TImgBitmap& dest, const TResampleKernel& kernel,
               const ResampleOptions& options) {
  KernelEngine<T, C>(source, dest, kernel, options).Run();
}

}  // namespace

Status ResampleWithKernel(const TImgBitmap& source, TImgBitmap& dest, const TResampleKernel& kernel,
                          const ResampleOptions& options) {
  if (source.IsEmpty() || dest.IsEmpty() || source.PixelFormat() != dest.PixelFormat())
    return MakeError(ErrorCode::Internal, "resample: source and destination do not match");
  try {
    switch (source.PixelFormat()) {
      case pf24RGB: RunEngine<std::uint8_t, 3>(source, dest, kernel, options); break;
      case pf8g: RunEngine<std::uint8_t, 1>(source, dest, kernel, options); break;
      case pf16g: RunEngine<std::uint16_t, 1>(source, dest, kernel, options); break;
      default:
        return MakeError(ErrorCode::Unsupported,
                         std::string("resample: no kernel pass for ") + PixelFormatName(source.PixelFormat()));
    }
  } catch (const std::bad_alloc&) {
    return MakeError(ErrorCode::OutOfMemory, "resample: out of memory for the work image");
  } catch (const std::invalid_argument& e) {
    return MakeError(ErrorCode::Internal, std::string("resample: ") + e.what());
  }
  return Ok();
}

}  // namespace rasterra
