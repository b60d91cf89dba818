#pragma once

#include <vector>

#include "engine/status_log.h"

namespace rasterra {

/// The progress bar of rows that end in any order, moved as one row after
/// another would move it: a row that went through fills the bar up to
/// itself, counting every finished row before it in the list; a failed row
/// moves it only when a later row has gone through already. So a run of
/// failures leaves the bar where it was, and the bar ends where the same
/// rows converted in turn would leave it.
class OutOfOrderBar {
 public:
  OutOfOrderBar(int rowCount, IRunProgress& progress);
  /// A row ended (rows a cancel left out are never passed here).
  void Finished(int index, bool wentThrough);

 private:
  IRunProgress& m_progress;
  std::vector<bool> m_finished;
  int m_furthestThrough = -1;  // the last row in the list that went through
  int m_counted = 0;           // finished rows up to that one
};

}  // namespace rasterra
