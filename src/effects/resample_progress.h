#pragma once

#include "effects/resample.h"

namespace rasterra {

/// Forwards percentages to a progress callback, skipping repeats.
class TProgressReporter {
 public:
  explicit TProgressReporter(const ResampleProgress& callback) : m_callback(callback) {}

  void Report(int percent) {
    if (!m_callback || percent == m_last) return;
    m_last = percent;
    m_callback(percent);
  }

 private:
  const ResampleProgress& m_callback;
  int m_last = -1;
};

}  // namespace rasterra
