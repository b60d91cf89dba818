#pragma once

#include <QFileDialog>

class QLabel;

namespace rasterra {

class SelectionInfoLoader;
class ImageViewWidget;

/// The image file filters of the open dialog, "All graphics" first.
QStringList ImageFileFilters();

/// Qt's own open dialog (not the desktop's) for several image files, with a
/// preview of the file under the cursor and its size and colours.
class ImageOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  ImageOpenDialog(QWidget* parent, const QString& initialFolder);

 private:
  void ShowPreviewOf(const QString& path);

  ImageViewWidget* m_preview = nullptr;
  QLabel* m_caption = nullptr;
  SelectionInfoLoader* m_loader = nullptr;
};

}  // namespace rasterra
