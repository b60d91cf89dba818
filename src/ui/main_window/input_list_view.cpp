#include "ui/main_window/input_list_view.h"

#include <QPainter>

#include "ui/main_window/input_list_model.h"
#include "ui/main_window/thumbnail_loader.h"

namespace rasterra {

QString InputListView::EmptyHint() {
  return "The list is empty.\n\nAdd images with Add File(s) or Add Folder,\ndrop files and folders here,\nor paste "
         "them with Ctrl+V.";
}

void InputListView::SetThumbnails(ThumbnailLoader* thumbnails) {
  m_thumbnails = thumbnails;
  // Thumbnails come one by one; each repaints the cards on screen.
  connect(thumbnails, &ThumbnailLoader::ThumbnailChanged, viewport(), qOverload<>(&QWidget::update));
}

void InputListView::paintEvent(QPaintEvent* event) {
  AskForVisibleThumbnails();
  QListView::paintEvent(event);
  if (model() && model()->rowCount() > 0) return;
  QPainter painter(viewport());
  QColor ink = palette().color(QPalette::Text);
  ink.setAlphaF(0.6f);
  painter.setPen(ink);
  painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, EmptyHint());
}

void InputListView::AskForVisibleThumbnails() {
  if (!m_thumbnails || !m_thumbnails->IsEnabled() || !model()) return;
  const int rows = model()->rowCount();
  if (rows == 0) return;
  // The rows on screen, whatever part of it this paint covers: a paint of
  // one row must not drop the others from the queue.
  const QRect area = viewport()->rect();
  const QModelIndex first = indexAt(area.topLeft());
  if (!first.isValid()) return;
  const QModelIndex last = indexAt(QPoint(area.left(), area.bottom()));
  const int end = last.isValid() ? last.row() : rows - 1;
  QStringList paths;
  for (int row = first.row(); row <= end; ++row)
    paths << model()->index(row, 0).data(InputListModel::FullPathRole).toString();
  m_thumbnails->Want(paths);
}

}  // namespace rasterra
