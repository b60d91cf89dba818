#pragma once

#include <QWidget>

class QLabel;

namespace rasterra {

class ImageViewWidget;
struct TSelectionInfo;

/// The dark panel beside the input list: the source preview and white labels
/// about the selected file (the last one what its photo metadata says).
class InfoPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPreviewWidth = 260;
  static constexpr int kPreviewHeight = 195;

  explicit InfoPanel(QWidget* parent = nullptr);

  void Show(const TSelectionInfo& info);
  /// Empties the preview and the labels.
  void Clear();

  ImageViewWidget* Preview() const { return m_preview; }
  QLabel* NameLabel() const { return m_labels[0]; }
  QLabel* TypeLabel() const { return m_labels[1]; }
  QLabel* DimensionsLabel() const { return m_labels[2]; }
  QLabel* ColorLabel() const { return m_labels[3]; }
  QLabel* ColorMapLabel() const { return m_labels[4]; }
  QLabel* PhotoLabel() const { return m_labels[5]; }

 signals:
  void PreviewDoubleClicked();

 private:
  ImageViewWidget* m_preview = nullptr;
  QLabel* m_labels[6] = {};
};

}  // namespace rasterra
