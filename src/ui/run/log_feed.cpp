/*
 * Moves log lines, reasons and the done count from the worker to the status window. The add calls
 * store under the mutex and post a queued FlushSlice, with m_flushPosted keeping at most one
 * posted at a time. FlushSlice takes up to kSliceLines lines, plus the reasons whose line it took,
 * and hands them to the window outside the lock. While lines remain it queues itself again, so a
 * backlog is shown over several event-loop turns.
 */
#include "ui/run/log_feed.h"

#include "ui/run/status_window.h"

namespace rasterra {

LogFeed::LogFeed(TfrmStatus& status, QObject* parent) : QObject(parent), m_status(status) {}

void LogFeed::Reset() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
  m_details.clear();
  m_linesAdded = 0;
  m_linesShown = 0;
  m_rowsDone = 0;
}

void LogFeed::AddLine(const std::string& line) {
  {
    std::lock_guard lock(m_mutex);
    m_lines << QString::fromStdString(line);
    ++m_linesAdded;
  }
  PostFlush();
}

void LogFeed::AddDetail(const std::string& reason) {
  {
    std::lock_guard lock(m_mutex);
    m_details.emplace_back(m_linesAdded - 1, QString::fromStdString(reason));
  }
  PostFlush();
}

void LogFeed::SetRowsDone(int rowsDone) {
  {
    std::lock_guard lock(m_mutex);
    m_rowsDone = rowsDone;
  }
  PostFlush();
}

void LogFeed::FlushAll() {
  while (FlushSlice()) {
  }
}

bool LogFeed::FlushSlice() {
  QStringList lines;
  std::deque<std::pair<int, QString>> details;
  int rowsDone = 0;
  bool more = false;
  {
    std::lock_guard lock(m_mutex);
    const int take = std::min<int>(static_cast<int>(m_lines.size()), kSliceLines);
    lines = m_lines.mid(0, take);
    m_lines.remove(0, take);
    m_linesShown += take;
    // A reason goes with its line, so it waits while its line does.
    while (!m_details.empty() && m_details.front().first < m_linesShown) {
      details.push_back(std::move(m_details.front()));
      m_details.pop_front();
    }
    rowsDone = m_rowsDone;
    more = !m_lines.isEmpty();
    // The flag stays set while lines remain, so PostFlush does not queue a second slice beside the
    // one queued below.
    m_flushPosted = more;
  }
  m_status.AppendLines(lines);
  for (const auto& [row, reason] : details) m_status.AddDetail(row, reason);
  m_status.SetRowsDone(rowsDone);
  if (more) QMetaObject::invokeMethod(this, [this] { FlushSlice(); }, Qt::QueuedConnection);
  return more;
}

void LogFeed::PostFlush() {
  {
    std::lock_guard lock(m_mutex);
    if (m_flushPosted) return;
    m_flushPosted = true;
  }
  QMetaObject::invokeMethod(this, [this] { FlushSlice(); }, Qt::QueuedConnection);
}

}  // namespace rasterra
