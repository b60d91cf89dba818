#pragma once

#include <QRect>

#include "effects/effect_settings.h"
#include "effects/text_object.h"
#include "ui/settings/watermark_preview.h"

namespace rasterra {

/// The text-watermark preview of the effects dialog: the text drawn by the
/// effect chain's own text step over the preview's background, with the text
/// box as an object the mouse moves by its inside and resizes by its grips.
class WatermarkTextPreview : public PreviewArea {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 300;
  /// The smallest box the grips leave.
  static constexpr int kMinimumBoxSize = 8;
  /// Which edges a grab moves: a combination of the edge bits, or all four
  /// for the inside of the box.
  enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kInside = kLeft | kTop | kRight | kBottom };

  explicit WatermarkTextPreview(QWidget* parent = nullptr);

  /// Draws the text watermark of `settings` as a conversion of an image of
  /// the preview's size would, and puts the box where it lands.
  void ShowText(const TEffectSettings& settings);
  bool HasTextBox() const { return m_hasBox; }
  /// The text box in preview pixels.
  QRect TextBox() const { return m_box; }

 signals:
  /// The mouse let go of the box after moving or resizing it to `box`.
  void TextBoxReleased(QRect box);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void PaintOverlay(QPainter& painter) override;

 private:
  /// The box's outermost pixels in viewport coordinates.
  QRectF ViewportBox() const;
  int EdgesAt(QPointF viewportPoint) const;
  QRect DraggedBox(QPoint delta) const;
  void Render();
  void UpdateHoverCursor(int edges);

  TEffectSettings m_settings;
  TImageVect m_view;  // kept, so the renderer's planes and fonts are reused
  QRect m_box;
  bool m_hasBox = false;
  int m_grabbed = 0;   // edges being dragged, 0 when none
  QPoint m_grabPoint;  // image point of the press
  QRect m_grabBox;     // the box at the press
};

}  // namespace rasterra
