/*
 * Lays out the grey panel: a fixed-size, non-interactive preview above six selectable plain-text
 * labels. Show makes the preview visible and fills everything from a TSelectionInfo, replacing the
 * size and colour lines by the read error when there is one. Clear empties the preview and labels
 * but leaves the preview's visibility as it is.
 */
#include "ui/main_window/info_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/image_view/image_view_widget.h"
#include "ui/main_window/selection_info.h"

namespace rasterra {

namespace {
const QColor kPanelGrey(115, 115, 115);
constexpr int kMargin = 12;
}  // namespace

InfoPanel::InfoPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("infoPanel");
  setAutoFillBackground(true);
  QPalette panel = palette();
  panel.setColor(QPalette::Window, kPanelGrey);
  panel.setColor(QPalette::WindowText, Qt::white);
  setPalette(panel);
  // The preview's 260 plus 12 on each side: a fixed width of 284.
  setFixedWidth(kPreviewWidth + 2 * kMargin);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(4);
  m_preview = new ImageViewWidget(this);
  m_preview->setFixedSize(kPreviewWidth, kPreviewHeight);
  m_preview->setFrameShape(QFrame::NoFrame);
  m_preview->SetBackgroundColor(kPanelGrey);
  m_preview->SetChessboardVisible(false);  // transparency shows the panel's grey
  m_preview->SetScrollBarsVisible(false);
  m_preview->SetInteractive(false);
  // Fitting without upscaling keeps a small image at 1:1 in the middle of the box.
  m_preview->SetFitUpscale(false);
  m_preview->ZoomToFit();
  m_preview->hide();  // until the first row is clicked
  connect(m_preview, &ImageViewWidget::DoubleClicked, this, &InfoPanel::PreviewDoubleClicked);
  layout->addWidget(m_preview);
  layout->addSpacing(8);
  for (QLabel*& label : m_labels) {
    label = new QLabel(this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so a file name containing markup characters shows as typed.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  // The first label holds the file name and is the only bold one.
  QFont bold = m_labels[0]->font();
  bold.setBold(true);
  m_labels[0]->setFont(bold);
  layout->addStretch(1);
}

void InfoPanel::Show(const TSelectionInfo& info) {
  m_preview->show();
  if (info.preview.isNull())
    m_preview->Clear();
  else
    m_preview->SetImage(info.preview);
  // Refitted after every call, whether an image was set or the view cleared.
  m_preview->ZoomToFit();
  // A long name is elided in the middle; the whole name is in its tooltip.
  m_labels[0]->setText(m_labels[0]->fontMetrics().elidedText(info.name, Qt::ElideMiddle, kPreviewWidth));
  m_labels[0]->setToolTip(info.name);
  m_labels[1]->setText(info.type);
  if (!info.error.isEmpty()) {
    // No made-up size or colours for a file that cannot be read: why instead.
    m_labels[2]->setText("This file cannot be read: " + info.error);
    m_labels[3]->clear();
    m_labels[4]->clear();
    return;
  }
  // Only a readable file fills the photo label.
  m_labels[2]->setText(info.dimensions);
  m_labels[3]->setText(info.color);
  m_labels[4]->setText(info.colorMapCount);
  m_labels[5]->setText(info.photo);
}

void InfoPanel::Clear() {
  m_preview->Clear();
  for (QLabel* label : m_labels) label->clear();
  // The name's tooltip is dropped as well; the preview stays shown.
  m_labels[0]->setToolTip({});
}

}  // namespace rasterra
