/*
 * Extends the image view with a wheel zoom whose step grows with the current percentage, and with
 * a record of whether a mouse button is held.
 */
#include "ui/preview/preview_image_view.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace rasterra {

namespace {

// One notch of a standard mouse wheel.
constexpr int kWheelNotch = 120;
constexpr double kSmallestPercent = 1.0;

}  // namespace

PreviewImageView::PreviewImageView(QWidget* parent) : ImageViewWidget(parent) {}

// Zooming in from 1.0 (100 %), each step adds 15 for 115 %, then round(17.25) = 17 for 132 %.
// Zooming out from 1.5 %, the step is 1; 0.5 is raised to min(1.5, 1) for 1 %. From 0.5 %, percent
// stays at 0.5.
double PreviewImageView::WheelZoom(double zoom, int notches) {
  double percent = zoom * 100.0;
  for (int i = 0; i < std::abs(notches); ++i) {
    // nearbyint rounds halves to even.
    const double step = std::max(std::nearbyint(15.0 * percent / 100.0), 1.0);
    // Zooming out never goes below 1 % nor up to it.
    percent = notches > 0 ? percent + step : std::max(percent - step, std::min(percent, kSmallestPercent));
  }
  return percent / 100.0;
}

void PreviewImageView::wheelEvent(QWheelEvent* event) {
  // Integer division turns deltas under a full notch, as from fine-grained wheels, into zero, and
  // those events are swallowed without zooming.
  const int notches = event->angleDelta().y() / kWheelNotch;
  if (!IsInteractive() || !HasImage() || notches == 0) {
    event->accept();
    return;
  }
  const double before = Zoom();
  SetZoomAround(WheelZoom(before, notches), event->position());
  // The signal fires only when the zoom actually differs afterwards.
  if (Zoom() != before) emit ZoomedByMouse();
  event->accept();
}

void PreviewImageView::mousePressEvent(QMouseEvent* event) {
  m_mouseHeld = true;
  ImageViewWidget::mousePressEvent(event);
}

void PreviewImageView::mouseReleaseEvent(QMouseEvent* event) {
  // The flag clears only once no button remains down.
  if (event->buttons() == Qt::NoButton) m_mouseHeld = false;
  ImageViewWidget::mouseReleaseEvent(event);
}

}  // namespace rasterra
