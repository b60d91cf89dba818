/*
 * Draws a LogModel by hand, without item delegates. The vertical scroll bar counts rows, so row r
 * is drawn at (r minus the bar's value) times RowHeight. The horizontal range comes from the
 * longest line's character count times the font's average character width. The selection is one
 * range between m_anchor and m_current, both model rows, and every model reset clears it.
 */
#include "ui/run/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "ui/run/log_model.h"

namespace rasterra {

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

// Added rows widen the ranges and keep the view at the end if it was there; a reset, from Clear or
// from switching the error filter, measures the longest line again, clears the selection and jumps
// to the end.
void LogView::SetModel(LogModel* model) {
  m_model = model;
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { RowsAdded(first, last); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    m_anchor = m_current = -1;
    m_longestLine = 0;
    // The longest line is taken over every log line, not only the rows shown, so the width stays
    // the same when only errors are shown.
    for (const QString& line : m_model->Lines()) m_longestLine = std::max<int>(m_longestLine, line.size());
    UpdateScrollBars();
    ScrollToEnd();
    viewport()->update();
  });
  connect(model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
  UpdateScrollBars();
}

void LogView::RowsAdded(int first, int last) {
  QScrollBar* bar = verticalScrollBar();
  // Whether the view sat at the end must be read before the range grows; after that the value
  // would lie below the new maximum.
  const bool following = bar->value() == bar->maximum();
  for (int row = first; row <= last; ++row)
    m_longestLine = std::max<int>(m_longestLine, m_model->index(row).data().toString().size());
  UpdateScrollBars();
  if (following) ScrollToEnd();
  viewport()->update();
}

int LogView::RowHeight() const { return fontMetrics().height() + 2; }

int LogView::RowAt(int y) const {
  if (!m_model) return -1;
  // With the bar at 40 and rows 16 pixels high, y = 35 is row 42; a y below the last row gives -1.
  const int row = verticalScrollBar()->value() + y / RowHeight();
  return row >= 0 && row < m_model->rowCount() ? row : -1;
}

void LogView::UpdateScrollBars() {
  const int rows = m_model ? m_model->rowCount() : 0;
  // The range stops where the last row sits at the bottom: 100 rows with 20 in sight scroll from 0
  // to 80. At least one row counts as in sight, so even a tiny viewport scrolls.
  const int inSight = std::max(1, viewport()->height() / RowHeight());
  verticalScrollBar()->setRange(0, std::max(0, rows - inSight));
  verticalScrollBar()->setPageStep(inSight);
  verticalScrollBar()->setSingleStep(1);
  // The width is an estimate from the average character width; the 8 pixels add room beside the
  // 4-pixel left margin used in paintEvent.
  const int width = m_longestLine * fontMetrics().averageCharWidth() + 8;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

void LogView::ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QStringList LogView::SelectedLines() const {
  QStringList picked;
  if (!m_model || m_anchor < 0 || m_current < 0) return picked;
  const int last = std::min(std::max(m_anchor, m_current), m_model->rowCount() - 1);
  for (int row = std::min(m_anchor, m_current); row <= last; ++row) picked << m_model->index(row).data().toString();
  return picked;
}

void LogView::paintEvent(QPaintEvent*) {
  if (!m_model) return;
  QPainter painter(viewport());
  const int height = RowHeight();
  const int first = verticalScrollBar()->value();
  // One row more than fits is drawn, so a row cut off at the bottom edge is still painted.
  const int last = std::min(m_model->rowCount() - 1, first + viewport()->height() / height + 1);
  const int low = std::min(m_anchor, m_current);
  const int high = std::max(m_anchor, m_current);
  const int x = 4 - horizontalScrollBar()->value();
  for (int row = first; row <= last; ++row) {
    const QRect rect(0, (row - first) * height, viewport()->width(), height);
    const QModelIndex index = m_model->index(row);
    QColor ink = palette().color(QPalette::Text);
    // Picked rows take the highlight colours in place of the model's error colour.
    if (low >= 0 && row >= low && row <= high) {
      painter.fillRect(rect, palette().color(QPalette::Highlight));
      ink = palette().color(QPalette::HighlightedText);
    } else if (const QVariant colour = index.data(Qt::ForegroundRole); colour.isValid()) {
      ink = colour.value<QColor>();
    }
    painter.setPen(ink);
    painter.drawText(rect.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     index.data().toString());
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  QScrollBar* bar = verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  UpdateScrollBars();
  if (following) ScrollToEnd();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint().y());
  if (row < 0) return;
  // A plain click starts a new range; Shift keeps the anchor and moves only the end, unless
  // nothing was picked yet.
  if (!(event->modifiers() & Qt::ShiftModifier) || m_anchor < 0) m_anchor = row;
  m_current = row;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0) return;
  // The y is clamped to the viewport, so dragging above or below it picks the first or last row in
  // sight rather than losing the row.
  const int row = RowAt(std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1));
  if (row >= 0) m_current = row;
  viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(SelectedLines().join('\n'));
    return;
  }
  if (event->matches(QKeySequence::SelectAll) && m_model && m_model->rowCount() > 0) {
    m_anchor = 0;
    m_current = m_model->rowCount() - 1;
    viewport()->update();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool LogView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && m_model) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = RowAt(help->pos().y());
    const QString tip = row >= 0 ? m_model->index(row).data(Qt::ToolTipRole).toString() : QString();
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, viewport());
    // The tooltip event is consumed even on a row with no reason, after any tooltip still showing
    // is hidden.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace rasterra
