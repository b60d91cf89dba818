#include "engine/parallel_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "effects/worker_pool.h"
#include "engine/memory_budget.h"
#include "engine/out_of_order_bar.h"
#include "engine/output_naming.h"
#include "engine/row_converter.h"
#include "engine/run_ledger.h"
#include "engine/status_log.h"

namespace rasterra {

namespace {

// A row's log lines, kept until the rows before it have been logged.
class RowLogBuffer final : public IStatusLog {
 public:
  void Clear() override {}
  void AddLine(const std::string& line) override { m_entries.push_back({Kind::kLine, line}); }
  void Repaint() override { m_entries.push_back({Kind::kRepaint, {}}); }
  void Detail(const std::string& reason) override { m_entries.push_back({Kind::kDetail, reason}); }

  void ReplayInto(IStatusLog& log) const {
    for (const Entry& entry : m_entries) {
      switch (entry.kind) {
        case Kind::kLine: log.AddLine(entry.text); break;
        case Kind::kDetail: log.Detail(entry.text); break;
        case Kind::kRepaint: log.Repaint(); break;
      }
    }
  }

 private:
  enum class Kind { kLine, kDetail, kRepaint };
  struct Entry {
    Kind kind;
    std::string text;
  };
  std::vector<Entry> m_entries;
};

struct FinishedRow {
  int index = 0;
  bool cancelled = false;  // claimed after a cancel, so never started
  RowOutcome outcome;
  RowLogBuffer log;
};

// How often the calling thread looks for a cancel while no row finishes.
constexpr std::chrono::milliseconds kCancelPoll{20};

// Finished rows on their way from the workers to the calling thread.
class FinishedQueue {
 public:
  void Push(FinishedRow row) {
    {
      std::lock_guard lock(m_mutex);
      m_rows.push_back(std::move(row));
    }
    m_ready.notify_one();
  }
  /// The rows finished so far, waiting up to `patience` for the first one.
  std::deque<FinishedRow> TakeAll(std::chrono::milliseconds patience) {
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, patience, [&] { return !m_rows.empty(); });
    return std::exchange(m_rows, {});
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<FinishedRow> m_rows;
};

}  // namespace

void CountRow(ConvertStats& stats, const PlannedRow& row, const RowOutcome& outcome, IRowRecorder* recorder) {
  RowStatus status = RowStatus::kFailed;
  if (outcome.skipped) {
    ++stats.skipped;
    status = RowStatus::kSkipped;
  } else if (outcome.converted) {
    ++stats.converted;
    status = RowStatus::kConverted;
  } else {
    ++stats.failed;
  }
  if (recorder)
    recorder->Record({row.inputPath, outcome.output, status, outcome.reason, outcome.bytesIn, outcome.bytesOut,
                      outcome.milliseconds});
}

void CountCancelledRow(ConvertStats& stats, const PlannedRow& row, IRowRecorder* recorder) {
  ++stats.failed;
  if (recorder) recorder->Record({row.inputPath, {}, RowStatus::kCancelled, kConversionCancelled, 0, 0, 0});
}

ConvertStats ConvertRowsInParallel(const std::vector<PlannedRow>& rows, const ParallelRunSetup& setup,
                                   RunLedger& ledger, IStatusLog& log, IRunProgress& progress) {
  const int rowCount = static_cast<int>(rows.size());
  std::atomic<int> nextRow{0};
  // Set on a cancel; rows are claimed in list order, so the rows left out
  // are always the last ones.
  std::atomic<bool> cancelled{false};
  FinishedQueue finished;
  MemoryBudget budget(MemoryBudgetOf(setup.vars));
  auto work = [&] {
    TImgView source;
    TImageVect dest;
    source.BackgroundColor = setup.background;
    RowConverter converter(setup.vars, {source, dest, false}, setup.outputExt, ledger, false,
                           setup.recorder != nullptr);
    for (int index = nextRow++; index < rowCount; index = nextRow++) {
      FinishedRow row;
      row.index = index;
      const PlannedRow& planned = rows[static_cast<std::size_t>(index)];
      // Held while the row converts: the rasters in flight stay within the budget.
      const std::uint64_t cost = cancelled || planned.skip ? 0 : RowMemoryCost(planned.inputPath, setup.vars);
      budget.Admit(index, cost);
      if (cancelled) {
        budget.Release(cost);
        row.cancelled = true;
        ledger.Finished(index, std::nullopt);
        finished.Push(std::move(row));
        continue;
      }
      // The cores are shared among the rows being converted right now, so a
      // row left alone at the end of the batch resamples on all of them.
      TRowWorkerScope busy(1);
      try {
        row.outcome = converter.Convert(index, rows[static_cast<std::size_t>(index)], nullptr, row.log);
      } catch (...) {
        row.log.AddLine("Error converting " + FileNameOf(rows[static_cast<std::size_t>(index)].inputPath) + " ...");
        row.log.AddLine("");
        row.outcome.reason = "unexpected error";
      }
      budget.Release(cost);
      ledger.Finished(index, row.outcome.written);
      finished.Push(std::move(row));
    }
  };

  std::vector<std::thread> workers;
  for (int w = 0; w < setup.jobs; ++w) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers then; with none, this thread does the rows
    }
  }
  if (workers.empty()) work();

  ConvertStats stats;
  std::map<int, FinishedRow> waiting;  // finished, but an earlier row is not logged yet
  int logged = 0;
  OutOfOrderBar bar(rowCount, progress);  // rows a cancel left out are not progress
  while (logged < rowCount) {
    if (!cancelled && progress.CancelRequested()) cancelled = true;
    // A cancel is looked at while long rows convert, so that no worker
    // starts another row after it.
    for (FinishedRow& row : finished.TakeAll(kCancelPoll)) {
      if (!row.cancelled) bar.Finished(row.index, row.outcome.reachedEnd);
      waiting.emplace(row.index, std::move(row));
    }
    for (auto next = waiting.find(logged); next != waiting.end(); next = waiting.find(logged)) {
      if (next->second.cancelled) {
        if (!stats.cancelled) {
          log.AddLine(kConversionCancelled);
          log.Repaint();
          stats.cancelled = true;
        }
        CountCancelledRow(stats, rows[static_cast<std::size_t>(logged)], setup.recorder);
        waiting.erase(next);
        ++logged;
        continue;
      }
      next->second.log.ReplayInto(log);
      CountRow(stats, rows[static_cast<std::size_t>(logged)], next->second.outcome, setup.recorder);
      waiting.erase(next);
      ++logged;
    }
  }
  for (std::thread& worker : workers) worker.join();
  return stats;
}

}  // namespace rasterra
