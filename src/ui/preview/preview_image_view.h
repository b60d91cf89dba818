#pragma once

#include "ui/image_view/image_view_widget.h"

namespace rasterra {

/// An image view of the conversion preview: the wheel zooms by a share of
/// the current zoom, and the view tells whether a mouse button is held down
/// in it (the other view then does not copy its scrolling back).
class PreviewImageView : public ImageViewWidget {
  Q_OBJECT

 public:
  explicit PreviewImageView(QWidget* parent = nullptr);

  bool MouseHeld() const { return m_mouseHeld; }
  /// Forgets a held button (the window was shown again).
  void ResetMouseHeld() { m_mouseHeld = false; }

  /// The zoom (a factor) after `notches` wheel steps from `zoom`: each step
  /// changes the percentage by max(round(15 · percentage / 100), 1) points.
  static double WheelZoom(double zoom, int notches);

 signals:
  /// The wheel changed the zoom (after ZoomChanged).
  void ZoomedByMouse();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_mouseHeld = false;
};

}  // namespace rasterra
