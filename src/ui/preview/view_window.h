#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>

namespace rasterra {

class ImageViewWidget;

/// The "View" window: one image at full size, zoomed with the wheel around
/// the pointer, panned by dragging, fitted or shown 1:1. Created once and
/// reused; each opening loads a new file.
class TfrmView : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmView(QWidget* parent = nullptr);

  /// Starts reading the file (off the GUI thread); the image appears when read.
  void Load(const QString& path);
  /// Shows an image that is already in memory.
  void SetImage(const QImage& image);
  ImageViewWidget* View() const { return m_view; }
  /// True while a file is being read.
  bool Loading() const { return m_loader.isRunning(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  ImageViewWidget* m_view = nullptr;
  QFutureWatcher<QImage> m_loader;
  QString m_loadingPath;
};

}  // namespace rasterra
