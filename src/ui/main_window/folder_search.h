#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace rasterra {

/// One entry to add: a folder to search with its subfolders, or a file.
struct SearchEntry {
  std::string path;
  bool isFolder = false;
};

class FolderSearchWorker;

/// Searches folders on a worker thread. Entries are handled strictly in the
/// order they were queued; the files found and the files queued come back
/// in that order through Found, which the caller adds to its list.
class FolderSearch : public QObject {
  Q_OBJECT

 public:
  explicit FolderSearch(QObject* parent = nullptr);
  ~FolderSearch() override;

  /// Queues entries behind those already queued.
  void Enqueue(std::vector<SearchEntry> entries);
  /// Stops the search under way at its next entry and drops what is queued;
  /// the files found so far have been or will be reported.
  void Abort();
  /// True from the first Enqueue until Finished.
  bool Running() const { return m_pending > 0; }
  /// Called on the worker thread after every entry a search looks at (tests
  /// slow a search down with it). Set it before the first Enqueue.
  void SetEntryHook(std::function<void()> hook);

 signals:
  /// A folder search begins.
  void FolderStarted(const QString& folder);
  /// Files to add, in order.
  void Found(const std::vector<std::string>& paths);
  /// Everything queued has been handled or dropped.
  void Finished();

 private:
  void JobDone();

  QThread m_thread;
  FolderSearchWorker* m_worker = nullptr;  // lives on m_thread
  std::atomic<int> m_generation{0};        // raised by Abort
  int m_pending = 0;                       // jobs queued and not done
};

}  // namespace rasterra
