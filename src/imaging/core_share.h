#pragma once

namespace rasterra {

/// Processor cores, asked of the system once: at least 1.
int ProcessorCount();

/// Threads one row's work (a resample's bands, an encoder's workers) may
/// use: the cores shared out among the rows being converted at once, at
/// least 1.
int RowCoreShare();

/// While it lives, `rows` more conversions run side by side, and each row's
/// threaded work gets its share of the cores, so that rows and their threads
/// together keep to about one thread per core.
class TRowWorkerScope {
 public:
  explicit TRowWorkerScope(int rows);
  ~TRowWorkerScope();
  TRowWorkerScope(const TRowWorkerScope&) = delete;
  TRowWorkerScope& operator=(const TRowWorkerScope&) = delete;

 private:
  int m_rows;
};

}  // namespace rasterra
