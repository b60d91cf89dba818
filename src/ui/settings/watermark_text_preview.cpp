/*
 * Shows a text watermark over the preview background and lets the mouse move or resize its box.
 * ShowText places the box as a conversion would, and Render draws the text into that box through
 * the effect chain. The mouse handlers hit-test the box and its eight grips, recompute the box
 * from the state saved at the press, and emit TextBoxReleased on release. PaintOverlay then draws
 * the dashed frame and the grips over the picture.
 */
#include "ui/settings/watermark_text_preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "effects/effect_chain.h"
#include "effects/placement.h"

namespace rasterra {

namespace {

constexpr int kGripSize = 7;
// How far from a grip's centre a press still takes it, in screen pixels.
constexpr int kGripReach = 5;

// Each grip holds the edge bits a drag of it moves and its centre in viewport coordinates.
struct Grip {
  int edges;
  QPointF at;
};

/// The eight grips of `box` (viewport coordinates): corners first, so they
/// win where grips of a small box overlap.
std::array<Grip, 8> GripsOf(const QRectF& box) {
  using P = WatermarkTextPreview;
  const QPointF c = box.center();
  return {{{P::kLeft | P::kTop, box.topLeft()},
           {P::kRight | P::kTop, box.topRight()},
           {P::kLeft | P::kBottom, box.bottomLeft()},
           {P::kRight | P::kBottom, box.bottomRight()},
           {P::kLeft, {box.left(), c.y()}},
           {P::kRight, {box.right(), c.y()}},
           {P::kTop, {c.x(), box.top()}},
           {P::kBottom, {c.x(), box.bottom()}}}};
}

}  // namespace

WatermarkTextPreview::WatermarkTextPreview(QWidget* parent) : PreviewArea({kWidth, kHeight}, parent) {
  // Mouse tracking delivers move events without a button held, which the hover cursor needs.
  viewport()->setMouseTracking(true);
  FillPreviewBackground(m_view.Bitmap(), kWidth, kHeight);
  SetBitmap(m_view.Bitmap());
}

void WatermarkTextPreview::ShowText(const TEffectSettings& settings) {
  m_settings = settings;
  // Shrunk onto the image and then anchored, as a conversion places it.
  const TImgSize size = FitTextBox(settings.TextWidth, settings.TextHeight, kWidth, kHeight);
  const TImgPoint at = WatermarkPlacement(settings.TextPosition, kWidth, kHeight, size.width, size.height,
                                          settings.TextXOffset, settings.TextYOffset);
  m_box = QRect(at.x, at.y, size.width, size.height);
  m_hasBox = true;
  Render();
}

void WatermarkTextPreview::Render() {
  // The box as it stands, given as top-left offsets so the chain places it there.
  TEffectSettings settings = m_settings;
  settings.TextPosition = 0;
  settings.TextXOffset = m_box.x();
  settings.TextYOffset = m_box.y();
  settings.TextWidth = m_box.width();
  settings.TextHeight = m_box.height();
  // m_view keeps the last picture, so the background is refilled before each draw.
  FillPreviewBackground(m_view.Bitmap(), kWidth, kHeight);
  // A colour text that does not parse leaves the plain background.
  if (!ApplyTextWatermark(m_view, settings)) FillPreviewBackground(m_view.Bitmap(), kWidth, kHeight);
  SetBitmap(m_view.Bitmap());
}

QRectF WatermarkTextPreview::ViewportBox() const {
  return QRectF(MapFromImage(m_box.topLeft()), MapFromImage(m_box.bottomRight()));
}

// Grips are tested before the inside, corners first, each with a square of plus or minus
// kGripReach around its centre, and the first hit wins. adjusted(0, 0, 1, 1) stretches the box one
// pixel right and down so that its last row and column count as inside.
int WatermarkTextPreview::EdgesAt(QPointF viewportPoint) const {
  if (!m_hasBox) return 0;
  const QRectF box = ViewportBox();
  for (const Grip& grip : GripsOf(box)) {
    const QPointF d = viewportPoint - grip.at;
    if (std::abs(d.x()) <= kGripReach && std::abs(d.y()) <= kGripReach) return grip.edges;
  }
  return box.adjusted(0, 0, 1, 1).contains(viewportPoint) ? kInside : 0;
}

// Coordinates are inclusive, and the delta runs from the press, so each move starts again from the
// box as it was at the press. A moving edge stops kMinimumBoxSize pixels short of the opposite
// edge. For example, dragging left 100 (with right 200) by +150 gives min(250, 193) = 193, which
// leaves a width of 8.
QRect WatermarkTextPreview::DraggedBox(QPoint delta) const {
  if (m_grabbed == kInside) return m_grabBox.translated(delta);
  int left = m_grabBox.left();
  int top = m_grabBox.top();
  int right = m_grabBox.right();
  int bottom = m_grabBox.bottom();
  if (m_grabbed & kLeft) left = std::min(left + delta.x(), right - kMinimumBoxSize + 1);
  if (m_grabbed & kRight) right = std::max(right + delta.x(), left + kMinimumBoxSize - 1);
  if (m_grabbed & kTop) top = std::min(top + delta.y(), bottom - kMinimumBoxSize + 1);
  if (m_grabbed & kBottom) bottom = std::max(bottom + delta.y(), top + kMinimumBoxSize - 1);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void WatermarkTextPreview::UpdateHoverCursor(int edges) {
  switch (edges) {
    // Top-left and bottom-right share the backslash diagonal and the other two corners share the
    // slash one; 0 and any other value unset the cursor.
    case kLeft | kTop:
    case kRight | kBottom:
      viewport()->setCursor(Qt::SizeFDiagCursor);
      break;
    case kRight | kTop:
    case kLeft | kBottom:
      viewport()->setCursor(Qt::SizeBDiagCursor);
      break;
    case kLeft:
    case kRight:
      viewport()->setCursor(Qt::SizeHorCursor);
      break;
    case kTop:
    case kBottom:
      viewport()->setCursor(Qt::SizeVerCursor);
      break;
    case kInside:
      viewport()->setCursor(Qt::SizeAllCursor);
      break;
    default:
      viewport()->unsetCursor();
  }
}

void WatermarkTextPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_grabbed = EdgesAt(event->position());
  if (!m_grabbed) return;
  // Stored in image pixels, so the deltas that DraggedBox receives are in image pixels too.
  m_grabPoint = MapToImage(event->position()).toPoint();
  m_grabBox = m_box;
}

void WatermarkTextPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!m_grabbed) {
    UpdateHoverCursor(EdgesAt(event->position()));
    return;
  }
  const QRect box = DraggedBox(MapToImage(event->position()).toPoint() - m_grabPoint);
  // Redraws only when the box actually changes. While dragging, the cursor keeps the grabbed shape
  // even after the pointer leaves the grip.
  if (box != m_box) {
    m_box = box;
    Render();
  }
  UpdateHoverCursor(m_grabbed);
}

void WatermarkTextPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_grabbed || event->button() != Qt::LeftButton) return;
  m_grabbed = 0;
  // Emitted once per drag, with the final box in preview pixels.
  emit TextBoxReleased(m_box);
}

void WatermarkTextPreview::PaintOverlay(QPainter& painter) {
  if (!m_hasBox) return;
  const QRectF box = ViewportBox();
  // Antialiasing is off so the one-pixel dashed frame stays sharp.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen frame(QColor(255, 255, 255, 170), 1, Qt::DashLine);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  painter.setPen(QColor(43, 48, 64));
  painter.setBrush(Qt::white);
  for (const Grip& grip : GripsOf(box))
    painter.drawRect(QRectF(grip.at.x() - kGripSize / 2, grip.at.y() - kGripSize / 2, kGripSize - 1, kGripSize - 1));
}

}  // namespace rasterra
