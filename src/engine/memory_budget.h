#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace rasterra {

struct TGlobalVars;

/// The bytes a run's rows may hold in rasters at once: `MemoryLimit`
/// megabytes, or a quarter of the physical memory when it is 0.
std::uint64_t MemoryBudgetOf(const TGlobalVars& vars);

/// What converting `inputPath` is expected to hold at its peak: the image as
/// read and, with a resize, the resized image beside it, at four bytes a
/// pixel. The header alone is read; 0 when it cannot be.
std::uint64_t RowMemoryCost(const std::string& inputPath, const TGlobalVars& vars);

/// Admits rows to the workers of a parallel run in list order, each only
/// while the costs of the rows in flight fit the budget; a row larger than
/// the whole budget runs alone. Admitting in order means a row whose
/// predecessors wait for it (output names that meet) is never held back
/// behind them.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : m_budget(bytes) {}

  /// Waits until row `index` may start with `cost` bytes. Every index from
  /// 0 up must be admitted once, cost 0 for rows that will not convert.
  void Admit(int index, std::uint64_t cost);
  /// Gives back what an admitted row took.
  void Release(std::uint64_t cost);

  std::uint64_t Budget() const { return m_budget; }
  /// The largest sum of costs that were in flight at once.
  std::uint64_t PeakInFlight() const;

 private:
  std::uint64_t m_budget;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_nextIndex = 0;
  std::uint64_t m_inFlight = 0;
  std::uint64_t m_peak = 0;
};

}  // namespace rasterra
