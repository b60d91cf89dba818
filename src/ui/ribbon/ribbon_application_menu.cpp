/*
 * Builds a popup with a column of menu-item buttons above a footer row of small buttons, each
 * wrapping a QAction that the button itself is not allowed to trigger. A click closes the popup
 * first and then triggers the action. Popup sizes and places the window and gives the first item
 * focus. The key handler moves focus with the arrows, clicks the focused button on Enter or Space,
 * and matches a typed letter or digit against each button's mnemonic. Every hide, for any reason,
 * emits Closed.
 */
#include "ui/ribbon/ribbon_application_menu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/ribbon/ribbon_button.h"

namespace rasterra {

RibbonApplicationMenu::RibbonApplicationMenu(QWidget* parent) : QWidget(parent, Qt::Popup) {
  setObjectName(QStringLiteral("RibbonApplicationMenu"));
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);

  auto* itemsPanel = new QWidget(this);
  itemsPanel->setObjectName(QStringLiteral("RibbonApplicationMenuItems"));
  itemsPanel->setAttribute(Qt::WA_StyledBackground);
  m_itemsLayout = new QVBoxLayout(itemsPanel);
  m_itemsLayout->setContentsMargins(4, 4, 4, 4);
  m_itemsLayout->setSpacing(0);
  outer->addWidget(itemsPanel, 1);

  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("RibbonApplicationMenuFooter"));
  footer->setAttribute(Qt::WA_StyledBackground);
  m_footerLayout = new QHBoxLayout(footer);
  m_footerLayout->setContentsMargins(4, 4, 4, 4);
  m_footerLayout->setSpacing(4);
  // The stretch is added before any button, so footer buttons appended by AddFooterAction line up
  // at the right edge.
  m_footerLayout->addStretch(1);
  outer->addWidget(footer);
}

void RibbonApplicationMenu::AddAction(QAction* action) {
  // The final false stops the button from taking the action as its default action, so a click
  // reaches the action only through the lambda below, which closes the menu first.
  auto* button = new RibbonButton(action, RibbonButton::Kind::MenuItem, this, false);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_itemsLayout->addWidget(button);
  m_items.append(button);
  // The menu closes before the command runs, so a dialog it opens is not
  // stuck behind an open popup.
  connect(button, &QToolButton::clicked, this, [this, action] {
    close();
    action->trigger();
  });
}

void RibbonApplicationMenu::AddFooterAction(QAction* action) {
  auto* button = new RibbonButton(action, RibbonButton::Kind::Small, this, false);
  button->setFocusPolicy(Qt::StrongFocus);
  m_footerLayout->addWidget(button);
  m_footerButtons.append(button);
  connect(button, &QToolButton::clicked, this, [this, action] {
    close();
    action->trigger();
  });
}

void RibbonApplicationMenu::Popup(const QPoint& globalPos) {
  // Sizing happens before moving so the window matches every item added so far and the current
  // touch mode.
  adjustSize();
  move(globalPos);
  show();
  if (!m_items.isEmpty()) m_items.first()->setFocus(Qt::PopupFocusReason);
}

void RibbonApplicationMenu::SetTouchMode(bool on) {
  for (RibbonButton* button : m_items) button->SetTouchMode(on);
  for (RibbonButton* button : m_footerButtons) button->SetTouchMode(on);
  adjustSize();
}

void RibbonApplicationMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Down:
      focusNextChild();
      return;
    case Qt::Key_Up:
      focusPreviousChild();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (auto* button = qobject_cast<RibbonButton*>(focusWidget())) button->click();
      return;
    default:
      break;
  }
  // A letter runs the item whose caption underlines it.
  const QString letter = event->text().toUpper();
  // Key presses with empty text, such as modifiers alone, and punctuation skip the mnemonic search
  // and go to the base handler.
  if (!letter.isEmpty() && letter[0].isLetterOrNumber()) {
    // Items are searched before footer buttons, so when two buttons share a mnemonic the first
    // enabled item wins; disabled buttons never match.
    for (const QList<RibbonButton*>& list : {m_items, m_footerButtons}) {
      for (RibbonButton* button : list) {
        if (button->isEnabled() && button->MnemonicLetter() == letter) {
          button->click();
          return;
        }
      }
    }
  }
  QWidget::keyPressEvent(event);
}

void RibbonApplicationMenu::hideEvent(QHideEvent* event) {
  // Closed is emitted on Esc, on a click outside the popup, and when a button closes the menu
  // before running its command.
  QWidget::hideEvent(event);
  emit Closed();
}

}  // namespace rasterra
