#pragma once

#include <functional>

#include "imaging/core_share.h"

namespace rasterra {

/// Splits work over rows into bands and runs them on worker threads.
class TImgThreadPool {
 public:
  /// The body of one worker: its index, its first row and its row count.
  using BandWork = std::function<void(int worker, int firstRow, int rowCount)>;

  /// Cuts `rows` into `workers` consecutive bands of rows / workers rows (the
  /// last band also takes the remainder) and runs `work` on each. Band 0 runs
  /// on the calling thread, so whatever worker 0 reports stays on that thread;
  /// the call returns when every band has finished.
  static void RunBands(int rows, int workers, const BandWork& work);
};

}  // namespace rasterra
