/*
 * Runs queued folder and file entries on one worker thread and streams the paths found back in
 * batches. Enqueue posts a job stamped with the current generation; the worker skips the job, or
 * stops a search midway, once the shared atomic generation has moved on, which Abort does. Each
 * job ends with JobDone, counted against m_pending on the owner's thread, and Finished fires when
 * that count reaches zero. Batches travel through queued connections from one thread, so Found
 * delivers paths in the order the entries were queued.
 */
#include "ui/main_window/folder_search.h"

#include <QElapsedTimer>

#include "engine/file_finder.h"
#include "engine/input_list.h"
#include "engine/output_naming.h"

namespace rasterra {

namespace {

// A batch is sent once it holds 256 paths or its first path is 100 ms old; the age is checked only
// when a path is added, and the end of a job flushes what is left.
constexpr int kBatchSize = 256;
constexpr int kBatchMilliseconds = 100;

}  // namespace

/// Runs the searches on the worker thread and reports found files in batches.
class FolderSearchWorker : public QObject {
  Q_OBJECT

 public:
  // Holds a reference to the owner's counter; the owner's destructor quits and waits for the
  // thread before the counter goes away.
  explicit FolderSearchWorker(const std::atomic<int>& generation) : m_generation(generation) {}

  std::function<void()> entryHook;  // see FolderSearch::SetEntryHook

  void Process(const std::vector<SearchEntry>& entries, int generation) {
    for (const SearchEntry& entry : entries) {
      // A job queued before an Abort carries an old generation, so it stops here at its first
      // entry.
      if (m_generation != generation) break;
      if (entry.isFolder)
        Search(entry.path, generation);
      else
        Add(entry.path);
    }
    // Flushing before JobDone makes the last batch reach the owner ahead of Finished, since both
    // go through queued connections in order.
    Flush();
    emit JobDone();
  }

 signals:
  void FolderStarted(const QString& folder);
  void Found(const std::vector<std::string>& paths);
  void JobDone();

 private:
  void Search(const std::string& folder, int generation) {
    emit FolderStarted(QString::fromStdString(folder));
    std::vector<std::string> patterns;
    // One pattern per supported extension, such as "*.png" for ".png".
    for (const std::string& ext : SupportedImageExts()) patterns.push_back("*" + ext);
    FileFinder finder;
    // The finder clears its flag at each request, so the abort is raised
    // again at every entry until the search has stopped.
    finder.OnProgress = [&] {
      if (entryHook) entryHook();
      if (m_generation != generation) finder.Abort();
    };
    finder.Start(AddTrailingPathSeparator(folder), std::move(patterns));
    // The generation is checked at every match too, so an Abort also stops the loop between
    // progress callbacks.
    while (m_generation == generation) {
      std::optional<std::string> match = finder.Next();
      if (!match) break;
      Add(*match);
    }
  }

  void Add(const std::string& path) {
    // The timer starts with a batch's first path, so elapsed is that batch's age.
    if (m_batch.empty()) m_sinceFlush.start();
    m_batch.push_back(path);
    if (static_cast<int>(m_batch.size()) >= kBatchSize || m_sinceFlush.elapsed() >= kBatchMilliseconds) Flush();
  }

  void Flush() {
    if (m_batch.empty()) return;
    emit Found(m_batch);
    m_batch.clear();
  }

  const std::atomic<int>& m_generation;
  std::vector<std::string> m_batch;
  QElapsedTimer m_sinceFlush;
};

FolderSearch::FolderSearch(QObject* parent) : QObject(parent), m_worker(new FolderSearchWorker(m_generation)) {
  // Registering the type lets the vector carried by Found cross threads through queued
  // connections.
  qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
  m_worker->moveToThread(&m_thread);
  // The worker is deleted by deleteLater when the thread finishes.
  connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
  connect(m_worker, &FolderSearchWorker::FolderStarted, this, &FolderSearch::FolderStarted);
  connect(m_worker, &FolderSearchWorker::Found, this, [this](const std::vector<std::string>& paths) {
    // Results of an aborted search that were already under way still count:
    // the rows found so far stay.
    emit Found(paths);
  });
  connect(m_worker, &FolderSearchWorker::JobDone, this, &FolderSearch::JobDone);
  m_thread.setObjectName("folder search");
  m_thread.start();
}

FolderSearch::~FolderSearch() {
  // Raising the generation first makes a running search abort at its next entry, so wait does not
  // block until it ends on its own.
  ++m_generation;
  m_thread.quit();
  m_thread.wait();
}

void FolderSearch::Enqueue(std::vector<SearchEntry> entries) {
  ++m_pending;
  // The job captures the generation now, so a later Abort voids it even before it starts.
  const int generation = m_generation;
  QMetaObject::invokeMethod(
      m_worker, [worker = m_worker, entries = std::move(entries), generation] { worker->Process(entries, generation); },
      Qt::QueuedConnection);
}

void FolderSearch::SetEntryHook(std::function<void()> hook) { m_worker->entryHook = std::move(hook); }

void FolderSearch::Abort() {
  // Raised only while jobs are pending; jobs enqueued afterwards capture the new value and run
  // normally.
  if (m_pending > 0) ++m_generation;
}

void FolderSearch::JobDone() {
  // Finished fires each time the pending count returns to zero, not only once.
  if (--m_pending == 0) emit Finished();
}

}  // namespace rasterra

#include "folder_search.moc"
