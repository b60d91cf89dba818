#pragma once

#include <string>
#include <vector>

#include "engine/convert_driver.h"
#include "engine/row_converter.h"
#include "engine/run_plan.h"
#include "engine/run_report.h"
#include "imaging/pixel_format.h"

namespace rasterra {

class RunLedger;

/// How a parallel run is set up.
struct ParallelRunSetup {
  const TGlobalVars& vars;
  std::string outputExt;
  TRGB background;  // the caller's source view's background colour
  int jobs = 2;
  IRowRecorder* recorder = nullptr;  // receives each row's record, if set
};

/// Converts `rows` on up to `setup.jobs` worker threads, each with views of
/// its own. Each row's log lines are held until the rows before it are
/// logged, then passed on together; the progress moves to (rows finished −
/// 1) whenever a row that went through writing finishes. The log, the
/// progress and the counts are handled on the calling thread only.
ConvertStats ConvertRowsInParallel(const std::vector<PlannedRow>& rows, const ParallelRunSetup& setup,
                                   RunLedger& ledger, IStatusLog& log, IRunProgress& progress);

/// Counts one finished row into `stats` and passes its record on.
void CountRow(ConvertStats& stats, const PlannedRow& row, const RowOutcome& outcome, IRowRecorder* recorder);
/// Counts a row a cancel left out as failed and records it as cancelled.
void CountCancelledRow(ConvertStats& stats, const PlannedRow& row, IRowRecorder* recorder);

}  // namespace rasterra
