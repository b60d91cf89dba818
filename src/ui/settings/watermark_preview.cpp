/*
 * Holds the effects dialog's preview widgets. PreviewArea fixes an image view at 1:1 with no
 * scrolling or wheel. WatermarkImagePreview keeps a TImgView whose layer 0 is a plain background
 * and whose layer 1, when present, is the loaded watermark. It redraws by copying the background
 * into a canvas and drawing layer 1 over it. The mouse drags layer 1, and the final position is
 * reported on release.
 */
#include "ui/settings/watermark_preview.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "effects/layers.h"

namespace rasterra {

void FillPreviewBackground(TImgBitmap& bitmap, int width, int height) {
  bitmap.Allocate(width, height, pf24RGB);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // pf24RGB rows store blue first, so 64, 48, 43 is the RGB 43, 48, 64 that the view paints
      // around the image.
      row[3 * x] = 64;  // blue, green, red
      row[3 * x + 1] = 48;
      row[3 * x + 2] = 43;
    }
  }
}

PreviewArea::PreviewArea(QSize size, QWidget* parent) : ImageViewWidget(parent), m_size(size) {
  SetBackgroundColor(QColor(43, 48, 64));
  SetScrollBarsVisible(false);
  SetInteractive(false);
  setFixedSize(sizeHint());
  ZoomActualSize();
}

// Accepting the event and doing nothing keeps the wheel from zooming, scrolling or reaching the
// parent.
void PreviewArea::wheelEvent(QWheelEvent* event) { event->accept(); }

WatermarkImagePreview::WatermarkImagePreview(QWidget* parent) : PreviewArea({kWidth, kHeight}, parent) {
  FillPreviewBackground(m_view.Bitmap(), kWidth, kHeight);
  Render();
}

bool WatermarkImagePreview::LoadWatermark(const std::string& path) {
  TImgLayerList& layers = m_view.Layers;
  // Layer 0 is the background; any earlier watermark is removed so that the new one becomes layer
  // 1.
  if (layers.Count() > 1) layers.DeleteAllButFirst();
  if (!layers.AddLayer(0, 0, pf24RGB, 0, 0) || !m_view.LoadIntoCurrentLayer(path)) {
    // A failed add or load leaves only the background, so HasWatermark turns false.
    layers.DeleteAllButFirst();
    Render();
    return false;
  }
  layers.Current().ShowFrame = false;
  Render();
  return true;
}

int WatermarkImagePreview::WatermarkWidth() const {
  return HasWatermark() ? m_view.Layers[1].DrawWidth() : 0;
}

int WatermarkImagePreview::WatermarkHeight() const {
  return HasWatermark() ? m_view.Layers[1].DrawHeight() : 0;
}

TImgPoint WatermarkImagePreview::WatermarkPosition() const {
  return HasWatermark() ? TImgPoint{m_view.Layers[1].PosX, m_view.Layers[1].PosY} : TImgPoint{};
}

void WatermarkImagePreview::SetWatermarkPosition(TImgPoint position) {
  if (!HasWatermark()) return;
  m_view.Layers[1].PosX = position.x;
  m_view.Layers[1].PosY = position.y;
  Render();
}

void WatermarkImagePreview::SetTransparency(int transparency) {
  if (!HasWatermark()) return;
  m_view.Layers[1].Transparency = transparency;
  Render();
}

void WatermarkImagePreview::Render() {
  // Each render starts from a fresh copy of the background, so an earlier position leaves no
  // trace.
  m_canvas.Assign(m_view.Bitmap());
  if (HasWatermark()) {
    const TImgLayer& layer = m_view.Layers[1];
    DrawLayer(m_canvas, layer, layer.PosX, layer.PosY);
  }
  SetBitmap(m_canvas);
}

void WatermarkImagePreview::mousePressEvent(QMouseEvent* event) {
  if (!HasWatermark() || event->button() != Qt::LeftButton) return;
  const QPoint at = MapToImage(event->position()).toPoint();
  const TImgPoint position = WatermarkPosition();
  const QRect layer(position.x, position.y, WatermarkWidth(), WatermarkHeight());
  if (!layer.contains(at)) return;
  m_dragging = true;
  // The offset keeps the grabbed point under the cursor. A press at (120, 60) on a layer at (100,
  // 50) gives (20, 10), and a move to (200, 90) then puts the layer at (180, 80).
  m_grab = at - QPoint(position.x, position.y);
}

void WatermarkImagePreview::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  const QPoint at = MapToImage(event->position()).toPoint() - m_grab;
  SetWatermarkPosition({at.x(), at.y()});
}

void WatermarkImagePreview::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  emit WatermarkReleased(WatermarkPosition());
}

}  // namespace rasterra
