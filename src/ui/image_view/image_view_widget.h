#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <vector>

#include "ui/image_view/image_conversion.h"

namespace rasterra {

/// Shows one image: centred when smaller than the viewport, transparency
/// over a chessboard, zoom to fit, 1:1 or by steps, the wheel zooming around
/// the pointer and dragging panning.
class ImageViewWidget : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class ZoomMode { Fit, Manual };
  Q_ENUM(ZoomMode)

  explicit ImageViewWidget(QWidget* parent = nullptr);
  ~ImageViewWidget() override;

  void SetImage(const QImage& image);
  void SetBitmap(const TImgBitmap& bitmap);
  void Clear();
  const QImage& Image() const { return m_image; }
  bool HasImage() const { return !m_image.isNull(); }

  void SetBackgroundColor(QColor color);
  /// Transparent pixels over a chessboard (the default) or over the
  /// background colour.
  void SetChessboardVisible(bool visible);
  QColor BackgroundColor() const { return m_background; }

  ZoomMode ZoomModeValue() const { return m_zoomMode; }
  /// Fits the whole image into the viewport (never above 1:1 unless
  /// SetFitUpscale(true)); stays fitted while the view is resized.
  void ZoomToFit();
  void ZoomActualSize();
  /// Sets the zoom keeping the viewport centre's image point in place.
  void SetZoom(double factor);
  /// Sets the zoom keeping the image point under `viewportPoint` in place.
  void SetZoomAround(double factor, QPointF viewportPoint);
  double Zoom() const { return m_zoom; }
  void ZoomIn();
  void ZoomOut();
  void SetFitUpscale(bool on);
  bool FitUpscale() const { return m_fitUpscale; }

  void SetScrollBarsVisible(bool visible);
  /// A view that is not interactive ignores the wheel and dragging; it
  /// still reports double clicks.
  void SetInteractive(bool on);
  bool IsInteractive() const { return m_interactive; }

  QPoint ScrollPosition() const;
  /// Scrolls without emitting ScrollChanged (for views kept in step).
  void SetScrollPosition(QPoint position);

  /// Where the image lies in viewport coordinates.
  QRectF ImageRect() const;
  QPointF MapToImage(QPointF viewportPoint) const;
  QPointF MapFromImage(QPointF imagePoint) const;

  /// The zoom steps ZoomIn and ZoomOut walk.
  static const std::vector<double>& ZoomSteps();

 signals:
  void ZoomChanged(double factor);
  void ScrollChanged(QPoint position);
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

  /// Drawn over the image in viewport coordinates; layers and text boxes
  /// of derived views paint here.
  virtual void PaintOverlay(QPainter& painter);

 private:
  QSize ScaledSize() const;
  void UpdateScrollBars();
  void ApplyZoom(double factor, QPointF anchor);
  void SetFitZoom();
  double FitFactor() const;
  void UpdateCursor();
  void DrawImage(QPainter& painter, const QRect& target, const QRect& visible);
  void BuildScaledPiece(const QRect& needed);
  void InvalidateScaledPiece();

  QImage m_image;
  QColor m_background{Qt::white};
  ZoomMode m_zoomMode = ZoomMode::Fit;
  double m_zoom = 1.0;
  bool m_fitUpscale = false;
  bool m_chessboardVisible = true;
  bool m_interactive = true;
  bool m_silentScroll = false;
  bool m_dragging = false;
  QPoint m_dragStart;
  QPoint m_dragScrollStart;
  // The scaled part of the image last drawn, in scaled-image coordinates,
  // reused while the viewport stays inside it and the zoom is unchanged.
  QPixmap m_scaledPiece;
  QRect m_scaledPieceRect;
  double m_scaledPieceZoom = 0.0;
  QPixmap m_chessboard;
};

}  // namespace rasterra
