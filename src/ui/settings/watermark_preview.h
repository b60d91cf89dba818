#pragma once

#include <string>

#include "effects/image_view.h"
#include "effects/placement.h"
#include "ui/image_view/image_view_widget.h"

namespace rasterra {

/// Makes `bitmap` a pf24RGB `width` x `height` raster in the previews' colour, RGB 43, 48, 64.
void FillPreviewBackground(TImgBitmap& bitmap, int width, int height);

/// A preview area of the effects dialog: `size` pixels shown 1:1 on the
/// previews' colour, without scroll bars, panning or wheel zoom.
class PreviewArea : public ImageViewWidget {
 public:
  PreviewArea(QSize size, QWidget* parent);
  QSize sizeHint() const override { return m_size + QSize(2 * frameWidth(), 2 * frameWidth()); }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QSize m_size;
};

/// The image-watermark preview of the effects dialog: a plain background of
/// the preview's size with the watermark as a layer the mouse drags. The
/// picture is drawn by the engine's layer code, as a conversion draws it.
class WatermarkImagePreview : public PreviewArea {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 350;

  explicit WatermarkImagePreview(QWidget* parent = nullptr);

  /// Replaces the watermark layer by the file's image; false when it does not load.
  bool LoadWatermark(const std::string& path);
  bool HasWatermark() const { return m_view.Layers.Count() > 1; }
  int WatermarkWidth() const;
  int WatermarkHeight() const;
  TImgPoint WatermarkPosition() const;
  void SetWatermarkPosition(TImgPoint position);
  void SetTransparency(int transparency);

 signals:
  /// The mouse let go of the watermark after dragging it to `position`.
  void WatermarkReleased(TImgPoint position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Render();

  TImgView m_view;
  TImgBitmap m_canvas;
  bool m_dragging = false;
  QPoint m_grab;  // mouse image point minus layer position while dragging
};

}  // namespace rasterra
