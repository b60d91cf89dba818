#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rasterra {

/// What the rows of one run tell each other while several convert at once.
/// Rows whose output names can meet (one name, or one name and its numbered
/// forms) share a group; a row names its output only after the earlier rows
/// of its group have finished, so it gets the name and leaves the file that
/// converting the rows one after another gives. Rows of different groups
/// never wait for each other.
class RunLedger {
 public:
  /// `groupOfRow[i]` is row i's group, a number from 0 up.
  explicit RunLedger(const std::vector<int>& groupOfRow);

  /// Blocks until every row before `row` in `group` has finished.
  void WaitForEarlierInGroup(int row, int group);
  /// `row` is done; `written` is the file it wrote, if any.
  void Finished(int row, const std::optional<std::string>& written);
  /// Whether a row of `group` before `row` wrote `path` (compared as
  /// canonical paths). Meaningful after WaitForEarlierInGroup(row, group).
  bool WrittenBefore(int row, int group, const std::string& path) const;

 private:
  struct Group {
    std::vector<int> rows;      // in list order
    std::size_t finished = 0;  // rows[0 .. finished) have all finished
  };

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int> m_groupOfRow;
  std::vector<Group> m_groups;
  std::vector<bool> m_finished;
  std::vector<std::optional<std::string>> m_written;
};

}  // namespace rasterra
