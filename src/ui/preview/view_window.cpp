/*
 * The reusable "View" window reads an image file at full size on a worker thread and shows it in
 * one zoomable view under a toolbar. Load clears the view and gives a new future to m_loader. When
 * the read finishes, the result goes to SetImage, which fits the image to the view. The toolbar's
 * actions call the view's zoom slots directly.
 */
#include "ui/preview/view_window.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "effects/image_view.h"
#include "ui/image_view/image_view_widget.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {

// Full size, reader chosen by extension.
QImage ReadFullImage(const QString& path) {
  TImgView view;
  // A file that cannot be read gives a null image, which the view then shows as empty.
  if (!view.LoadImageFile(path.toStdString())) return {};
  return ToQImage(view.Bitmap());
}

}  // namespace

TfrmView::TfrmView(QWidget* parent) : QDialog(parent) {
  setWindowTitle("View");
  setSizeGripEnabled(true);
  resize(755, 528);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_view = new ImageViewWidget(this);
  m_view->SetBackgroundColor(palette().color(QPalette::Window));
  // Fitting is told not to upscale the image.
  m_view->SetFitUpscale(false);
  m_view->setFrameShape(QFrame::NoFrame);

  auto* tools = new QToolBar(this);
  tools->setIconSize({16, 16});
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  struct Tool {
    const char* icon;
    const char* caption;
    QKeySequence shortcut;
    void (ImageViewWidget::*slot)();
  };
  const Tool kTools[] = {
      {"zoom-fit", "&Fit", QKeySequence(Qt::Key_F), &ImageViewWidget::ZoomToFit},
      {"zoom-actual", "&1:1", QKeySequence(Qt::Key_1), &ImageViewWidget::ZoomActualSize},
      {"zoom-in", "Zoom &In", QKeySequence::ZoomIn, &ImageViewWidget::ZoomIn},
      {"zoom-out", "Zoom &Out", QKeySequence::ZoomOut, &ImageViewWidget::ZoomOut},
  };
  for (const Tool& tool : kTools) {
    QAction* action = tools->addAction(CommandIcon(tool.icon), tool.caption);
    action->setShortcut(tool.shortcut);
    // The tooltip shows the caption without its mnemonic plus the shortcut, for example "Fit (F)".
    action->setToolTip(QString(tool.caption).remove('&') + " (" + tool.shortcut.toString(QKeySequence::NativeText) + ")");
    connect(action, &QAction::triggered, m_view, tool.slot);
  }
  layout->addWidget(tools);
  layout->addWidget(m_view, 1);

  connect(&m_loader, &QFutureWatcher<QImage>::finished, this, [this] {
    // Setting a new future replaces the old one in the watcher, so a read that has been superseded
    // does not reach the view.
    if (m_loader.future().isValid()) SetImage(m_loader.result());
  });
}

void TfrmView::Load(const QString& path) {
  m_loadingPath = path;
  // The previous picture is cleared so it does not stay on screen while the new file is read.
  m_view->Clear();
  m_loader.setFuture(QtConcurrent::run(ReadFullImage, path));
}

void TfrmView::SetImage(const QImage& image) {
  m_view->SetImage(image);
  m_view->ZoomToFit();
}

void TfrmView::changeEvent(QEvent* event) {
  // The picture sits on the window's own colour, whichever scheme is chosen.
  if (event->type() == QEvent::PaletteChange) m_view->SetBackgroundColor(palette().color(QPalette::Window));
  QDialog::changeEvent(event);
}

}  // namespace rasterra
