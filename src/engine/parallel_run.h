#pragma once

#include <string>
#include <vector>

#include "engine/convert_driver.h"
#include "engine/run_plan.h"
#include "imaging/pixel_format.h"

namespace rasterra {

class RunLedger;

/// How a parallel run is set up.
struct ParallelRunSetup {
  const TGlobalVars& vars;
  std::string outputExt;
  TRGB background;  // the caller's source view's background colour
  int jobs = 2;
};

/// Converts `rows` on up to `setup.jobs` worker threads, each with views of
/// its own. Each row's log lines are held until the rows before it are
/// logged, then passed on together; the progress moves to (rows finished −
/// 1) whenever a row that went through writing finishes. The log, the
/// progress and the counts are handled on the calling thread only.
ConvertStats ConvertRowsInParallel(const std::vector<PlannedRow>& rows, const ParallelRunSetup& setup,
                                   RunLedger& ledger, IStatusLog& log, IRunProgress& progress);

/// Counts one finished row into `stats`.
void CountRow(ConvertStats& stats, bool converted, bool skipped);

}  // namespace rasterra
