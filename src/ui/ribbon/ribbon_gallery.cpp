#include "ui/ribbon/ribbon_gallery.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>

#include "ui/ribbon/ribbon_button.h"
#include "ui/ribbon/ribbon_metrics.h"

namespace rasterra {

RibbonGallery::RibbonGallery(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RibbonGallery"));
  setAttribute(Qt::WA_StyledBackground);
  auto* forms = new QHBoxLayout(this);
  forms->setContentsMargins(0, 0, 0, 0);
  forms->setSpacing(0);
  m_row = new QWidget(this);
  m_layout = new QHBoxLayout(m_row);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(1);
  m_columns = new QWidget(this);
  m_grid = new QGridLayout(m_columns);
  m_grid->setContentsMargins(2, 0, 2, 0);
  m_grid->setHorizontalSpacing(2);
  m_grid->setVerticalSpacing(SmallButtonSpacing(false));
  m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_columns->hide();
  forms->addWidget(m_row);
  forms->addWidget(m_columns);
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RibbonGallery::AddItem(const QString& name, const QString& caption, const QIcon& icon) {
  auto* action = new QAction(icon, caption, this);
  action->setCheckable(true);
  action->setToolTip(caption);
  m_group->addAction(action);
  auto* button = new RibbonButton(action, RibbonButton::Kind::GalleryItem, m_row);
  button->setIconSize(QSize(m_iconSize, m_iconSize));
  button->SetTouchMode(m_touchMode);
  m_layout->addWidget(button);
  auto* smallButton = new RibbonButton(action, RibbonButton::Kind::Small, m_columns);
  smallButton->SetTouchMode(m_touchMode);
  const int index = static_cast<int>(m_items.size());
  m_grid->addWidget(smallButton, index % 3, index / 3);
  m_items.append(Item{name, button, smallButton});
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
  m_grid->setVerticalSpacing(SmallButtonSpacing(on));
  for (const Item& item : m_items) {
    item.button->SetTouchMode(on);
    item.smallButton->SetTouchMode(on);
  }
}

void RibbonGallery::SetCompact(bool on) {
  if (m_compact == on) return;
  m_compact = on;
  // Both forms take the same height, so the ribbon keeps its own.
  m_columns->setMinimumHeight(m_layout->sizeHint().height());
  m_row->setVisible(!on);
  m_columns->setVisible(on);
  updateGeometry();
}

QSize RibbonGallery::FullSizeHint() const {
  const QMargins margins = contentsMargins();
  return m_layout->sizeHint().grownBy(margins);
}

}  // namespace rasterra
