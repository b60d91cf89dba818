#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace rasterra {

class TfrmStatus;

/// Carries a run's log lines, error reasons and progress from the worker
/// thread to the status window. The worker only gathers under a lock; the
/// window is fed on the GUI thread in queued slices of at most
/// `kSliceLines` lines, so however fast the lines come, the GUI thread
/// paints and answers Cancel between two slices.
class LogFeed : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSliceLines = 2000;

  explicit LogFeed(TfrmStatus& status, QObject* parent = nullptr);

  /// Forgets what was not shown yet; the next line is line 0.
  void Reset();
  // Any thread.
  void AddLine(const std::string& line);
  /// The reason behind the line added last.
  void AddDetail(const std::string& reason);
  void SetRowsDone(int rowsDone);

  /// Hands the status window everything gathered so far (GUI thread).
  void FlushAll();

 private:
  /// Hands the window one slice; true when more is waiting.
  bool FlushSlice();
  void PostFlush();

  TfrmStatus& m_status;
  std::mutex m_mutex;
  QStringList m_lines;                             // not shown yet
  std::deque<std::pair<int, QString>> m_details;   // by log line
  int m_linesAdded = 0;                            // in this run, shown or not
  int m_linesShown = 0;
  int m_rowsDone = 0;
  bool m_flushPosted = false;
};

}  // namespace rasterra
