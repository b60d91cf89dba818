/*
 * Builds a context menu whose first entry is a QWidgetAction holding a horizontal strip of
 * icon-only RibbonButtons, with a separator before the ordinary items; the strip's layout ends in
 * a stretch so the buttons pack to the left.
 */
#include "ui/ribbon/mini_toolbar_menu.h"

#include <QHBoxLayout>
#include <QWidgetAction>

#include "ui/ribbon/ribbon_button.h"

namespace rasterra {

MiniToolBarMenu::MiniToolBarMenu(QWidget* parent) : QMenu(parent) {
  m_toolBar = new QWidget(this);
  m_toolBar->setObjectName(QStringLiteral("MiniToolBar"));
  m_toolBar->setAttribute(Qt::WA_StyledBackground);
  m_layout = new QHBoxLayout(m_toolBar);
  m_layout->setContentsMargins(4, 2, 4, 2);
  m_layout->setSpacing(0);
  m_layout->addStretch(1);
  auto* strip = new QWidgetAction(this);
  strip->setDefaultWidget(m_toolBar);
  addAction(strip);
  addSeparator();
}

void MiniToolBarMenu::AddToolBarAction(QAction* action) {
  auto* button = new RibbonButton(action, RibbonButton::Kind::IconOnly, m_toolBar, false);
  // Inserting at the count of existing buttons keeps them in the order added and ahead of the
  // trailing stretch.
  m_layout->insertWidget(static_cast<int>(m_buttons.size()), button);
  m_buttons.append(button);
  // The menu closes before the command runs, as for its items.
  connect(button, &QToolButton::clicked, this, [this, action] {
    close();
    action->trigger();
  });
}

void MiniToolBarMenu::SetTouchMode(bool on) {
  for (RibbonButton* button : m_buttons) button->SetTouchMode(on);
}

}  // namespace rasterra
