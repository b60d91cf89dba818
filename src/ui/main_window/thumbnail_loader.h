#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QThreadPool>
#include <cstdint>
#include <deque>
#include <optional>

#include "imaging/image_limits.h"
#include "ui/main_window/thumbnail_cache.h"

namespace rasterra {

/// Thumbnails for the input list, decoded on worker threads with the reduced
/// decode of the info panel and kept in a bounded cache. The view says which
/// files it shows; only those are loaded, the ones scrolled away are dropped
/// from the queue, and each finished thumbnail is announced on the GUI
/// thread. A file that cannot be read is remembered as failed and not
/// decoded again until it changes; a cached file whose size or modification
/// time changed is decoded again.
class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  /// Thumbnails are made to fit `box` (kept at up to twice its size for
  /// dense screens).
  explicit ThumbnailLoader(QSize box, QObject* parent = nullptr);
  ~ThumbnailLoader() override;

  /// Off: nothing is loaded, the cache is emptied and Thumbnail() is null.
  void SetEnabled(bool on);
  bool IsEnabled() const { return m_enabled; }
  /// Most pixels a file may have to be decoded; 0: no limit.
  void SetPixelLimit(std::uint64_t maxPixels);
  /// How long a cached thumbnail is trusted before its file is looked at again.
  void SetRecheckInterval(int milliseconds) { m_recheckMs = milliseconds; }

  /// The thumbnail of a file; null while it loads, when it cannot be read or
  /// when thumbnails are off.
  QImage Thumbnail(const QString& path);
  /// The files on screen, in the order they should load. Replaces whatever
  /// still waits; files cached, failed or being decoded are not asked twice.
  void Want(const QStringList& paths);

  /// Files decoded since the loader was made.
  int Decodes() const { return m_decodes; }
  /// No file waits or is being looked at.
  bool Idle() const;

 signals:
  /// A file's thumbnail was made, changed or found unreadable.
  void ThumbnailChanged(const QString& path);

 private:
  struct Job {
    QString path;
    std::optional<FileStamp> cached;  // set: only decode when the file changed
  };
  struct Outcome {
    QString path;
    FileStamp stamp;
    QImage image;
    bool unchanged = false;  // the cached thumbnail still shows the file
  };
  void StartWorkers();
  void WorkLoop();
  Outcome Process(const Job& job) const;
  void Finish(const Outcome& outcome);

  QSize m_box;
  bool m_enabled = true;
  int m_recheckMs = 3000;
  int m_decodes = 0;
  std::uint64_t m_maxPixels = kDefaultMaxPixels;
  ThumbnailCache m_cache;
  QElapsedTimer m_clock;

  mutable QMutex m_mutex;  // guards the three below
  std::deque<Job> m_queue;
  QSet<QString> m_inFlight;
  int m_workers = 0;
  QThreadPool m_pool;
};

}  // namespace rasterra
