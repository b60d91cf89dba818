/*
 * Runs the ribbon's key tip mode as an application-wide event filter with four levels: None, Held
 * while Alt is down, Tabs and Buttons. Alt presses and releases move between the levels. In Tabs
 * or Buttons, HandleKey adds each tip key to m_typed and then runs the matching target, beeps, or
 * narrows the badges. Show rebuilds m_targets from TabTargets or ButtonTargets and redraws the
 * badges, while Leave resets level, targets, typed text and badges together. Button tips come from
 * ResolveTips, which picks tips that clash with none already chosen.
 */
#include "ui/ribbon/key_tips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QWindow>
#include <QTabBar>

#include "ui/ribbon/ribbon_bar.h"
#include "ui/ribbon/ribbon_button.h"

namespace rasterra {
namespace {

/// The small dark label that names a key tip.
class KeyTipBadge : public QWidget {
 public:
  // Sized to fit the tip with 4 px padding on each side but never narrower than it is tall, so a
  // one-letter tip gets a square badge; mouse clicks pass through to what lies beneath.
  KeyTipBadge(const QString& tip, bool enabled, QWidget* parent)
      : QWidget(parent), m_tip(tip), m_enabled(enabled) {
    setObjectName(QStringLiteral("KeyTipBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9);
    setFont(f);
    const QFontMetrics fm(f);
    resize(std::max(fm.horizontalAdvance(tip) + 8, fm.height() + 2), fm.height() + 2);
  }
  QString Tip() const { return m_tip; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A dark badge reads on every colour scheme.
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.setBrush(m_enabled ? QColor(0x3b, 0x3b, 0x3b) : QColor(0x8c, 0x8c, 0x8c));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_tip);
  }

 private:
  QString m_tip;
  bool m_enabled;
};

// Two tips clash when one is a prefix of the other, because typing the shorter would match before
// the longer could be finished: "F" clashes with "F" and "FA", not with "G1". Empty entries stand
// for tips not yet chosen and are skipped, since an empty string prefixes everything.
bool Conflicts(const QString& tip, const QStringList& assigned) {
  for (const QString& other : assigned) {
    if (!other.isEmpty() && (other.startsWith(tip) || tip.startsWith(other))) return true;
  }
  return false;
}

// Strips mnemonic markers so tip letters come from the visible text: "Add &Folder" becomes "Add
// Folder".
QString PlainCaption(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
  caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return caption;
}

// The key must type exactly one letter or digit with no modifier besides Shift or keypad, so
// Ctrl+A and Alt+A never count.
bool IsTipKey(const QKeyEvent* event) {
  const QString text = event->text();
  return text.size() == 1 && text[0].isLetterOrNumber() &&
         (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
}

}  // namespace

// Installed on the whole application, so the filter sees events for every object; InRibbonWindow
// narrows that down.
KeyTipController::KeyTipController(RibbonBar* ribbon) : QObject(ribbon), m_ribbon(ribbon) {
  qApp->installEventFilter(this);
}

KeyTipController::~KeyTipController() { ClearBadges(); }

// Three passes, each seeing the tips fixed before it: given tips are taken upper cased and
// unchecked; then mnemonic letters that clash with nothing so far, earlier buttons winning; then
// the first free letter or digit of the caption. Captions "Open" and "Options" with nothing given
// yield "O" and "P".
QStringList KeyTipController::ResolveTips(const QStringList& given, const QStringList& mnemonics,
                                          const QStringList& captions) {
  const qsizetype n = captions.size();
  QStringList tips(n);
  for (qsizetype i = 0; i < n; ++i) {
    if (i < given.size() && !given[i].isEmpty()) tips[i] = given[i].toUpper();
  }
  for (qsizetype i = 0; i < n; ++i) {
    const QString mnemonic = i < mnemonics.size() ? mnemonics[i].toUpper() : QString();
    if (tips[i].isEmpty() && !mnemonic.isEmpty() && !Conflicts(mnemonic, tips)) tips[i] = mnemonic;
  }
  for (qsizetype i = 0; i < n; ++i) {
    if (!tips[i].isEmpty()) continue;
    const QString caption = PlainCaption(captions[i]).toUpper();
    for (QChar c : caption) {
      if (c.isLetterOrNumber() && !Conflicts(QString(c), tips)) {
        tips[i] = QString(c);
        break;
      }
    }
    // Every letter taken: the first letter and a digit, as "Y1".
    const QChar first = caption.isEmpty() ? QLatin1Char('Y') : caption[0];
    // This succeeds only when no tip equals the first character itself: with "Z" taken, "Z1" to
    // "Z9" all clash and the tip stays empty. A tip set by the letter loop stops this loop at
    // once.
    for (int digit = 1; tips[i].isEmpty() && digit <= 9; ++digit) {
      const QString candidate = QString(first) + QString::number(digit);
      if (!Conflicts(candidate, tips)) tips[i] = candidate;
    }
  }
  return tips;
}

// Widgets count when their top-level window is the ribbon's and the ribbon is shown; a bare
// QWindow counts when it is that window's native handle; any other object does not.
bool KeyTipController::InRibbonWindow(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) {
    // Key events of a window without a focus widget go to its QWindow.
    auto* window = qobject_cast<QWindow*>(object);
    return window != nullptr && m_ribbon->window()->windowHandle() == window;
  }
  return widget->window() == m_ribbon->window() && m_ribbon->isVisible();
}

bool KeyTipController::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Alt with another key is a shortcut, not key tips; a shortcut that
      // matches swallows the key press, so this is the event to watch.
      if (m_level == Level::Held && key->key() != Qt::Key_Alt) {
        Leave();
        return false;
      }
      // Only tip keys and Escape are claimed, and only while tips are on screen in the ribbon's
      // window; Backspace and other keys keep their shortcuts.
      if ((m_level == Level::Tabs || m_level == Level::Buttons) && InRibbonWindow(watched) &&
          (IsTipKey(key) || key->key() == Qt::Key_Escape)) {
        event->accept();  // the key comes as a key press, never as a shortcut
        return true;
      }
      return false;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!InRibbonWindow(watched)) return false;
      if (key->key() == Qt::Key_Alt) {
        // An auto-repeated Alt, or Alt while Held, passes on in None and Held; in Tabs or Buttons
        // a repeat is swallowed so holding Alt does not end the mode.
        if (key->isAutoRepeat() || m_level == Level::Held) return m_level != Level::Held && m_level != Level::None;
        if (m_level == Level::None) {
          if ((key->modifiers() & ~Qt::AltModifier) != 0) return false;
          Show(Level::Held);
          return false;
        }
        Leave();  // Alt again ends the mode
        return true;
      }
      if (m_level == Level::Held) {
        // Alt with another key is a shortcut, not key tips.
        Leave();
        return false;
      }
      if (m_level == Level::None) return false;
      return HandleKey(key);
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Any other key pressed in Held would already have left the mode, so this is a lone Alt tap,
      // and the tab tips stay on screen.
      if (key->key() == Qt::Key_Alt && m_level == Level::Held && InRibbonWindow(watched)) {
        Show(Level::Tabs);
        return true;
      }
      // Releases of tip keys are swallowed to match their swallowed presses.
      return m_level == Level::Tabs || m_level == Level::Buttons ? InRibbonWindow(watched) && IsTipKey(key)
                                                                   : false;
    }
    // Clicks and wheel turns anywhere end the mode, and the event still reaches its target.
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::Wheel:
      if (m_level != Level::None) Leave();
      return false;
    case QEvent::WindowDeactivate:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Hide:
      if (m_level != Level::None && (watched == m_ribbon->window() || watched == m_ribbon)) Leave();
      return false;
    default:
      return false;
  }
}

// Returns true when the key is consumed. An exact match runs its target, a dead end beeps and
// drops the last key, and otherwise badges narrow to tips starting with m_typed: typing "Z" with
// "Z1", "Z2" and "P" leaves two.
bool KeyTipController::HandleKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Leave();
    return true;
  }
  if (event->key() == Qt::Key_Backspace) {
    // With nothing typed, Backspace steps from button tips back to tab tips; at tab level it does
    // nothing but is still consumed.
    if (!m_typed.isEmpty()) {
      m_typed.chop(1);
      ShowBadges();
    } else if (m_level == Level::Buttons) {
      Show(Level::Tabs);
    }
    return true;
  }
  if (!IsTipKey(event)) {
    Leave();
    return false;
  }
  m_typed += event->text().toUpper();
  for (const Target& target : std::as_const(m_targets)) {
    if (target.tip != m_typed) continue;
    if (!target.enabled) {
      m_typed.chop(1);
      QApplication::beep();
      return true;
    }
    const auto run = target.run;  // the run may replace the targets
    // Return right after the run, since Show or Leave inside it may have rebuilt or cleared the
    // list this loop walks.
    run();
    return true;
  }
  const bool anyPrefix = std::any_of(m_targets.cbegin(), m_targets.cend(),
                                     [&](const Target& t) { return t.tip.startsWith(m_typed); });
  if (!anyPrefix) {
    m_typed.chop(1);
    QApplication::beep();
  }
  ShowBadges();
  return true;
}

void KeyTipController::ShowTabTips() { Show(Level::Tabs); }
void KeyTipController::ShowButtonTips() { Show(Level::Buttons); }

void KeyTipController::Leave() {
  m_level = Level::None;
  m_targets.clear();
  m_typed.clear();
  ClearBadges();
}

void KeyTipController::Show(Level level) {
  m_level = level;
  m_typed.clear();
  m_targets = level == Level::Buttons ? ButtonTargets() : TabTargets();
  ShowBadges();
}

QList<KeyTipController::Target> KeyTipController::TabTargets() {
  QList<Target> targets;
  QStringList tabTips;
  // Without a tab bar named "RibbonTabs" no tab gets a target, though every tab's tip still blocks
  // "F" below.
  auto* tabBar = m_ribbon->findChild<QTabBar*>(QStringLiteral("RibbonTabs"));
  for (int i = 0; i < m_ribbon->TabCount(); ++i) {
    const QString tip = m_ribbon->Tab(i)->KeyTip();
    tabTips.append(tip);
    if (tip.isEmpty() || tabBar == nullptr) continue;
    targets.append(Target{tip, tabBar, tabBar->tabRect(i), true, [this, i] {
                            m_ribbon->SetCurrentTab(i);
                            Show(Level::Buttons);
                          }});
  }
  QToolButton* appButton = m_ribbon->ApplicationButton();
  const QString appTip = QStringLiteral("F");
  if (m_ribbon->IsApplicationButtonVisible() && !Conflicts(appTip, tabTips)) {
    targets.append(Target{appTip, appButton, appButton->rect(), true, [this, appButton] {
                            Leave();
                            appButton->click();
                          }});
  }
  if (m_ribbon->IsQuickAccessVisible()) {
    int number = 1;
    for (RibbonButton* button : m_ribbon->QuickAccess()->Buttons()) {
      // Numbered 1 to 9 in order, hidden buttons skipped without using a number; buttons past the
      // ninth get no tip.
      if (!button->isVisibleTo(m_ribbon) || number > 9) continue;
      targets.append(Target{QString::number(number++), button, button->rect(), true, [this, button] {
                              Leave();
                              button->click();
                            }});
      targets.last().enabled = button->isEnabled();
    }
  }
  return targets;
}

QList<KeyTipController::Target> KeyTipController::ButtonTargets() {
  QList<Target> targets;
  RibbonTab* tab = m_ribbon->Tab(m_ribbon->CurrentTab());
  if (tab == nullptr) return targets;
  QList<RibbonButton*> buttons;
  QStringList given, mnemonics, captions;
  for (RibbonGroup* group : tab->Groups()) {
    for (RibbonButton* button : group->Buttons()) {
      if (!button->isVisibleTo(tab)) continue;
      buttons.append(button);
      given.append(button->KeyTip());
      mnemonics.append(button->MnemonicLetter());
      captions.append(button->Caption());
    }
  }
  const QStringList tips = ResolveTips(given, mnemonics, captions);
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    RibbonButton* button = buttons[i];
    // Only large buttons get their badge under the bottom centre; others get it near the icon at
    // their left edge.
    Target target{tips[i], button, button->rect(), button->ButtonKind() == RibbonButton::Kind::Large,
                  [this, button] {
                    Leave();
                    button->click();
                  }};
    target.enabled = button->isEnabled();
    targets.append(target);
  }
  return targets;
}

QStringList KeyTipController::VisibleTips() const {
  QStringList tips;
  for (const QPointer<QWidget>& badge : m_badges) {
    if (badge != nullptr) tips.append(static_cast<KeyTipBadge*>(badge.data())->Tip());
  }
  return tips;
}

void KeyTipController::ShowBadges() {
  ClearBadges();
  QWidget* window = m_ribbon->window();
  for (const Target& target : std::as_const(m_targets)) {
    if (target.anchor == nullptr || !target.tip.startsWith(m_typed)) continue;
    auto* badge = new KeyTipBadge(target.tip, target.enabled, window);
    const QRect r(target.anchor->mapTo(window, target.rect.topLeft()), target.rect.size());
    // A below badge is centred 3 px under the anchor's bottom edge, overlapping it; otherwise 12
    // px in from the left and 5 px under the vertical centre.
    QPoint centre = target.below ? QPoint(r.center().x(), r.bottom() + 3)
                                 : QPoint(r.left() + 12, r.center().y() + 5);
    badge->move(centre - QPoint(badge->width() / 2, badge->height() / 2));
    badge->show();
    badge->raise();
    m_badges.append(badge);
  }
}

void KeyTipController::ClearBadges() {
  // Badges already destroyed with their window read as null through QPointer, and deleting null
  // does nothing.
  for (const QPointer<QWidget>& badge : std::as_const(m_badges)) delete badge.data();
  m_badges.clear();
}

}  // namespace rasterra
