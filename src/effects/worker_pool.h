#pragma once

#include <functional>

namespace rasterra {

/// Processor cores, asked of the system once: at least 1.
int ProcessorCount();

/// Band workers one resample call may use: the cores shared out among the
/// rows that are being converted at once, at least 1.
int BandWorkerShare();

/// While it lives, `rows` more conversions run side by side, and each
/// resample call's band workers get their share of the cores, so that rows
/// and bands together keep to about one thread per core.
class TRowWorkerScope {
 public:
  explicit TRowWorkerScope(int rows);
  ~TRowWorkerScope();
  TRowWorkerScope(const TRowWorkerScope&) = delete;
  TRowWorkerScope& operator=(const TRowWorkerScope&) = delete;

 private:
  int m_rows;
};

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
