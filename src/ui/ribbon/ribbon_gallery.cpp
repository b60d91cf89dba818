/*
 * Builds a gallery that shows every item twice: a large button in a horizontal row and a small
 * button in a grid of three rows, both driven by one shared QAction, so checked state and
 * triggering stay in step between the two forms. Only one of the row, the grid or the empty-text
 * label is meant to show at a time, and AddItem, Clear, SetEmptyText and SetCompact each decide
 * which. While the gallery keeps a choice, the actions join an exclusive group, and a trigger
 * records the current name before ItemTriggered is emitted. SetKeepsChoice has to come before
 * AddItem, because an action's checkability and group membership are fixed when it is made.
 */
#include "ui/ribbon/ribbon_gallery.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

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
  // Matches the stacked small buttons of a ribbon group, so the compact columns line up with the
  // buttons beside them.
  m_grid->setVerticalSpacing(SmallButtonSpacing(false));
  m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_columns->hide();
  m_empty = new QLabel(this);
  m_empty->setObjectName(QStringLiteral("RibbonGalleryEmpty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_empty->hide();
  forms->addWidget(m_empty);
  forms->addWidget(m_row);
  forms->addWidget(m_columns);
  // In an exclusive group, checking one action unchecks the others. Only actions added while
  // m_keepsChoice was true join the group.
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RibbonGallery::AddItem(const QString& name, const QString& caption, const QIcon& icon) {
  auto* action = new QAction(icon, caption, this);
  // A command gallery leaves its actions uncheckable, so a click leaves no item marked.
  action->setCheckable(m_keepsChoice);
  action->setToolTip(caption);
  if (m_keepsChoice) m_group->addAction(action);
  auto* button = new RibbonButton(action, RibbonButton::Kind::GalleryItem, m_row);
  button->setIconSize(QSize(m_iconSize, m_iconSize));
  button->SetTouchMode(m_touchMode);
  m_layout->addWidget(button);
  auto* smallButton = new RibbonButton(action, RibbonButton::Kind::Small, m_columns);
  smallButton->SetTouchMode(m_touchMode);
  // The index is taken before the append, so the grid fills columns of three from top to bottom:
  // index 3 goes to row 0, column 1, and index 6 to row 0, column 2.
  const int index = static_cast<int>(m_items.size());
  m_grid->addWidget(smallButton, index % 3, index / 3);
  m_items.append(Item{name, button, smallButton});
  ConnectContextMenu(button, name);
  ConnectContextMenu(smallButton, name);
  // Both buttons share this action, so a click on either form runs this handler once. The name is
  // captured by value and outlives the caller's string.
  connect(action, &QAction::triggered, this, [this, name] {
    if (m_keepsChoice) SetCurrentName(name);
    emit ItemTriggered(name);
  });
  // SetCurrentName can only check items that already exist, so an item added later under the
  // current name is checked here.
  if (m_keepsChoice && name == m_currentName) action->setChecked(true);
  m_empty->hide();
  // A new item ends the empty state, so the form that matches m_compact shows again.
  m_row->setVisible(!m_compact);
  m_columns->setVisible(m_compact);
  updateGeometry();
  emit ItemsChanged();
}

void RibbonGallery::ConnectContextMenu(RibbonButton* button, const QString& name) {
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(button, &QWidget::customContextMenuRequested, this, [this, button, name](const QPoint& position) {
    emit ItemContextMenuRequested(name, button->mapToGlobal(position));
  });
}

void RibbonGallery::Clear() {
  // An item's own click or context menu may be what clears the gallery, so
  // its widgets go once that has returned.
  for (const Item& item : m_items) {
    // Each action is taken out of the exclusive group before it goes, so the group is left holding
    // no action that is about to be deleted.
    QAction* action = item.button->defaultAction();
    m_group->removeAction(action);
    m_layout->removeWidget(item.button);
    m_grid->removeWidget(item.smallButton);
    for (QObject* gone : std::initializer_list<QObject*>{item.button, item.smallButton, action}) {
      if (auto* widget = qobject_cast<QWidget*>(gone)) widget->hide();
      gone->deleteLater();
    }
  }
  m_items.clear();
  // With no empty text, the row or grid stays in place, now empty, and the label stays hidden.
  m_empty->setVisible(!m_empty->text().isEmpty());
  if (!m_empty->text().isEmpty()) {
    m_row->hide();
    m_columns->hide();
  }
  updateGeometry();
  emit ItemsChanged();
}

void RibbonGallery::SetEmptyText(const QString& text) {
  m_empty->setText(text);
  // Two lines take less of the ribbon's width than one: the narrowest break.
  const QFontMetrics metrics = m_empty->fontMetrics();
  int width = metrics.horizontalAdvance(text);
  // Each space is tried as the line break, and the narrowest of the longer halves wins. Counting
  // one unit per character, "a bc def" is 8 wide on one line; a break at index 1 gives max(1, 6) =
  // 6, and a break at index 4 gives max(4, 3) = 4, so the width is 4. A text without spaces keeps
  // its full width.
  for (qsizetype at = text.indexOf(' '); at >= 0; at = text.indexOf(' ', at + 1)) {
    const int lines = std::max(metrics.horizontalAdvance(text.left(at)), metrics.horizontalAdvance(text.mid(at + 1)));
    width = std::min(width, lines);
  }
  m_empty->setFixedWidth(width + 8);
  // When there are items, the label stays hidden, but its text is kept and used after the next
  // Clear.
  if (m_items.isEmpty()) {
    m_empty->setVisible(!text.isEmpty());
    m_row->setVisible(text.isEmpty() && !m_compact);
  }
}

void RibbonGallery::SetCurrentName(const QString& name) {
  for (const Item& item : m_items) {
    // Matching items are checked even when the name is unchanged, so a repeated call brings the
    // buttons back in line. An unknown name checks nothing and leaves the old check where it is.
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
  // Only the row's large buttons take the new size. The small buttons keep their own.
  for (const Item& item : m_items) item.button->setIconSize(QSize(pixels, pixels));
}

void RibbonGallery::SetTouchMode(bool on) {
  m_touchMode = on;
  m_grid->setVerticalSpacing(SmallButtonSpacing(on));
  // Updates the grid spacing and both buttons of every item, so the two forms stay consistent.
  for (const Item& item : m_items) {
    item.button->SetTouchMode(on);
    item.smallButton->SetTouchMode(on);
  }
}

void RibbonGallery::SetAlwaysCompact(bool on) {
  m_alwaysCompact = on;
  // Turning this off calls SetCompact(false), which brings the full row back unless something else
  // asks for compact again.
  SetCompact(on);
}

void RibbonGallery::SetCompact(bool on) {
  // An always-compact gallery ignores every request to widen.
  on = on || m_alwaysCompact;
  if (m_compact == on) return;
  m_compact = on;
  // Both forms take the same height, so the ribbon keeps its own.
  m_columns->setMinimumHeight(m_layout->sizeHint().height());
  // While the gallery is empty and shows its text, only the state is recorded, and the label stays
  // in place.
  if (m_items.isEmpty() && !m_empty->text().isEmpty()) return;
  m_row->setVisible(!on);
  m_columns->setVisible(on);
  updateGeometry();
}

QSize RibbonGallery::FullSizeHint() const {
  const QMargins margins = contentsMargins();
  // Gives the row's size even while the grid shows, so the ribbon can judge whether the full form
  // would fit. An empty gallery with text measures its label instead.
  if (m_items.isEmpty() && !m_empty->text().isEmpty()) return m_empty->sizeHint().grownBy(margins);
  return m_layout->sizeHint().grownBy(margins);
}

}  // namespace rasterra
