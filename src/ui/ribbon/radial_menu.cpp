/*
 * Draws actions as equal wedges of a ring around a round close button and lets the user pick one
 * by pointer or keyboard. Item i is centred kStartDegrees + i·360/n degrees round the ring,
 * clockwise from the top, a layout that ItemAt, ItemCentre and paintEvent share. m_current holds
 * the highlighted item or -1; Run closes the popup before triggering, and every hide emits Closed.
 */
#include "ui/ribbon/radial_menu.h"

#include <cmath>
#include <numbers>

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/ribbon/mnemonic.h"

namespace rasterra {
namespace {

constexpr int kMargin = 4;      // room for the ring's border and antialiasing
constexpr int kIcon = 32;       // item icon edge
constexpr int kTouchIcon = 48;
constexpr double kStartDegrees = -90.0;  // the first item sits at the top

}  // namespace

// The Popup flag makes Qt close the menu on a click outside; the translucent background lets the
// corners outside the ring show through; hover and mouse tracking deliver moves with no button
// pressed.
RadialMenu::RadialMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void RadialMenu::AddAction(QAction* action) {
  m_items.append(action);
  connect(action, &QAction::changed, this, qOverload<>(&QWidget::update));
  updateGeometry();
}

int RadialMenu::OuterRadius() const { return m_touchMode ? 180 : 150; }
int RadialMenu::InnerRadius() const { return m_touchMode ? 44 : 36; }

// kMargin is added on each side of the outer radius: a 308 px square normally, 368 px in touch
// mode, which is why SetTouchMode resizes.
QSize RadialMenu::sizeHint() const {
  const int edge = 2 * (OuterRadius() + kMargin);
  return {edge, edge};
}

void RadialMenu::SetTouchMode(bool on) {
  m_touchMode = on;
  resize(sizeHint());
  update();
}

// Each colour falls back to the palette while none is set, which an invalid QColor marks; hover
// uses the highlight at alpha 60 of 255.
QColor RadialMenu::RingColor() const { return m_ringColor.isValid() ? m_ringColor : palette().color(QPalette::Base); }
QColor RadialMenu::RingBorderColor() const {
  return m_ringBorderColor.isValid() ? m_ringBorderColor : palette().color(QPalette::Mid);
}
QColor RadialMenu::HoverColor() const {
  if (m_hoverColor.isValid()) return m_hoverColor;
  QColor c = palette().color(QPalette::Highlight);
  c.setAlpha(60);
  return c;
}
QColor RadialMenu::AccentColor() const {
  return m_accentColor.isValid() ? m_accentColor : palette().color(QPalette::Highlight);
}

void RadialMenu::Popup(const QPoint& globalCentre) {
  resize(sizeHint());
  QPoint topLeft = globalCentre - QPoint(width() / 2, height() / 2);
  if (QScreen* screen = QGuiApplication::screenAt(globalCentre)) {
    const QRect area = screen->availableGeometry();
    // The max keeps clamp's upper bound from falling below its lower one when the popup is wider
    // than the area, pinning it to the left edge; on a 1920 px screen from 0, a 308 px popup may
    // start from 0 to 1612.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
  }
  move(topLeft);
  m_current = -1;
  show();
  setFocus(Qt::PopupFocusReason);
}

int RadialMenu::ItemAt(const QPoint& pos) const {
  if (m_items.isEmpty()) return -1;
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  const double distance = std::hypot(d.x(), d.y());
  if (distance < InnerRadius() || distance > OuterRadius()) return -1;
  // Angle clockwise from the top, with the first item centred on it.
  const double span = 360.0 / m_items.size();
  // atan2 runs clockwise from three o'clock since screen y grows downward; subtracting
  // kStartDegrees moves zero to the top, and the half span maps item 0's wedge onto [0, span).
  // With 4 items, a point straight right gives 0 + 90 + 45 = 135, item 1.
  double degrees = std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi - kStartDegrees + span / 2;
  degrees = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  return std::min(static_cast<int>(degrees / span), static_cast<int>(m_items.size()) - 1);
}

QPoint RadialMenu::ItemCentre(int index) const {
  const double span = 360.0 / std::max<qsizetype>(1, m_items.size());
  const double radians = (kStartDegrees + index * span) * std::numbers::pi / 180.0;
  // Icon blocks sit 2 px outside the ring's mid radius: 95 px normally, 114 in touch mode.
  const double radius = (InnerRadius() + OuterRadius()) / 2.0 + 2;
  const QPointF centre = QRectF(rect()).center();
  return QPoint(static_cast<int>(std::lround(centre.x() + radius * std::cos(radians))),
                static_cast<int>(std::lround(centre.y() + radius * std::sin(radians))));
}

void RadialMenu::SetCurrentIndex(int index) {
  m_current = index >= 0 && index < m_items.size() ? index : -1;
  update();
}

void RadialMenu::Step(int direction) {
  const int n = static_cast<int>(m_items.size());
  if (n == 0) return;
  // With nothing current a forward step lands on 0 and a backward one on n - 1; the double modulo
  // keeps negative indices in range. If no item is enabled and visible, the current item stays as
  // it was.
  int index = m_current < 0 ? (direction > 0 ? -1 : 0) : m_current;
  // Walk round the ring to the next enabled item.
  for (int tries = 0; tries < n; ++tries) {
    index = ((index + direction) % n + n) % n;
    if (m_items[index]->isEnabled() && m_items[index]->isVisible()) {
      SetCurrentIndex(index);
      return;
    }
  }
}

void RadialMenu::Run(int index) {
  // Out-of-range or disabled indices, -1 included, do nothing and leave the menu open.
  if (index < 0 || index >= m_items.size() || !m_items[index]->isEnabled()) return;
  QAction* action = m_items[index];
  // Close first, so a dialog the command opens is not behind the popup.
  close();
  action->trigger();
}

void RadialMenu::mouseMoveEvent(QMouseEvent* event) {
  const int index = ItemAt(event->position().toPoint());
  if (index != m_current) SetCurrentIndex(index);
  QWidget::mouseMoveEvent(event);
}

void RadialMenu::leaveEvent(QEvent* event) {
  SetCurrentIndex(-1);
  QWidget::leaveEvent(event);
}

void RadialMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF d = event->position() - QRectF(rect()).center();
  // The whole inner circle acts as the close button, 6 px wider in radius than the accent disc
  // drawn for it.
  if (std::hypot(d.x(), d.y()) < InnerRadius()) {
    close();  // the middle button
    return;
  }
  Run(ItemAt(event->position().toPoint()));
}

void RadialMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Tab:
      Step(+1);
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Backtab:
      Step(-1);
      return;
    case Qt::Key_Home:
      m_current = -1;
      Step(+1);
      return;
    case Qt::Key_End:
      m_current = 0;
      Step(-1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Run(m_current);
      return;
    default:
      break;
  }
  // A letter runs the item whose caption underlines it.
  const QString letter = event->text().toUpper();
  // MnemonicLetter answers in upper case, so the typed text is upper cased to match; the first
  // enabled item with that letter runs.
  if (letter.size() == 1 && letter[0].isLetterOrNumber()) {
    for (int i = 0; i < m_items.size(); ++i) {
      if (MnemonicLetter(m_items[i]->text()) == letter && m_items[i]->isEnabled()) {
        Run(i);
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
}

void RadialMenu::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Fires on every hide: after Run, Escape, the middle button or a click outside the popup.
  emit Closed();
}

void RadialMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double outer = OuterRadius();
  const double inner = InnerRadius();
  const int n = static_cast<int>(m_items.size());

  // The ring, filled to the middle so that nothing of the window behind
  // shows round the close button.
  painter.setPen(QPen(RingBorderColor(), 1));
  painter.setBrush(RingColor());
  painter.drawEllipse(centre, outer, outer);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, inner, inner);

  const double span = n > 0 ? 360.0 / n : 360.0;
  // The highlighted segment.
  if (m_current >= 0 && m_current < n) {
    // Qt's angles run counter-clockwise from three o'clock.
    const double startDegrees = -(kStartDegrees + (m_current - 0.5) * span);
    QPainterPath segment;
    segment.arcMoveTo(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer), startDegrees);
    segment.arcTo(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer), startDegrees, -span);
    // arcTo joins the outer arc's end to the inner arc with a straight line, and the inner arc
    // runs back the other way to close the wedge.
    segment.arcTo(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), startDegrees - span, span);
    segment.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(HoverColor());
    painter.drawPath(segment);
  }
  // Lines between the segments.
  painter.setPen(QPen(RingBorderColor(), 1));
  for (int i = 0; i < n && n > 1; ++i) {
    const double radians = (kStartDegrees + (i - 0.5) * span) * std::numbers::pi / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    painter.drawLine(centre + direction * inner, centre + direction * outer);
  }

  // Icons and captions.
  const int icon = m_touchMode ? kTouchIcon : kIcon;
  QFont captionFont = font();
  painter.setFont(captionFont);
  const QFontMetrics fm(captionFont);
  // Captions share the midline circumference among the items, counted as at least 3, less 6 px:
  // with 6 items normally 2π·93/6 is about 97, so 91 px.
  const int textWidth = static_cast<int>(2 * std::numbers::pi * (inner + outer) / 2 / std::max(n, 3)) - 6;
  for (int i = 0; i < n; ++i) {
    QAction* action = m_items[i];
    const bool enabled = action->isEnabled();
    const QPoint c = ItemCentre(i);
    // Icon above its caption (up to three lines), the block centred on the item.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const int textHeight =
        std::min(3 * fm.height(), fm.boundingRect(QRect(0, 0, textWidth, 10 * fm.height()), flags, action->text()).height());
    const int top = c.y() - (icon + 2 + textHeight) / 2;
    // Asked for at the widget's device pixel ratio so icons stay sharp, and in Disabled mode for
    // disabled actions.
    const QPixmap pixmap =
        action->icon().pixmap(QSize(icon, icon), devicePixelRatioF(), enabled ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(QRect(c.x() - icon / 2, top, icon, icon), pixmap);
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(c.x() - textWidth / 2, top + icon + 2, textWidth, textHeight), flags, action->text());
  }

  // The middle button closes the menu.
  painter.setPen(Qt::NoPen);
  painter.setBrush(AccentColor());
  painter.drawEllipse(centre, inner - 6, inner - 6);
  QPen cross(Qt::white, 2);
  cross.setCapStyle(Qt::RoundCap);
  painter.setPen(cross);
  // The arms reach 0.35 of the disc radius: a 30 px disc gives 10.5 px arms.
  const double arm = (inner - 6) * 0.35;
  painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
  painter.drawLine(centre + QPointF(arm, -arm), centre + QPointF(-arm, arm));
}

}  // namespace rasterra
