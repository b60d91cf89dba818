/*
 * Draws a caption button's glyph by hand. The tool button panel is painted only while the button
 * is hovered or pressed. A square glyph, kGlyph pixels on each side, is then stroked at the
 * button's centre with a one-pixel cosmetic pen.
 */
#include "ui/ribbon/ribbon_window_button.h"

#include <QPainter>
#include <QStyleOptionToolButton>

namespace rasterra {
namespace {

constexpr int kGlyph = 10;  // edge of the glyph square in pixels

}  // namespace

RibbonWindowButton::RibbonWindowButton(Glyph glyph, QWidget* parent) : QToolButton(parent), m_glyph(glyph) {
  setObjectName(QStringLiteral("RibbonWindowButton"));
  // A dynamic property that a style sheet can match, so the close button can be styled apart from
  // the others.
  setProperty("closeButton", glyph == Glyph::Close);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RibbonWindowButton::SetGlyph(Glyph glyph) {
  m_glyph = glyph;
  update();
}

void RibbonWindowButton::SetTouchMode(bool on) {
  m_touchMode = on;
  updateGeometry();
}

// Fixed sizes in both modes; the Fixed size policy keeps the layout to them.
QSize RibbonWindowButton::sizeHint() const { return m_touchMode ? QSize(56, 40) : QSize(46, 30); }

void RibbonWindowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken))
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);

  // The close glyph turns white while hovered or pressed. Every other glyph keeps the palette's
  // button text colour.
  const bool closeHot = m_glyph == Glyph::Close && (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken));
  QPen pen(closeHot ? QColor(Qt::white) : palette().color(QPalette::ButtonText));
  pen.setWidthF(1.0);
  pen.setCosmetic(true);
  painter.setPen(pen);
  // Whole-pixel positions keep the one-pixel lines sharp at every scale.
  const QRectF box(width() / 2 - kGlyph / 2 + 0.5, height() / 2 - kGlyph / 2 + 0.5, kGlyph - 1, kGlyph - 1);
  switch (m_glyph) {
    case Glyph::Minimize:
      painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
      break;
    case Glyph::Maximize:
      painter.drawRect(box);
      break;
    case Glyph::Restore: {
      // The front window is the box less 2 px at the top and right. The polyline draws the parts
      // of the back window's outline that stay visible, 2 px up and to the right.
      const QRectF front = box.adjusted(0, 2, -2, 0);
      painter.drawRect(front);
      painter.drawPolyline(QPolygonF{QPointF(box.left() + 2, front.top()), QPointF(box.left() + 2, box.top()),
                                     QPointF(box.right(), box.top()), QPointF(box.right(), front.bottom() - 2),
                                     QPointF(front.right(), front.bottom() - 2)});
      break;
    }
    case Glyph::Close:
      // Antialiasing is turned on only for the two diagonals; the other glyphs are straight lines.
      painter.setRenderHint(QPainter::Antialiasing);
      painter.drawLine(box.topLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomLeft());
      break;
  }
}

}  // namespace rasterra
