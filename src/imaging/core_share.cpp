#include "imaging/core_share.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace rasterra {

int ProcessorCount() {
  static const int count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return count;
}

namespace {

// Rows converted side by side, summed over the scopes that are alive.
std::atomic<int> g_rowWorkers{0};

}  // namespace

int RowCoreShare() { return std::max(1, ProcessorCount() / std::max(1, g_rowWorkers.load())); }

TRowWorkerScope::TRowWorkerScope(int rows) : m_rows(std::max(0, rows)) { g_rowWorkers += m_rows; }

TRowWorkerScope::~TRowWorkerScope() { g_rowWorkers -= m_rows; }

}  // namespace rasterra
