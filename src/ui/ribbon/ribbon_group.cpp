/*
 * Lays out a ribbon group as a horizontal run of columns above a caption label. Large buttons,
 * separators and embedded widgets each take a column of their own and close any open column of
 * small buttons. Small buttons fill a column of three, which SmallColumn opens on first need and
 * EndColumn closes. Touch mode is passed to the spacing of the layouts, to every button the group
 * made, and to any child widget whose meta-object offers SetTouchMode(bool).
 */
#include "ui/ribbon/ribbon_group.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include "ui/ribbon/ribbon_button.h"
#include "ui/ribbon/ribbon_metrics.h"

namespace rasterra {

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
  auto* outer = new QVBoxLayout(this);
  // One pixel on the right for the line that closes the group.
  outer->setContentsMargins(4, 3, 5, 2);
  outer->setSpacing(1);
  m_columns = new QHBoxLayout;
  m_columns->setContentsMargins(0, 0, 0, 0);
  // Starts with the non-touch spacing; SetTouchMode changes it later.
  m_columns->setSpacing(RibbonMetricsFor(false).columnSpacing);
  // The stretch factor gives the columns all spare height, so the caption sits at the bottom.
  outer->addLayout(m_columns, 1);
  m_captionLabel = new QLabel(caption, this);
  m_captionLabel->setObjectName(QStringLiteral("RibbonGroupCaption"));
  m_captionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_captionLabel->setTextFormat(Qt::PlainText);
  outer->addWidget(m_captionLabel);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QToolButton* RibbonGroup::AddLargeButton(QAction* action, const QString& keyTip) {
  EndColumn();
  auto* button = new RibbonButton(action, RibbonButton::Kind::Large, this);
  button->SetKeyTip(keyTip);
  button->SetTouchMode(m_touchMode);
  m_columns->addWidget(button, 0, Qt::AlignTop);
  m_buttons.append(button);
  return button;
}

QToolButton* RibbonGroup::AddSmallButton(QAction* action, const QString& keyTip) {
  auto* button = new RibbonButton(action, RibbonButton::Kind::Small, this);
  button->SetKeyTip(keyTip);
  button->SetTouchMode(m_touchMode);
  QVBoxLayout* column = SmallColumn();
  // The stretch added when the column opened stays last, so the buttons fill indices 0, 1 and 2
  // and pack at the top.
  column->insertWidget(m_smallInColumn, button);
  // The third button closes the column, so a fourth small button opens a new one to the right.
  if (++m_smallInColumn == 3) EndColumn();
  m_buttons.append(button);
  return button;
}

void RibbonGroup::AddSeparator() {
  EndColumn();
  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("RibbonSeparator"));
  line->setFixedWidth(1);
  line->setFrameShape(QFrame::NoFrame);
  line->setAutoFillBackground(true);
  line->setBackgroundRole(QPalette::Mid);
  // Leaves 2 px on each side of the one-pixel line.
  m_columns->addSpacing(2);
  m_columns->addWidget(line);
  m_columns->addSpacing(2);
}

void RibbonGroup::AddWidget(QWidget* widget) {
  EndColumn();
  // Reparenting makes the widget a child of the group, so the children loop in SetTouchMode
  // reaches it.
  widget->setParent(this);
  m_columns->addWidget(widget, 0, Qt::AlignVCenter);
}

QVBoxLayout* RibbonGroup::SmallColumn() {
  if (m_smallColumn == nullptr) {
    m_smallColumn = new QVBoxLayout;
    m_smallColumn->setContentsMargins(0, 0, 0, 0);
    m_smallColumn->setSpacing(SmallButtonSpacing(m_touchMode));
    m_smallColumn->addStretch(1);
    m_columns->addLayout(m_smallColumn);
    m_smallInColumn = 0;
  }
  return m_smallColumn;
}

void RibbonGroup::EndColumn() {
  // Forgets the open column without removing it from the layout. The next small button then starts
  // a fresh column.
  m_smallColumn = nullptr;
  m_smallInColumn = 0;
}

void RibbonGroup::SetTouchMode(bool on) {
  // Returns early when nothing changes, so repeated calls do no relayout.
  if (m_touchMode == on) return;
  m_touchMode = on;
  m_columns->setSpacing(RibbonMetricsFor(on).columnSpacing);
  // Each small column was added with addLayout, which makes it a child of m_columns, so this loop
  // finds every column.
  for (QObject* child : m_columns->children()) {
    if (auto* column = qobject_cast<QVBoxLayout*>(child)) column->setSpacing(SmallButtonSpacing(on));
  }
  for (RibbonButton* button : m_buttons) button->SetTouchMode(on);
  for (QObject* child : children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      // Galleries and other embedded widgets that know touch mode.
      if (widget->metaObject()->indexOfMethod("SetTouchMode(bool)") >= 0)
        QMetaObject::invokeMethod(widget, "SetTouchMode", Q_ARG(bool, on));
    }
  }
  updateGeometry();
}

void RibbonGroup::paintEvent(QPaintEvent*) {
  // Style sheets give the group its background and closing line.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // Without a PE_Widget draw, a plain QWidget subclass ignores the background and border its style
  // sheet gives it.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

}  // namespace rasterra
