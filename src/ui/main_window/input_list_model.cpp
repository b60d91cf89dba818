/*
 * Presents an InputList to views as a flat list model, applying each change to the list between
 * the matching begin and end notifications. m_shownRows is the row count the views know of, set
 * from the list's count whenever a change can alter it. A single row removed or moved gets a
 * precise notification; several rows, a sort or a clear reset the model.
 */
#include "ui/main_window/input_list_model.h"

#include <QDateTime>

namespace rasterra {

InputListModel::InputListModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: no row has children.
int InputListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shownRows; }

QVariant InputListModel::data(const QModelIndex& index, int role) const {
  // Rows at or past m_shownRows give no data, even when the list already holds them.
  if (!index.isValid() || index.row() >= m_shownRows) return {};
  const InputRow& row = m_list.Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case FileNameRole: return QString::fromStdString(row.fileName);
    case FolderRole: return QString::fromStdString(row.folder);
    case SizeTextRole: return QString::fromStdString(row.sizeText);
    // Rows store times as seconds since the epoch.
    case ModifiedRole: return QDateTime::fromSecsSinceEpoch(row.modified);
    case CreatedRole: return QDateTime::fromSecsSinceEpoch(row.created);
    case FullPathRole:
    case Qt::ToolTipRole: return QString::fromStdString(row.FullPath());
    default: return {};
  }
}

int InputListModel::AddFiles(const std::vector<std::string>& paths) {
  // The list decides what it takes; the views then learn of the new rows
  // in one insertion.
  const int added = m_list.AddFiles(paths);
  if (added == 0) return 0;
  // The new rows are announced as the list's tail, from the old count to the new last row: 3 added
  // to 5 rows are rows 5 to 7.
  beginInsertRows({}, m_shownRows, m_list.Count() - 1);
  m_shownRows = m_list.Count();
  endInsertRows();
  return added;
}

int InputListModel::Remove(int row) {
  // An out-of-range row is returned unchanged and nothing is notified.
  if (row < 0 || row >= m_shownRows) return row;
  beginRemoveRows({}, row, row);
  const int next = m_list.Remove(row);
  m_shownRows = m_list.Count();
  endRemoveRows();
  return next;
}

void InputListModel::RemoveAll() {
  beginResetModel();
  m_list.RemoveAll();
  m_shownRows = 0;
  endResetModel();
}

int InputListModel::MoveUp(int row) {
  // Row 0 cannot move up and is returned as it is.
  if (row < 1 || row >= m_shownRows) return row;
  beginMoveRows({}, row, row, {}, row - 1);
  const int moved = m_list.MoveUp(row);
  endMoveRows();
  return moved;
}

int InputListModel::MoveDown(int row) {
  if (row < 0 || row + 1 >= m_shownRows) return row;
  // Qt names the destination as the row before which the moved row lands.
  beginMoveRows({}, row, row, {}, row + 2);
  const int moved = m_list.MoveDown(row);
  endMoveRows();
  return moved;
}

int InputListModel::RemoveRows(const std::vector<int>& rows) {
  // One row gets a precise removal; several rows are removed under a reset, which also clears the
  // views' selections.
  if (rows.size() == 1) return Remove(rows.front());
  beginResetModel();
  const int next = m_list.RemoveRows(rows);
  m_shownRows = m_list.Count();
  endResetModel();
  return next;
}

// As with removal, one row moves precisely and several rows move under a reset.
std::vector<int> InputListModel::MoveRowsUp(const std::vector<int>& rows) {
  if (rows.size() == 1) return {MoveUp(rows.front())};
  beginResetModel();
  std::vector<int> moved = m_list.MoveRowsUp(rows);
  endResetModel();
  return moved;
}

std::vector<int> InputListModel::MoveRowsDown(const std::vector<int>& rows) {
  if (rows.size() == 1) return {MoveDown(rows.front())};
  beginResetModel();
  std::vector<int> moved = m_list.MoveRowsDown(rows);
  endResetModel();
  return moved;
}

// The whole list changes order, so the views are reset.
void InputListModel::Sort(InputSortKey key) {
  beginResetModel();
  m_list.Sort(key);
  endResetModel();
}

// A linear search by full path over the shown rows; -1 when none matches.
int InputListModel::RowOf(const std::string& fullPath) const {
  for (int row = 0; row < m_shownRows; ++row)
    if (m_list.Row(row).FullPath() == fullPath) return row;
  return -1;
}

}  // namespace rasterra
