#include "ui/ribbon/ribbon_gallery.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>

#include "ui/ribbon/ribbon_button.h"

namespace rasterra {

RibbonGallery::RibbonGallery(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RibbonGallery"));
  setAttribute(Qt::WA_StyledBackground);
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(1);
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RibbonGallery::AddItem(const QString& name, const QString& caption, const QIcon& icon) {
  auto* action = new QAction(icon, caption, this);
  action->setCheckable(true);
  action->setToolTip(caption);
  m_group->addAction(action);
  auto* button = new RibbonButton(action, RibbonButton::Kind::GalleryItem, this);
  button->setIconSize(QSize(m_iconSize, m_iconSize));
  button->SetTouchMode(m_touchMode);
  m_layout->addWidget(button);
  m_items.append(Item{name, button});
  connect(action, &QAction::triggered, this, [this, name] { SetCurrentName(name); });
  if (name == m_currentName) action->setChecked(true);
}

void RibbonGallery::SetCurrentName(const QString& name) {
  for (const Item& item : m_items) {
    if (item.name == name) item.button->defaultAction()->setChecked(true);
  }
  if (name == m_currentName) return;
  m_currentName = name;
  emit CurrentNameChanged(name);
}

QStringList RibbonGallery::Names() const {
  QStringList names;
  for (const Item& item : m_items) names.append(item.name);
  return names;
}

void RibbonGallery::SetItemIconSize(int pixels) {
  m_iconSize = pixels;
  for (const Item& item : m_items) item.button->setIconSize(QSize(pixels, pixels));
}

void RibbonGallery::SetTouchMode(bool on) {
  m_touchMode = on;
  for (const Item& item : m_items) item.button->SetTouchMode(on);
}

}  // namespace rasterra
