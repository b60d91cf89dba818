/*
 * Counts finished rows for a progress bar. A row finishing past the furthest row that went through
 * waits uncounted until a later row goes through, then counts along with it.
 */
#include "engine/out_of_order_bar.h"

namespace rasterra {

OutOfOrderBar::OutOfOrderBar(int rowCount, IRunProgress& progress)
    : m_progress(progress), m_finished(static_cast<std::size_t>(rowCount), false) {}

void OutOfOrderBar::Finished(int index, bool wentThrough) {
  m_finished[static_cast<std::size_t>(index)] = true;
  if (index <= m_furthestThrough) {
    ++m_counted;
  } else if (wentThrough) {
    for (int row = m_furthestThrough + 1; row <= index; ++row)
      if (m_finished[static_cast<std::size_t>(row)]) ++m_counted;
    m_furthestThrough = index;
  } else {
    return;
  }
  m_progress.SetPosition(m_counted - 1);
}

}  // namespace rasterra
