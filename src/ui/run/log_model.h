#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace rasterra {

/// True for the log lines that tell of a row that was not converted:
/// "Error reading ...", "Error converting ...", "Error writing file ...",
/// "Skipping ..." and "XYZ files are not supported ...".
bool IsErrorLine(const QString& line);

/// A run's whole log as a list model: appending a batch costs the batch,
/// whatever the log holds already, so a view over it never stalls. Error
/// lines have their own colour; a line carries the reasons reported right
/// after it as its tooltip. With "only errors" on, the model's rows are the
/// error lines alone (the whole log is kept).
class LogModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { IsErrorRole = Qt::UserRole + 1 };

  explicit LogModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void Clear();
  void Append(const QStringList& lines);
  /// The reason behind log line `line` (the line it follows); its tooltip.
  void AddDetail(int line, const QString& reason);
  void SetOnlyErrors(bool only);
  bool OnlyErrors() const { return m_onlyErrors; }

  const QStringList& Lines() const { return m_lines; }
  int ErrorCount() const { return static_cast<int>(m_errorLines.size()); }

 private:
  /// The log line a model row shows.
  int LineOf(int row) const { return m_onlyErrors ? m_errorLines[static_cast<std::size_t>(row)] : row; }

  QStringList m_lines;
  std::vector<bool> m_errors;      // by line
  std::vector<QString> m_details;  // by line; empty for most
  std::vector<int> m_errorLines;   // the error lines, in order
  bool m_onlyErrors = false;
};

}  // namespace rasterra
