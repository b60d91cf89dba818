/*
 * A scrollable, zoomable image view built on QAbstractScrollArea. SetImage stores the picture in a
 * fast-drawing format. The zoom is either Fit, recomputed on every image change and resize, or
 * Manual, set by the step table, the wheel or direct calls; ApplyZoom keeps an anchor point still
 * while it resets the scroll ranges. Painting fills the background, then draws an optional
 * chessboard under images with alpha, then the image, either 1:1 or from a cached scaled pixmap
 * that is rebuilt when the zoom changes or the view leaves it.
 */
#include "ui/image_view/image_view_widget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace rasterra {
namespace {

// Fitting a very large image into a small box may go below the first step.
constexpr double kMinZoom = 1.0 / 256;
// The upper zoom bound equals the last step. ApplyZoom clamps every factor into kMinZoom to
// kMaxZoom.
constexpr double kMaxZoom = 32.0;
// The chessboard tile is two squares each way, so 12 by 12 pixels, and the brush repeats it.
constexpr int kChessSquare = 6;
constexpr QRgb kChessLight = 0xffffffff;
constexpr QRgb kChessDark = 0xffcccccc;
// A scaled image up to this many pixels is cached whole; a larger one only
// around the viewport.
constexpr qint64 kWholeScaledPixels = qint64{4096} * 4096;
// From this zoom on, pixels are shown as sharp squares to be inspected.
constexpr double kPixelGridZoom = 3.0;
// One wheel notch.
constexpr int kWheelStep = 120;

// Relative comparison, so that factors computed by different routes, such as 1.0 / 3, still match.
// The tolerance grows with the larger value. Zero never matches a positive zoom.
bool SameZoom(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(a, b); }

QPixmap MakeChessboard() {
  QImage tile(2 * kChessSquare, 2 * kChessSquare, QImage::Format_RGB32);
  for (int y = 0; y < tile.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
    // A pixel's square colour follows the parity of its square column plus square row: (0,0) is
    // light, (6,0) is dark and (6,6) is light.
    for (int x = 0; x < tile.width(); ++x)
      row[x] = ((x / kChessSquare + y / kChessSquare) & 1) != 0 ? kChessDark : kChessLight;
  }
  return QPixmap::fromImage(tile);
}

}  // namespace

ImageViewWidget::ImageViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // paintEvent fills the whole viewport with the background first, so Qt does not need to clear it
  // before painting.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
  m_chessboard = MakeChessboard();
  UpdateCursor();
}

ImageViewWidget::~ImageViewWidget() = default;

// The ascending zoom levels that ZoomIn, ZoomOut and the wheel move through. Zooms between steps,
// such as a fit factor, are allowed; the next step is then looked up from that value.
const std::vector<double>& ImageViewWidget::ZoomSteps() {
  static const std::vector<double> steps{1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                         2.0 / 3,  1.0,      1.5,     2.0,     3.0,     4.0,     6.0,
                                         8.0,      12.0,     16.0,    24.0,    32.0};
  return steps;
}

void ImageViewWidget::SetImage(const QImage& image) {
  // Premultiplied pixels scale correctly and draw fastest; opaque ones stay RGB32.
  if (image.isNull()) {
    m_image = QImage();
  } else if (image.hasAlphaChannel()) {
    m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    m_image = image.convertToFormat(QImage::Format_RGB32);
  }
  InvalidateScaledPiece();
  // In Fit mode a new image gets a new fit factor. In Manual mode the zoom stays as it is and only
  // the scroll ranges follow the new size.
  if (m_zoomMode == ZoomMode::Fit) {
    SetFitZoom();
  } else {
    UpdateScrollBars();
  }
  UpdateCursor();
  viewport()->update();
}

void ImageViewWidget::SetBitmap(const TImgBitmap& bitmap) { SetImage(ToQImage(bitmap)); }

void ImageViewWidget::Clear() { SetImage(QImage()); }

void ImageViewWidget::SetBackgroundColor(QColor color) {
  m_background = color;
  viewport()->update();
}

// The change takes effect immediately only in Fit mode; in Manual mode it is kept for the next
// fit.
void ImageViewWidget::SetFitUpscale(bool on) {
  m_fitUpscale = on;
  if (m_zoomMode == ZoomMode::Fit) SetFitZoom();
}

void ImageViewWidget::ZoomToFit() {
  m_zoomMode = ZoomMode::Fit;
  SetFitZoom();
}

void ImageViewWidget::ZoomActualSize() { SetZoom(1.0); }

// The anchor is the viewport centre, so the image point under the centre stays there.
void ImageViewWidget::SetZoom(double factor) { SetZoomAround(factor, QRectF(viewport()->rect()).center()); }

void ImageViewWidget::SetZoomAround(double factor, QPointF viewportPoint) {
  m_zoomMode = ZoomMode::Manual;
  ApplyZoom(factor, viewportPoint);
}

void ImageViewWidget::ZoomIn() {
  for (double step : ZoomSteps()) {
    // Takes the first step above the current zoom; for example, a fit factor of 0.4 goes to 0.5.
    // At 32 no step is higher, so nothing happens.
    if (step > m_zoom && !SameZoom(step, m_zoom)) {
      SetZoom(step);
      return;
    }
  }
}

void ImageViewWidget::ZoomOut() {
  const auto& steps = ZoomSteps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    // Searches down from the largest step for the first one below the current zoom. At 1/16 or
    // less nothing happens, even though fitting can go down to 1/256.
    if (*it < m_zoom && !SameZoom(*it, m_zoom)) {
      SetZoom(*it);
      return;
    }
  }
}

void ImageViewWidget::SetScrollBarsVisible(bool visible) {
  const Qt::ScrollBarPolicy policy = visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
}

// Switching interaction on or off ends any drag in progress.
void ImageViewWidget::SetInteractive(bool on) {
  m_interactive = on;
  m_dragging = false;
  UpdateCursor();
}

QPoint ImageViewWidget::ScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ImageViewWidget::SetScrollPosition(QPoint position) {
  // The flag keeps scrollContentsBy from emitting ScrollChanged while a position is being
  // restored.
  m_silentScroll = true;
  horizontalScrollBar()->setValue(position.x());
  verticalScrollBar()->setValue(position.y());
  m_silentScroll = false;
}

QSize ImageViewWidget::ScaledSize() const {
  if (m_image.isNull()) return {};
  // Each side is at least 1 pixel, rounded half away from zero: 1000 pixels at 1/16 gives 62.5,
  // which rounds to 63.
  return {std::max(1, static_cast<int>(std::lround(m_image.width() * m_zoom))),
          std::max(1, static_cast<int>(std::lround(m_image.height() * m_zoom)))};
}

QRectF ImageViewWidget::ImageRect() const {
  const QSize scaled = ScaledSize();
  const QSize view = viewport()->size();
  // Smaller than the viewport: centred; larger: placed by the scroll bars.
  const int x = scaled.width() < view.width() ? (view.width() - scaled.width()) / 2 : -horizontalScrollBar()->value();
  const int y = scaled.height() < view.height() ? (view.height() - scaled.height()) / 2 : -verticalScrollBar()->value();
  return QRectF(x, y, scaled.width(), scaled.height());
}

QPointF ImageViewWidget::MapToImage(QPointF viewportPoint) const {
  // The inverse of MapFromImage: the offset from the image's origin, divided by the zoom.
  return (viewportPoint - ImageRect().topLeft()) / m_zoom;
}

QPointF ImageViewWidget::MapFromImage(QPointF imagePoint) const {
  return imagePoint * m_zoom + ImageRect().topLeft();
}

double ImageViewWidget::FitFactor() const {
  if (m_image.isNull()) return 1.0;
  // The viewport a fitted image has: it never needs scroll bars.
  const QSize box = maximumViewportSize();
  // Fitting takes the tighter ratio: a 2000 by 1000 image in an 800 by 600 box gives min(0.4, 0.6)
  // = 0.4.
  double factor = std::min(static_cast<double>(box.width()) / m_image.width(),
                           static_cast<double>(box.height()) / m_image.height());
  // Without upscaling, a small image stays at 1.0 instead of filling the box.
  if (!m_fitUpscale) factor = std::min(factor, 1.0);
  return std::clamp(factor, kMinZoom, kMaxZoom);
}

void ImageViewWidget::SetFitZoom() { ApplyZoom(FitFactor(), QRectF(viewport()->rect()).center()); }

void ImageViewWidget::ApplyZoom(double factor, QPointF anchor) {
  factor = std::clamp(factor, kMinZoom, kMaxZoom);
  // The image point under the anchor is read with the old zoom and the old scroll values, before
  // m_zoom changes.
  const QPointF imagePoint = MapToImage(anchor);
  const QPoint oldScroll = ScrollPosition();
  const bool zoomChanged = !SameZoom(factor, m_zoom);
  m_zoom = factor;

  m_silentScroll = true;
  // The ranges must match the new scaled size before the values are set; otherwise the scroll bars
  // would clamp the values to the old ranges.
  UpdateScrollBars();
  // Scroll so that the anchor's image point stays under the anchor.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * m_zoom - anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * m_zoom - anchor.y())));
  m_silentScroll = false;

  UpdateCursor();
  viewport()->update();
  // Each signal goes out once, after both bars are set, and only when its value really changed.
  if (zoomChanged) emit ZoomChanged(m_zoom);
  if (ScrollPosition() != oldScroll) emit ScrollChanged(ScrollPosition());
}

void ImageViewWidget::UpdateScrollBars() {
  const QSize scaled = ScaledSize();
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, scaled.width() - view.width()));
  verticalScrollBar()->setRange(0, std::max(0, scaled.height() - view.height()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setPageStep(view.height());
}

void ImageViewWidget::UpdateCursor() {
  const QSize scaled = ScaledSize();
  const QSize view = viewport()->size();
  // The image is pannable when its scaled size exceeds the viewport on either axis; only then does
  // the open hand show.
  const bool pannable = scaled.width() > view.width() || scaled.height() > view.height();
  if (m_interactive && m_dragging) {
    viewport()->setCursor(Qt::ClosedHandCursor);
  } else if (m_interactive && pannable) {
    viewport()->setCursor(Qt::OpenHandCursor);
  } else {
    viewport()->unsetCursor();
  }
}

void ImageViewWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Fit mode refits the image on every resize; Manual mode keeps the zoom and updates only the
  // ranges and the cursor.
  if (m_zoomMode == ZoomMode::Fit) {
    SetFitZoom();
  } else {
    UpdateScrollBars();
    UpdateCursor();
  }
}

void ImageViewWidget::scrollContentsBy(int, int) {
  viewport()->update();
  // User scrolling and drags emit ScrollChanged here. ApplyZoom and SetScrollPosition set
  // m_silentScroll and either emit the signal themselves or emit nothing.
  if (!m_silentScroll) emit ScrollChanged(ScrollPosition());
}

void ImageViewWidget::wheelEvent(QWheelEvent* event) {
  if (!m_interactive || m_image.isNull()) {
    event->ignore();
    return;
  }
  // 120 units make one notch. Integer division drops the remainder, so a high-resolution wheel
  // that sends smaller deltas gives zero notches, and the event is accepted without zooming.
  const int notches = event->angleDelta().y() / kWheelStep;
  if (notches == 0) {
    event->accept();
    return;
  }
  // Walk the step table one step per notch, then zoom once around the pointer.
  const auto& steps = ZoomSteps();
  double target = m_zoom;
  for (int i = 0; i < std::abs(notches); ++i) {
    if (notches > 0) {
      // Each notch moves the target to the next step in its direction; at either end of the table
      // the target stays where it is.
      auto it = std::find_if(steps.begin(), steps.end(), [&](double s) { return s > target && !SameZoom(s, target); });
      if (it != steps.end()) target = *it;
    } else {
      auto it = std::find_if(steps.rbegin(), steps.rend(), [&](double s) { return s < target && !SameZoom(s, target); });
      if (it != steps.rend()) target = *it;
    }
  }
  SetZoomAround(target, event->position());
  event->accept();
}

void ImageViewWidget::mousePressEvent(QMouseEvent* event) {
  if (m_interactive && event->button() == Qt::LeftButton) {
    m_dragging = true;
    // The drag records its start point and the scroll position at that moment; later moves are
    // measured from these, not from the previous move.
    m_dragStart = event->position().toPoint();
    m_dragScrollStart = ScrollPosition();
    UpdateCursor();
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void ImageViewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging) {
    const QPoint delta = event->position().toPoint() - m_dragStart;
    // Moving the pointer 30 pixels right lowers the horizontal scroll value by 30, so the image
    // follows the hand.
    horizontalScrollBar()->setValue(m_dragScrollStart.x() - delta.x());
    verticalScrollBar()->setValue(m_dragScrollStart.y() - delta.y());
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ImageViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging && event->button() == Qt::LeftButton) {
    m_dragging = false;
    UpdateCursor();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The signal is emitted whether or not the view is interactive.
    emit DoubleClicked();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void ImageViewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), m_background);
  if (m_image.isNull()) return;
  const QRect target = ImageRect().toRect();
  const QRect visible = target.intersected(viewport()->rect());
  if (visible.isEmpty()) return;
  // The chessboard is drawn only under images with alpha, and only when it is switched on. Its
  // brush origin is the image's top-left corner, so the squares move with the image when it is
  // panned.
  if (m_image.hasAlphaChannel() && m_chessboardVisible) {
    painter.setBrushOrigin(target.topLeft());
    painter.fillRect(visible, QBrush(m_chessboard));
  }
  DrawImage(painter, target, visible);
  PaintOverlay(painter);
}

// An empty hook, called after the image is drawn, with the painter still on the viewport.
void ImageViewWidget::PaintOverlay(QPainter&) {}

void ImageViewWidget::SetChessboardVisible(bool visible) {
  m_chessboardVisible = visible;
  viewport()->update();
}

void ImageViewWidget::DrawImage(QPainter& painter, const QRect& target, const QRect& visible) {
  const QRect needed = visible.translated(-target.topLeft());
  // When the scaled size equals the image size, the image is drawn straight from the source, with
  // no cache.
  if (target.size() == m_image.size()) {
    painter.drawImage(visible.topLeft(), m_image, needed);
    return;
  }
  // The cache is rebuilt when its zoom differs from the current one or when the needed rectangle
  // is not entirely inside it.
  if (!SameZoom(m_scaledPieceZoom, m_zoom) || !m_scaledPieceRect.contains(needed)) BuildScaledPiece(needed);
  // needed is in scaled-image coordinates; shifting it by the piece's origin gives the same area
  // inside the cached pixmap.
  painter.drawPixmap(visible.topLeft(), m_scaledPiece, needed.translated(-m_scaledPieceRect.topLeft()));
}

void ImageViewWidget::BuildScaledPiece(const QRect& needed) {
  const QSize scaled = ScaledSize();
  const QRect whole(QPoint(0, 0), scaled);
  // Small enough: scale the whole image once per zoom. Otherwise scale the
  // visible part with half a viewport around it, so that panning a little
  // reuses it.
  QRect piece = whole;
  // Above 4096 by 4096 scaled pixels, the piece is the needed area plus half its size on each
  // side: a 1000 by 800 area becomes 2000 by 1600, clipped to the image.
  if (qint64{scaled.width()} * scaled.height() > kWholeScaledPixels) {
    piece = needed.adjusted(-needed.width() / 2, -needed.height() / 2, needed.width() / 2, needed.height() / 2)
                .intersected(whole);
  }
  const double sx = static_cast<double>(scaled.width()) / m_image.width();
  const double sy = static_cast<double>(scaled.height()) / m_image.height();
  // The source pixels that cover the piece, whole pixels only.
  const int x0 = std::clamp(static_cast<int>(std::floor(piece.left() / sx)), 0, m_image.width() - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(piece.top() / sy)), 0, m_image.height() - 1);
  // right() + 1 is the exclusive edge. One source pixel is added beyond the ceiling, and the clamp
  // keeps at least one column while staying inside the image.
  const int x1 = std::clamp(static_cast<int>(std::ceil((piece.right() + 1) / sx)) + 1, x0 + 1, m_image.width());
  const int y1 = std::clamp(static_cast<int>(std::ceil((piece.bottom() + 1) / sy)) + 1, y0 + 1, m_image.height());
  const QRect source(x0, y0, x1 - x0, y1 - y0);
  // covered is where the whole source pixels land at this zoom and may be larger than piece. For
  // example, x0 3 at sx 2.5 gives 7.5, which rounds to 8. It becomes the cache's rectangle, so the
  // later contains() check uses it.
  const QRect covered(QPoint(static_cast<int>(std::lround(x0 * sx)), static_cast<int>(std::lround(y0 * sy))),
                      QPoint(static_cast<int>(std::lround(x1 * sx)) - 1, static_cast<int>(std::lround(y1 * sy)) - 1));
  // From zoom 3 up, nearest-neighbour scaling shows the pixels as sharp squares; below that,
  // smooth scaling is used.
  const Qt::TransformationMode mode = m_zoom >= kPixelGridZoom ? Qt::FastTransformation : Qt::SmoothTransformation;
  // When the whole image is needed, it is scaled directly instead of first being copied.
  const QImage part = source == m_image.rect() ? m_image : m_image.copy(source);
  m_scaledPiece = QPixmap::fromImage(part.scaled(covered.size(), Qt::IgnoreAspectRatio, mode));
  m_scaledPieceRect = covered;
  m_scaledPieceZoom = m_zoom;
}

void ImageViewWidget::InvalidateScaledPiece() {
  m_scaledPiece = QPixmap();
  m_scaledPieceRect = QRect();
  // A zoom of 0 never equals a real zoom, which is at least kMinZoom, so the next draw rebuilds
  // the cache.
  m_scaledPieceZoom = 0.0;
}

}  // namespace rasterra
