/*
 * Keeps the whole log in arrays indexed by line: the text, an error flag, the tooltip reason, and
 * a sorted list of the error line numbers. LineOf maps a model row to a log line, either directly
 * or through that list when only errors are shown, so switching the filter is a reset and not a
 * copy. Append sorts only the new lines and announces only the rows the current filter shows.
 */
#include "ui/run/log_model.h"

#include <QColor>
#include <algorithm>

namespace rasterra {

namespace {
// Dark enough to read on the light list background of every colour scheme.
const QColor kErrorColour(192, 0, 0);
}  // namespace

bool IsErrorLine(const QString& line) {
  // A line counts as an error by this prefix or suffix alone; a line worded otherwise is never
  // coloured or kept by the filter.
  return line.startsWith("Error ") || line.startsWith("Skipping ") || line.endsWith(" files are not supported ...");
}

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

int LogModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return m_onlyErrors ? ErrorCount() : static_cast<int>(m_lines.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int line = LineOf(index.row());
  const auto at = static_cast<std::size_t>(line);
  switch (role) {
    case Qt::DisplayRole: return m_lines[line];
    case Qt::ForegroundRole: return m_errors[at] ? QVariant(kErrorColour) : QVariant();
    case Qt::ToolTipRole: return m_details[at].isEmpty() ? QVariant() : QVariant(m_details[at]);
    case IsErrorRole: return bool(m_errors[at]);
    default: return {};
  }
}

void LogModel::Clear() {
  beginResetModel();
  m_lines.clear();
  m_errors.clear();
  m_details.clear();
  m_errorLines.clear();
  endResetModel();
}

void LogModel::Append(const QStringList& lines) {
  if (lines.isEmpty()) return;
  std::vector<int> newErrors;
  const int firstLine = static_cast<int>(m_lines.size());
  for (int i = 0; i < lines.size(); ++i)
    if (IsErrorLine(lines[i])) newErrors.push_back(firstLine + i);
  const int firstRow = rowCount();
  const int added = m_onlyErrors ? static_cast<int>(newErrors.size()) : static_cast<int>(lines.size());
  // With only errors shown, a batch that has no errors adds no rows, so no insert is announced.
  if (added > 0) beginInsertRows({}, firstRow, firstRow + added - 1);
  m_lines.append(lines);
  m_errors.resize(m_lines.size(), false);
  for (int line : newErrors) m_errors[static_cast<std::size_t>(line)] = true;
  m_details.resize(m_lines.size());
  // Appended lines follow every earlier line, so m_errorLines stays sorted, which the binary
  // search in AddDetail relies on.
  m_errorLines.insert(m_errorLines.end(), newErrors.begin(), newErrors.end());
  if (added > 0) endInsertRows();
}

void LogModel::AddDetail(int line, const QString& reason) {
  if (line < 0 || line >= m_lines.size()) return;
  QString& detail = m_details[static_cast<std::size_t>(line)];
  // Several reasons for one line are joined, one per tooltip line.
  detail = detail.isEmpty() ? reason : detail + "\n" + reason;
  int row = line;
  if (m_onlyErrors) {
    const auto found = std::lower_bound(m_errorLines.begin(), m_errorLines.end(), line);
    // A reason on a line the filter hides changes no row.
    if (found == m_errorLines.end() || *found != line) return;
    row = static_cast<int>(found - m_errorLines.begin());
  }
  emit dataChanged(index(row), index(row), {Qt::ToolTipRole});
}

void LogModel::SetOnlyErrors(bool only) {
  if (only == m_onlyErrors) return;
  beginResetModel();
  m_onlyErrors = only;
  endResetModel();
}

}  // namespace rasterra
