/*
 * Draws a tool button in one of five kinds (large, small, icon-only, menu item and gallery item),
 * sized and laid out from the ribbon metrics for the current touch mode instead of QToolButton's
 * own layout. A button either takes its action as default action, so clicking triggers it, or only
 * mirrors the action's icon, tooltip, enabled and visible state and leaves triggering to its
 * owner. When there is an action, the caption is read from it, so its ampersands reach the
 * mnemonic-aware text drawing. sizeHint and paintEvent share IconExtent, CaptionLines and the
 * metrics' padding, so the drawn layout fits the size they reserve.
 */
#include "ui/ribbon/ribbon_button.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "ui/ribbon/mnemonic.h"
#include "ui/ribbon/ribbon_metrics.h"

namespace rasterra {
namespace {

constexpr int kTextGap = 4;  // between icon and caption

}  // namespace

RibbonButton::RibbonButton(QAction* action, Kind kind, QWidget* parent, bool triggersAction)
    : QToolButton(parent), m_kind(kind), m_action(action) {
  setAutoRaise(true);
  // Menu items take focus by click or Tab, so keyboard focus in the application menu can land on
  // them; the other kinds take focus only by Tab.
  setFocusPolicy(kind == Kind::MenuItem ? Qt::StrongFocus : Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  if (action != nullptr && triggersAction) {
    setDefaultAction(action);
  } else if (action != nullptr) {
    MirrorAction();
    // Only icon, tooltip, enabled and visible state are copied; Caption reads the text from the
    // action each time.
    connect(action, &QAction::changed, this, &RibbonButton::MirrorAction);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString RibbonButton::Caption() const { return m_action != nullptr ? m_action->text() : text(); }

void RibbonButton::MirrorAction() {
  setIcon(m_action->icon());
  setToolTip(m_action->toolTip());
  setEnabled(m_action->isEnabled());
  setVisible(m_action->isVisible());
  updateGeometry();
  update();
}

QString RibbonButton::MnemonicLetter() const { return rasterra::MnemonicLetter(Caption()); }

void RibbonButton::SetTouchMode(bool on) {
  if (m_touchMode == on) return;
  m_touchMode = on;
  updateGeometry();
  update();
}

void RibbonButton::SetCaptionShown(bool shown) {
  if (m_captionShown == shown) return;
  m_captionShown = shown;
  updateGeometry();
  update();
}

int RibbonButton::IconExtent() const {
  const RibbonMetrics& m = RibbonMetricsFor(m_touchMode);
  switch (m_kind) {
    case Kind::Large: return m.largeIcon;
    case Kind::MenuItem: return m.menuIcon;
    // Gallery items use the icon size set on the button rather than a metric.
    case Kind::GalleryItem: return iconSize().width();
    case Kind::Small:
    case Kind::IconOnly: return m.smallIcon;
  }
  // Reached only if m_kind holds a value outside the enumerators.
  return m.smallIcon;
}

QStringList RibbonButton::CaptionLines() const {
  const QString caption = Caption();
  const QFontMetrics fm = fontMetrics();
  auto width = [&](const QString& s) { return fm.size(Qt::TextShowMnemonic, s).width(); };
  QStringList best{caption};
  int bestWidth = width(caption);
  // Each space is tried as a break, and the split whose wider line is narrowest wins; a caption
  // with no split narrower than its one-line width stays whole. Example: a whole width of 95,
  // "Insert"/"New Picture" at 60 and "Insert New"/"Picture" at 55 gives the second split.
  for (qsizetype i = caption.indexOf(QLatin1Char(' ')); i >= 0;
       i = caption.indexOf(QLatin1Char(' '), i + 1)) {
    const QString first = caption.left(i);
    const QString second = caption.mid(i + 1);
    const int w = std::max(width(first), width(second));
    if (w < bestWidth) {
      bestWidth = w;
      best = QStringList{first, second};
    }
  }
  return best;
}

QSize RibbonButton::sizeHint() const {
  const RibbonMetrics& m = RibbonMetricsFor(m_touchMode);
  const QFontMetrics fm = fontMetrics();
  const int pad = m.buttonPadding;
  const int icon = IconExtent();
  const QString caption = Caption();
  switch (m_kind) {
    case Kind::Large: {
      int textWidth = 0;
      for (const QString& line : CaptionLines())
        textWidth = std::max(textWidth, fm.size(Qt::TextShowMnemonic, line).width());
      // The width is the largest of the minimum large width, the icon plus padding, and the widest
      // caption line plus padding and 2. The height comes from the metrics.
      return {std::max({m.minLargeWidth, icon + 2 * pad, textWidth + 2 * pad + 2}), m.contentHeight};
    }
    case Kind::Small: {
      const int textWidth =
          caption.isEmpty() || !m_captionShown ? 0 : kTextGap + fm.size(Qt::TextShowMnemonic, caption).width();
      return {pad + icon + textWidth + pad + 2, m.smallButtonHeight};
    }
    case Kind::IconOnly:
      return {icon + 2 * pad + 2, icon + 2 * pad + 2};
    case Kind::MenuItem: {
      const int textWidth = fm.size(Qt::TextShowMnemonic, caption).width();
      // The icon column is reserved only when the button actually has an icon.
      const int iconPart = icon > 0 && !this->icon().isNull() ? icon + 2 * kTextGap : 0;
      return {std::max(2 * pad + iconPart + textWidth + 4 * pad, 8 * pad),
              std::max(icon, fm.height()) + 2 * pad + 4};
    }
    case Kind::GalleryItem: {
      const int textWidth = fm.size(Qt::TextShowMnemonic, caption).width();
      return {std::max(icon, textWidth) + 2 * pad + 4, icon + fm.height() + 3 * pad};
    }
  }
  return QToolButton::sizeHint();
}

// The minimum equals the preferred size, so layouts never squeeze a button; narrowing happens only
// through captions and galleries.
QSize RibbonButton::minimumSizeHint() const { return sizeHint(); }

bool RibbonButton::event(QEvent* event) {
  // The caption, icon and size follow the action; QToolButton would strip
  // "&" and "..." from the text, so the caption is always read from the action.
  const bool handled = QToolButton::event(event);
  if (event->type() == QEvent::ActionChanged || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    updateGeometry();
    update();
  }
  return handled;
}

void RibbonButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The panel comes from the style, so style sheets decide the hover,
  // pressed and checked looks.
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On) ||
      hasFocus()) {
    // A focused menu item is drawn with the hover look, so keyboard focus looks like the pointer
    // resting on it.
    if (hasFocus() && m_kind == Kind::MenuItem) option.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
  }

  const RibbonMetrics& m = RibbonMetricsFor(m_touchMode);
  const int pad = m.buttonPadding;
  const int extent = IconExtent();
  const QRect r = rect();
  const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : QIcon::Normal;
  const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
  // The pixmap uses the screen's device pixel ratio, Disabled mode when the button is disabled,
  // and On state when it is checked.
  const QPixmap pixmap = icon().isNull() ? QPixmap() : icon().pixmap(QSize(extent, extent), devicePixelRatioF(), mode, state);

  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  const int textFlags = Qt::TextShowMnemonic;
  switch (m_kind) {
    case Kind::Large: {
      const QRect iconRect(r.center().x() - extent / 2 + 1, r.top() + pad + 1, extent, extent);
      if (!pixmap.isNull()) painter.drawPixmap(iconRect, pixmap);
      const QFontMetrics fm = fontMetrics();
      int y = iconRect.bottom() + 1 + pad;
      for (const QString& line : CaptionLines()) {
        painter.drawText(QRect(r.left(), y, r.width(), fm.height()), textFlags | Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
      }
      break;
    }
    case Kind::Small:
    case Kind::MenuItem: {
      const int left = m_kind == Kind::MenuItem ? 2 * pad : pad;
      int x = r.left() + left;
      if (!pixmap.isNull()) {
        painter.drawPixmap(QRect(x, r.center().y() - extent / 2 + (r.height() % 2 == 0 ? 1 : 0), extent, extent), pixmap);
        x += extent + (m_kind == Kind::MenuItem ? 2 * kTextGap : kTextGap);
      }
      // With the caption hidden only the icon is drawn, matching the narrower width sizeHint
      // reports for the small kind.
      if (m_captionShown)
        painter.drawText(QRect(x, r.top(), r.right() - x, r.height()), textFlags | Qt::AlignLeft | Qt::AlignVCenter,
                         Caption());
      break;
    }
    case Kind::IconOnly:
      if (!pixmap.isNull())
        painter.drawPixmap(QRect(r.center().x() - extent / 2 + 1, r.center().y() - extent / 2 + 1, extent, extent), pixmap);
      break;
    case Kind::GalleryItem: {
      const QRect iconRect(r.center().x() - extent / 2 + 1, r.top() + pad + 1, extent, extent);
      if (!pixmap.isNull()) painter.drawPixmap(iconRect, pixmap);
      painter.drawText(QRect(r.left(), iconRect.bottom() + 1 + pad / 2, r.width(), fontMetrics().height()),
                       textFlags | Qt::AlignHCenter | Qt::AlignTop, Caption());
      break;
    }
  }
}

}  // namespace rasterra
