#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/file_finder.h"

namespace rasterra {

/// The 32 input extensions the list accepts, with their dots, in order.
const std::vector<std::string>& SupportedImageExts();
/// True when the path's lower-cased extension is one of SupportedImageExts.
bool IsSupportedImageExt(const std::string& path);

/// One row of the input list.
struct InputRow {
  std::string fileName;  // with extension
  std::string folder;    // always ends with "/"
  std::string sizeText;  // "%4.2f KB" of the size in bytes / 1024
  std::int64_t size = 0;  // bytes
  std::time_t modified = 0;
  std::time_t created = 0;
  /// The folder the row was found through (ending in "/"), whose tree an
  /// output folder may recreate; empty for a file added on its own.
  std::string root;
  /// The row's place in the whole batch, from 1, kept when the list is cut
  /// down to a part of it (a shard); 0 while its place in this list counts.
  int number = 0;

  std::string FullPath() const { return folder + fileName; }
};

/// "%4.2f KB" of `bytes` / 1024.
std::string FileSizeText(std::int64_t bytes);

/// What the list can be sorted by.
enum class InputSortKey { Name, Folder, Size, Date, Type };

/// The images to convert, in order.
class InputList {
 public:
  /// Adds one file: skipped silently when missing, unsupported or already listed.
  /// Returns true when a row was appended.
  bool AddFile(const std::string& path, const std::string& root = "");
  /// AddFile for each path in order; returns the number of rows appended.
  int AddFiles(const std::vector<std::string>& paths, const std::string& root = "");
  /// Searches `folder` and its subfolders for the supported patterns and adds
  /// each match; `finder` carries the abort flag and the progress hook.
  /// `outputFolder`, the folder the current settings write into (empty when
  /// outputs go next to their sources), is not searched as a subfolder, so
  /// that converted files are not listed again.
  /// Each row remembers `folder` as its root.
  int SearchFolder(const std::string& folder, FileFinder& finder, const std::string& outputFolder = "");

  /// Removes row `index`; returns the index to select afterwards, -1 when
  /// the list became empty.
  int Remove(int index);
  void RemoveAll() {
    m_rows.clear();
    m_keys.clear();
  }
  /// Removes every row for which `remove` is true, keeping the others' order.
  void RemoveRowsIf(const std::function<bool(const InputRow&)>& remove);
  /// Moves row `index` one place up or down; returns the row's new index.
  int MoveUp(int index);
  int MoveDown(int index);

  /// Removes the rows at `indexes` (any order, repeats allowed); returns the
  /// row to select afterwards: the one that took the first removed row's
  /// place, else the last row, -1 when the list became empty.
  int RemoveRows(const std::vector<int>& indexes);
  /// Moves the rows at `indexes` one place up (down) as a block: each one
  /// swaps with the unselected row before (after) it; rows already at the
  /// top (bottom) stay. Returns the rows' new indexes.
  std::vector<int> MoveRowsUp(const std::vector<int>& indexes);
  std::vector<int> MoveRowsDown(const std::vector<int>& indexes);
  /// Sorts the rows, stably: by name in natural order ("2" before "10"), by
  /// folder then name, by size (smallest first), by date modified (oldest
  /// first) or by type (extension) then name.
  void Sort(InputSortKey key);

  /// Stores each row's place as its number, so that counters in output names
  /// go on counting the whole batch after rows are removed.
  void NumberRows();
  /// The number a row's output names count with ({n}): its stored number, or
  /// its place in the list, from 1.
  int NumberOf(int index) const {
    const int stored = Row(index).number;
    return stored > 0 ? stored : index + 1;
  }

  int Count() const { return static_cast<int>(m_rows.size()); }
  const InputRow& Row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
  const std::vector<InputRow>& Rows() const { return m_rows; }

 private:
  static std::string KeyOf(const InputRow& row) { return row.folder + '\0' + row.fileName; }

  std::vector<InputRow> m_rows;
  // Folder and name of every row, so that a duplicate is found at once in
  // lists of many thousand rows.
  std::unordered_set<std::string> m_keys;
};

}  // namespace rasterra
