/*
 * Lets rows of one group convert in list order while several rows run at once. Every row's
 * finished flag and written file, and each group's finished prefix, sit behind one mutex.
 * WaitForEarlierInGroup sleeps on the condition variable until the prefix reaches the caller, and
 * Finished advances it and wakes the waiters. WrittenBefore scans the earlier members' written
 * files.
 */
#include "engine/run_ledger.h"

#include <algorithm>
#include <filesystem>

namespace rasterra {

namespace {

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  // On error the raw path is kept, so that comparison is textual.
  return ec ? path : canonical.string();
}

}  // namespace

RunLedger::RunLedger(const std::vector<int>& groupOfRow)
    : m_groupOfRow(groupOfRow), m_finished(groupOfRow.size(), false), m_written(groupOfRow.size()) {
  // Rows are visited in ascending order, so each group's rows list is sorted.
  for (std::size_t row = 0; row < groupOfRow.size(); ++row) {
    const auto group = static_cast<std::size_t>(groupOfRow[row]);
    if (group >= m_groups.size()) m_groups.resize(group + 1);
    m_groups[group].rows.push_back(static_cast<int>(row));
  }
}

void RunLedger::WaitForEarlierInGroup(int row, int group) {
  std::unique_lock lock(m_mutex);
  const Group& members = m_groups.at(static_cast<std::size_t>(group));
  // Suppose a group has rows {2,5,9} and finished is 1. Row 5 sees rows[1]=5, which is not below
  // 5, so it goes on. Row 9 sees 5, which is below 9, so it waits.
  m_changed.wait(lock, [&] { return members.finished >= members.rows.size() || members.rows[members.finished] >= row; });
}

void RunLedger::Finished(int row, const std::optional<std::string>& written) {
  {
    std::lock_guard lock(m_mutex);
    const auto index = static_cast<std::size_t>(row);
    m_finished.at(index) = true;
    m_written[index] = written;
    Group& members = m_groups[static_cast<std::size_t>(m_groupOfRow[index])];
    // Suppose rows 2 and 5 of {2,5,9} finish in the order 5, then 2. The prefix stays at 0 until
    // row 2 finishes, then it jumps to 2.
    while (members.finished < members.rows.size() && m_finished[static_cast<std::size_t>(members.rows[members.finished])])
      ++members.finished;
  }
  m_changed.notify_all();
}

bool RunLedger::WrittenBefore(int row, int group, const std::string& path) const {
  std::lock_guard lock(m_mutex);
  const std::string wanted = CanonicalPath(path);
  for (int earlier : m_groups.at(static_cast<std::size_t>(group)).rows) {
    // Rows are sorted, so the scan can stop at the first row that is not earlier.
    if (earlier >= row) break;
    const std::optional<std::string>& written = m_written[static_cast<std::size_t>(earlier)];
    if (written && CanonicalPath(*written) == wanted) return true;
  }
  return false;
}

}  // namespace rasterra
