#include "ui/main_window/input_list_view.h"

#include <QPainter>

namespace rasterra {

QString InputListView::EmptyHint() {
  return "The list is empty.\n\nAdd images with Add File(s) or Add Folder,\ndrop files and folders here,\nor paste "
         "them with Ctrl+V.";
}

void InputListView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (model() && model()->rowCount() > 0) return;
  QPainter painter(viewport());
  QColor ink = palette().color(QPalette::Text);
  ink.setAlphaF(0.6f);
  painter.setPen(ink);
  painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, EmptyHint());
}

}  // namespace rasterra
