#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

#include "engine/input_list.h"

namespace rasterra {

/// The input list as a Qt model: one row per file, in the list's order.
class InputListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  /// Texts and values a card shows.
  enum Role {
    FileNameRole = Qt::UserRole + 1,  // column 1: the file name
    FolderRole,                       // column 2: the folder, ending with "/"
    SizeTextRole,                     // column 3: "12.00 KB"
    ModifiedRole,                     // column 4: QDateTime
    CreatedRole,                      // column 5: QDateTime
    FullPathRole,
  };

  explicit InputListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  /// Adds files through the list's own checks; returns the rows appended.
  int AddFiles(const std::vector<std::string>& paths);
  /// Removes a row; returns the row to select afterwards (-1 when empty).
  int Remove(int row);
  void RemoveAll();
  /// Moves a row one place; returns its new index.
  int MoveUp(int row);
  int MoveDown(int row);
  /// Removes several rows; returns the row to select afterwards.
  int RemoveRows(const std::vector<int>& rows);
  /// Moves several rows one place as a block; returns their new indexes.
  std::vector<int> MoveRowsUp(const std::vector<int>& rows);
  std::vector<int> MoveRowsDown(const std::vector<int>& rows);
  void Sort(InputSortKey key);
  /// The row of a file, -1 when it is not listed.
  int RowOf(const std::string& fullPath) const;

  const InputList& List() const { return m_list; }

 private:
  InputList m_list;
  // Rows the views know of; the list may run ahead while appending.
  int m_shownRows = 0;
};

}  // namespace rasterra
