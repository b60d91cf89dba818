/*
 * Loads thumbnails for the files on screen. Want, on the GUI thread, rebuilds the queue under the
 * mutex and starts up to two pool workers. Each worker pops a job and marks it in flight. It then
 * either compares the file's stamp or decodes the file, and posts the outcome back so Finish runs
 * on the loader's thread. Only Want, Thumbnail, SetEnabled and Finish touch the cache; workers
 * share the queue, in-flight set, worker count and pixel limit with them through m_mutex.
 */
#include "ui/main_window/thumbnail_loader.h"

#include <QMutexLocker>

#include "engine/platform.h"
#include "ui/main_window/reduced_image.h"

namespace rasterra {

namespace {

// The images of a few screens full of cards in touch mode, at twice their size.
constexpr std::size_t kCacheBytes = std::size_t{64} << 20;
// Two files at once keep the list filling while a conversion or the info
// panel still gets a core.
constexpr int kMostWorkers = 2;

}  // namespace

ThumbnailLoader::ThumbnailLoader(QSize box, QObject* parent) : QObject(parent), m_box(box), m_cache(kCacheBytes) {
  m_pool.setMaxThreadCount(kMostWorkers);
  m_clock.start();
}

ThumbnailLoader::~ThumbnailLoader() {
  {
    QMutexLocker lock(&m_mutex);
    // An empty queue makes each worker exit after its current job; waitForDone then blocks until
    // all have returned.
    m_queue.clear();
  }
  m_pool.waitForDone();
}

void ThumbnailLoader::SetEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  // Turning on needs no work. Turning off drops waiting jobs and cached images, and Finish
  // discards results still in flight.
  if (on) return;
  QMutexLocker lock(&m_mutex);
  m_queue.clear();
  m_cache.Clear();
}

void ThumbnailLoader::SetPixelLimit(std::uint64_t maxPixels) {
  QMutexLocker lock(&m_mutex);
  m_maxPixels = maxPixels;
}

QImage ThumbnailLoader::Thumbnail(const QString& path) {
  if (!m_enabled) return {};
  const ThumbnailEntry* entry = m_cache.Find(path);
  return entry ? entry->image : QImage();
}

void ThumbnailLoader::Want(const QStringList& paths) {
  if (!m_enabled) return;
  const std::int64_t now = m_clock.elapsed();
  QMutexLocker lock(&m_mutex);
  // Files scrolled away since the last call are dropped here.
  m_queue.clear();
  QSet<QString> asked;
  for (const QString& path : paths) {
    if (m_inFlight.contains(path) || asked.contains(path)) continue;
    asked.insert(path);
    Job job{path, std::nullopt};
    if (const ThumbnailEntry* entry = m_cache.Find(path)) {
      // Entries checked within the recheck interval (3000 ms by default) are skipped. Older ones
      // go back with their stamp so the worker only compares. Failed entries are cached too, so
      // they are retried only once their stamp changes.
      if (now - entry->checkedAt < m_recheckMs) continue;
      job.cached = entry->stamp;
    }
    m_queue.push_back(std::move(job));
  }
  StartWorkers();
}

bool ThumbnailLoader::Idle() const {
  QMutexLocker lock(&m_mutex);
  return m_queue.empty() && m_inFlight.isEmpty();
}

void ThumbnailLoader::StartWorkers() {
  // Called with the lock held.
  while (m_workers < kMostWorkers && static_cast<std::size_t>(m_workers) < m_queue.size()) {
    ++m_workers;
    m_pool.start([this] { WorkLoop(); });
  }
}

void ThumbnailLoader::WorkLoop() {
  LowerThisThreadsPriority();
  for (;;) {
    Job job;
    {
      QMutexLocker lock(&m_mutex);
      if (m_queue.empty()) {
        // The empty check and the decrement share the lock, so StartWorkers never counts a worker
        // that is leaving.
        --m_workers;
        return;
      }
      job = std::move(m_queue.front());
      m_queue.pop_front();
      m_inFlight.insert(job.path);
    }
    Outcome outcome = Process(job);
    // Finish is queued with this as context, so it runs on the loader's thread, not the worker's.
    QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
  }
}

ThumbnailLoader::Outcome ThumbnailLoader::Process(const Job& job) const {
  Outcome outcome{job.path, StampOf(job.path.toStdString()), {}, false};
  // A matching stamp means the cached thumbnail still shows the file, so no decode is needed.
  if (job.cached && *job.cached == outcome.stamp) {
    outcome.unchanged = true;
    return outcome;
  }
  if (outcome.stamp.size < 0) return outcome;  // gone or unreachable: the glyph
  std::uint64_t maxPixels = 0;
  {
    QMutexLocker lock(&m_mutex);
    // The limit is copied under the lock because SetPixelLimit may change it meanwhile.
    maxPixels = m_maxPixels;
  }
  QString error;
  outcome.image = LoadReducedImage(job.path.toStdString(), m_box, error, maxPixels);
  return outcome;
}

void ThumbnailLoader::Finish(const Outcome& outcome) {
  {
    QMutexLocker lock(&m_mutex);
    // The path leaves the in-flight set before the enabled check, so a disabled loader still
    // forgets it.
    m_inFlight.remove(outcome.path);
  }
  if (!m_enabled) return;
  const std::int64_t now = m_clock.elapsed();
  if (outcome.unchanged) {
    if (ThumbnailEntry* entry = m_cache.Find(outcome.path)) entry->checkedAt = now;
    return;
  }
  // Only real decode attempts are counted; unreachable files are still stored, as failed entries.
  if (outcome.stamp.size >= 0) ++m_decodes;
  m_cache.Store(outcome.path, {outcome.image, outcome.stamp, now});
  emit ThumbnailChanged(outcome.path);
}

}  // namespace rasterra
