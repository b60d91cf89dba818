#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <vector>

#include "engine/run_report.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rasterra {

class LogModel;
class LogView;

/// The "Status" window of a conversion run: the log, the progress bar with
/// "n / N" and the time left, "Cancel" while the run goes on and "&OK".
/// Shown at the start of a run, hidden at its end; after a stop, an error
/// or a run where rows failed or were skipped it stays with the log and a
/// summary of the counts. The whole log is kept until the next run; error
/// lines have their own colour and can be shown alone.
class TfrmStatus : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmStatus(QWidget* parent = nullptr);

  /// Clears the log, resets the bar for `rows` rows and shows the window
  /// modally over the whole program (the windows keep painting).
  void BeginRun(int rows);
  /// Appends log lines at the end; costs the lines appended, whatever the
  /// log holds.
  void AppendLines(const QStringList& lines);
  /// The reason behind log line `row`, shown as its tooltip.
  void AddDetail(int row, const QString& reason);
  /// `rowsDone` rows have gone through.
  void SetRowsDone(int rowsDone);
  /// The run is over: the bar goes back to 0 and the window hides, unless
  /// it is to stay (a stop, an error, failed or skipped rows), then "&OK"
  /// closes it. A `summary` ("1 converted, 4 failed") shows above the bar.
  void EndRun(bool stayVisible, const QString& summary = {});
  /// Shows the last run's log again, as it stood at the run's end.
  void ShowLastLog();
  /// Writes the whole log to `path`, one line each; false when it cannot.
  bool SaveLog(const QString& path) const;
  /// The run's record of each row, for "Save report...".
  void SetReport(std::vector<RowRecord> rows);
  const std::vector<RowRecord>& Report() const { return m_report; }
  /// Writes the run's records to `path` as the command line's --report does:
  /// CSV for "*.csv", else JSON. The error says why it could not.
  Status SaveReport(const QString& path) const;

  rasterra::LogView* LogView() const { return m_view; }
  QCheckBox* OnlyErrorsBox() const { return m_onlyErrors; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QLabel* CountLabel() const { return m_count; }
  QLabel* SummaryLabel() const { return m_summary; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* SaveButton() const { return m_save; }
  QPushButton* SaveReportButton() const { return m_saveReport; }
  /// The whole log as lines, whatever the view shows.
  QStringList Lines() const;
  bool Running() const { return m_running; }

 signals:
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AskWhereToSave();
  void AskWhereToSaveReport();

  LogModel* m_log = nullptr;
  rasterra::LogView* m_view = nullptr;
  QCheckBox* m_onlyErrors = nullptr;
  QLabel* m_summary = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_count = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_saveReport = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_ok = nullptr;
  QElapsedTimer m_clock;
  std::vector<RowRecord> m_report;
  int m_rows = 0;
  int m_rowsDone = 0;
  bool m_running = false;
};

/// "3 / 10  ·  about 12 s left": rows done of all, and the time the rest
/// takes at the pace so far (no estimate before the first row, nor with a
/// negative `elapsedMs`: the run is over).
QString ProgressText(int rowsDone, int rows, qint64 elapsedMs);

}  // namespace rasterra
