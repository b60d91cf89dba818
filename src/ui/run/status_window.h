#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace rasterra {

/// The "Status" window of a conversion run: the log, the progress bar with
/// "n / N" and the time left, "Cancel" while the run goes on and "&OK".
/// Shown at the start of a run, hidden at its end; after a stop or an error
/// it stays with the log so far.
class TfrmStatus : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmStatus(QWidget* parent = nullptr);

  /// Clears the log, resets the bar for `rows` rows and shows the window
  /// modally over the whole program (the windows keep painting).
  void BeginRun(int rows);
  /// Appends log lines at the end, without laying out what is there.
  void AppendLines(const QStringList& lines);
  /// `rowsDone` rows have gone through.
  void SetRowsDone(int rowsDone);
  /// The run is over: the bar goes back to 0 and the window hides, unless
  /// it is to stay (a stop or an error), then "&OK" closes it.
  void EndRun(bool stayVisible);

  QPlainTextEdit* Memo() const { return m_memo; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QLabel* CountLabel() const { return m_count; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* OkButton() const { return m_ok; }
  /// The log as lines.
  QStringList Lines() const;

 signals:
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPlainTextEdit* m_memo = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_count = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_ok = nullptr;
  QElapsedTimer m_clock;
  int m_rows = 0;
  bool m_running = false;
};

/// "3 / 10  ·  about 12 s left": rows done of all, and the time the rest
/// takes at the pace so far (no estimate before the first row).
QString ProgressText(int rowsDone, int rows, qint64 elapsedMs);

}  // namespace rasterra
