/*
 * Drives a conversion run. It plans every row's output and builds a ledger of row groups. It then
 * converts the rows one after another in the caller's views, or in parallel, with every log line
 * passing through a wrapper that escapes control characters. Progress starts with the last row
 * index and finishes after the rows, cancelled or not.
 */
#include "engine/convert_driver.h"

#include <algorithm>
#include <vector>

#include "effects/image_view.h"
#include "effects/worker_pool.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/log_text.h"
#include "engine/parallel_run.h"
#include "engine/row_converter.h"
#include "engine/run_ledger.h"
#include "engine/run_plan.h"
#include "engine/status_log.h"

namespace rasterra {

namespace {

int JobsFor(const TGlobalVars& vars, int rowCount) {
  // Jobs of 0 or less means one per processor. The result is capped by the row count and kMaxJobs
  // and is at least 1; e.g. Jobs 0 on 8 cores with 3 rows gives 3, and 0 rows gives 1.
  const int wanted = vars.Jobs > 0 ? vars.Jobs : ProcessorCount();
  return std::clamp(std::min(wanted, rowCount), 1, kMaxJobs);
}

std::vector<int> GroupsOf(const std::vector<PlannedRow>& rows) {
  std::vector<int> groups;
  groups.reserve(rows.size());
  for (const PlannedRow& row : rows) groups.push_back(row.group);
  return groups;
}

// One row after another in the caller's views, reading the next file ahead
// when nothing shows the source view.
ConvertStats ConvertRowsInTurn(const std::vector<PlannedRow>& rows, const TGlobalVars& vars, ConversionViews views,
                               const std::string& outputExt, RunLedger& ledger, IStatusLog& log,
                               IRunProgress& progress, IRowRecorder* recorder) {
  ConvertStats stats;
  RowConverter converter(vars, views, outputExt, ledger, !views.keepSourceImage, recorder != nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Checked before each row, so a row in progress always finishes; the current row and every
    // later one are counted as cancelled.
    if (progress.CancelRequested()) {
      log.AddLine(kConversionCancelled);
      log.Repaint();
      for (std::size_t left = i; left < rows.size(); ++left) CountCancelledRow(stats, rows[left], recorder);
      stats.cancelled = true;
      break;
    }
    // The following row is handed over so that it can be read ahead.
    const PlannedRow* next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
    const int index = static_cast<int>(i);
    RowOutcome outcome = converter.Convert(index, rows[i], next, log);
    ledger.Finished(index, outcome.written);
    CountRow(stats, rows[i], outcome, recorder);
    // Progress moves only for rows whose outcome reached the end.
    if (outcome.reachedEnd) progress.SetPosition(index);
  }
  return stats;
}

// Passes every line on with its control characters escaped: names and
// messages taken from files must not forge lines of their own.
class EscapingLog final : public IStatusLog {
 public:
  explicit EscapingLog(IStatusLog& log) : m_log(log) {}
  void Clear() override { m_log.Clear(); }
  void AddLine(const std::string& line) override { m_log.AddLine(EscapeControlCharacters(line)); }
  void Repaint() override { m_log.Repaint(); }
  void Detail(const std::string& reason) override { m_log.Detail(EscapeControlCharacters(reason)); }

 private:
  IStatusLog& m_log;
};

}  // namespace

ConvertStats ConvertFiles(const InputList& list, const TGlobalVars& vars, ConversionViews views, IStatusLog& shownLog,
                          IRunProgress& progress, IRowRecorder* recorder) {
  // Every later call logs through the wrapper, the parallel path included.
  EscapingLog log(shownLog);
  log.Clear();
  // The range is 0 .. Count - 1, matching the row indices given to SetPosition.
  progress.Start(list.Count() - 1);
  const std::string outputExt = OutputExtensionOf(vars.OutputFormat);
  const std::vector<PlannedRow> rows = PlanRows(list, vars, outputExt);
  RunLedger ledger(GroupsOf(rows));
  const int jobs = JobsFor(vars, list.Count());
  ConvertStats stats =
      jobs == 1 ? ConvertRowsInTurn(rows, vars, views, outputExt, ledger, log, progress, recorder)
                : ConvertRowsInParallel(rows, {vars, outputExt, views.source.BackgroundColor, jobs, recorder}, ledger,
                                        log, progress);
  progress.Finish();
  return stats;
}

}  // namespace rasterra
