/*
 * Lays out icon-only RibbonButtons in a fixed-size row; the remembered touch mode is applied to
 * buttons added later, and changing it asks the layout to re-read the size hint.
 */
#include "ui/ribbon/quick_access_toolbar.h"

#include <QHBoxLayout>

#include "ui/ribbon/ribbon_button.h"

namespace rasterra {

QuickAccessToolBar::QuickAccessToolBar(QWidget* parent) : QWidget(parent) {
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(2, 0, 2, 0);
  m_layout->setSpacing(0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuickAccessToolBar::AddAction(QAction* action) {
  auto* button = new RibbonButton(action, RibbonButton::Kind::IconOnly, this);
  button->SetTouchMode(m_touchMode);
  m_layout->addWidget(button);
  m_buttons.append(button);
}

void QuickAccessToolBar::SetTouchMode(bool on) {
  m_touchMode = on;
  for (RibbonButton* button : m_buttons) button->SetTouchMode(on);
  updateGeometry();
}

}  // namespace rasterra
