#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>
#include <string>

namespace rasterra {

struct TImgIOParams;

/// What the info panel shows for one file.
struct TSelectionInfo {
  QString path;
  QImage preview;  // reduced to fit the preview box; null when unreadable
  QString name;
  QString type;
  QString dimensions;
  QString color;
  QString colorMapCount;
<<<<<<< HEAD
  QString error;  // why the file cannot be read; empty when it can
=======
  /// Camera, lens, date taken, GPS and colour profile, one per line, as far
  /// as the file states them; empty for files without such metadata.
  QString photo;
>>>>>>> main
};

/// The label texts for a file name and the file's own parameters.
TSelectionInfo SelectionInfoTexts(const std::string& fileName, const TImgIOParams& params);

/// Reads a file for the info panel: a reduced decode that fits `box` (JPEG
/// at the smallest scale still covering the box, pixels made square), and
/// the file's own parameters for the labels. Runs on any thread.
TSelectionInfo LoadSelectionInfo(const std::string& path, const std::string& fileName, QSize box);

/// Loads selection info off the GUI thread, one file at a time. When files
/// are asked for faster than they load, only the last one asked for is
/// loaded next and reported.
class SelectionInfoLoader : public QObject {
  Q_OBJECT

 public:
  explicit SelectionInfoLoader(QSize box, QObject* parent = nullptr);
  ~SelectionInfoLoader() override;

  void Request(const std::string& path, const std::string& fileName);
  /// Forgets what was asked; nothing more is reported until the next Request.
  void Cancel();
  bool Busy() const { return m_watcher.isRunning(); }

 signals:
  void Loaded(const rasterra::TSelectionInfo& info);

 private:
  struct Ask {
    std::string path;
    std::string fileName;
  };
  void Start(const Ask& ask);
  void Done();

  QSize m_box;
  QFutureWatcher<TSelectionInfo> m_watcher;
  std::optional<Ask> m_next;  // asked while another file was loading
  bool m_wanted = false;      // the running load is still the one asked for
};

}  // namespace rasterra

Q_DECLARE_METATYPE(rasterra::TSelectionInfo)
