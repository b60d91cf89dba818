/*
 * Keeps a tab's groups in a left-aligned row. Each new group goes just before the trailing
 * stretch, in the order added, and takes the tab's current touch mode.
 */
#include "ui/ribbon/ribbon_tab.h"

#include <QHBoxLayout>

#include "ui/ribbon/ribbon_group.h"

namespace rasterra {

RibbonTab::RibbonTab(const QString& caption, const QString& keyTip, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_keyTip(keyTip.toUpper()) {
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(2, 0, 2, 0);
  m_layout->setSpacing(0);
  m_layout->addStretch(1);
}

RibbonGroup* RibbonTab::AddGroup(const QString& caption) {
  auto* group = new RibbonGroup(caption, this);
  group->SetTouchMode(m_touchMode);
  // count() - 1 is the stretch's index, so the stretch always stays last.
  m_layout->insertWidget(m_layout->count() - 1, group);
  m_groups.append(group);
  return group;
}

void RibbonTab::SetTouchMode(bool on) {
  m_touchMode = on;
  for (RibbonGroup* group : m_groups) group->SetTouchMode(on);
}

}  // namespace rasterra
