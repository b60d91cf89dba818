/*
 * Shows one image before and after the effects in two side-by-side views that zoom and scroll
 * together, and runs each preview on a worker thread. Preview places the window, shows the
 * progress bar and either starts a job or, while one runs, cancels it and keeps the new request in
 * m_pending. JobDone then starts that pending request or shows the finished result. Every job has
 * its own shared Job, whose cancel flag the worker reads and whose identity lets stale progress
 * posts be dropped. The m_following flag keeps the views from echoing each other's zoom and scroll
 * changes.
 */
#include "ui/preview/preview_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "engine/input_list.h"
#include "ui/app/app_title.h"
#include "ui/preview/preview_image_view.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {

// The views' background.
const QColor kViewBackground(43, 48, 64);
// Between the two views, and between a view and its window edge.
constexpr int kViewGap = 10;
// Captions sit this far right of their view's left edge; zoom labels this far right of their caption.
constexpr int kCaptionIndent = 2;
constexpr int kZoomLabelGap = 4;
// Our spacing scale.
constexpr int kSpacing = 8;
constexpr int kProgressWidth = 320;
constexpr int kMinButtonWidth = 88;

// The "%p%" in each format is where QProgressBar puts the current percentage.
QString PhaseText(PreviewPhase phase) {
  switch (phase) {
    case PreviewPhase::Reading: return "Reading %p%";
    case PreviewPhase::Effects: return "Applying the effects %p%";
    case PreviewPhase::Encoding: return "Encoding the output %p%";
  }
  return "%p%";
}

// Uses English digit grouping whatever the system locale is, so 1234567 shows as "1,234,567".
QString Count(std::int64_t value) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(value)); }

QString SizeText(QSize size) { return QString("%1 × %2 pixels").arg(Count(size.width()), Count(size.height())); }

QString BytesText(std::int64_t bytes) {
  // The traditional format counts in powers of 1024 with one decimal, so 1536 reads "1,536 bytes
  // (1.5 KB)".
  return QString("%1 bytes (%2)").arg(Count(bytes), QLocale(QLocale::English).formattedDataSize(
                                                        bytes, 1, QLocale::DataSizeTraditionalFormat));
}

}  // namespace

/// One preview on the worker: its stop flag and the last progress it posted.
struct TFormConversionPreview::Job {
  std::atomic<bool> cancel{false};
  // The last phase and percent posted, coded as phase * 1000 + percent; -1 matches no real code,
  // so the first report always gets through.
  std::atomic<int> lastProgress{-1};
};

TFormConversionPreview::TFormConversionPreview(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Conversion Preview");
  // Kept on top so it stays visible beside the dialogs that ask for previews.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  // Left open, it must not keep the program running once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setMinimumSize(720, 420);
  resize(1000, 640);
  CreateControls();
  // Every job's end arrives here on the GUI thread, including jobs that were cancelled.
  connect(&m_job, &QFutureWatcher<PreviewResult>::finished, this, &TFormConversionPreview::JobDone);
}

TFormConversionPreview::~TFormConversionPreview() {
  // Dropping the pending request first means JobDone cannot start another job, and the wait lets
  // the worker finish before the watcher and the Job it reads are destroyed.
  m_pending.reset();
  if (m_current) m_current->cancel = true;
  m_job.waitForFinished();
}

void TFormConversionPreview::CreateControls() {
  LabelBefore = new QLabel("Before:", this);
  LabelZoombefore = new QLabel("...", this);
  LabelAfter = new QLabel("After:", this);
  LabelZoomAfter = new QLabel("...", this);
  for (QLabel* caption : {LabelBefore, LabelAfter}) {
    QFont font = caption->font();
    font.setBold(true);
    caption->setFont(font);
  }
  LabelBeforeInfo = new QLabel(this);
  LabelAfterInfo = new QLabel(this);
  // Lets the user select and copy the info lines.
  for (QLabel* info : {LabelBeforeInfo, LabelAfterInfo}) info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  CheckBoxShowEncoded = new QCheckBox("Show the &encoded output", this);
  CheckBoxShowEncoded->setToolTip(
      "Shows the pixels of the file a conversion writes: reduced colours and compression included");
  // Switching between the effects' image and the encoded output only swaps the After view's image.
  connect(CheckBoxShowEncoded, &QCheckBox::toggled, this, &TFormConversionPreview::ShowAfterImage);

  ImageVectBefore = new PreviewImageView(this);
  ImageVectAfter = new PreviewImageView(this);
  for (PreviewImageView* view : {ImageVectBefore, ImageVectAfter}) {
    view->SetBackgroundColor(kViewBackground);
    view->SetScrollBarsVisible(false);
    view->setFrameShape(QFrame::NoFrame);
  }
  connect(ImageVectBefore, &ImageViewWidget::ZoomChanged, this,
          [this] { UpdateZoomLabel(*ImageVectBefore, *LabelZoombefore); });
  connect(ImageVectAfter, &ImageViewWidget::ZoomChanged, this,
          [this] { UpdateZoomLabel(*ImageVectAfter, *LabelZoomAfter); });
  // Zooming one view by mouse zooms the other; a view that refits itself on a resize does not.
  connect(ImageVectBefore, &PreviewImageView::ZoomedByMouse, this,
          [this] { ZoomFollows(*ImageVectBefore, *ImageVectAfter); });
  connect(ImageVectAfter, &PreviewImageView::ZoomedByMouse, this,
          [this] { ZoomFollows(*ImageVectAfter, *ImageVectBefore); });
  connect(ImageVectBefore, &ImageViewWidget::ScrollChanged, this,
          [this] { ScrollFollows(*ImageVectBefore, *ImageVectAfter); });
  connect(ImageVectAfter, &ImageViewWidget::ScrollChanged, this,
          [this] { ScrollFollows(*ImageVectAfter, *ImageVectBefore); });

  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(true);
  ProgressBar->hide();

  struct Button {
    // A reference to the member pointer, so the loop below stores each new button straight into
    // its field.
    QPushButton*& button;
    const char* icon;
    const char* caption;
    std::function<void(PreviewImageView&)> action;
  };
  const Button kButtons[] = {
      {ButtonActualSize, "zoom-actual", "1:1", [](PreviewImageView& view) { view.ZoomActualSize(); }},
      {ButtonFit, "zoom-fit", "Fit", [](PreviewImageView& view) { view.ZoomToFit(); }},
      {ButtonZoomIn, "zoom-in", "Zoom In", [](PreviewImageView& view) { view.ZoomIn(); }},
      {ButtonZoomOut, "zoom-out", "Zoom Out", [](PreviewImageView& view) { view.ZoomOut(); }},
  };
  for (const Button& entry : kButtons) {
    entry.button = new QPushButton(CommandIcon(entry.icon), entry.caption, this);
    // Without autoDefault, a focused zoom button does not take over Enter, which stays with Close.
    entry.button->setAutoDefault(false);
    // The action is copied into each connection, and it runs through OnBothViews so that both
    // views change while neither one follows the other.
    connect(entry.button, &QPushButton::clicked, this, [this, action = entry.action] { OnBothViews(action); });
  }
  ButtonClose = new QPushButton("Close", this);
  ButtonClose->setDefault(true);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

// ---- Layout: two equal views with a 10-pixel gap, growing with the window

void TFormConversionPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutControls();
}

void TFormConversionPreview::LayoutControls() {
  const int windowWidth = width();
  const int windowHeight = height();
  // For a width of 1000, viewWidth is 490 and both views with the gap take 990, so beforeLeft is 5
  // and afterLeft 505; any odd pixel is split into the two side margins.
  const int viewWidth = windowWidth / 2 - kViewGap;
  const int beforeLeft = (windowWidth - (2 * viewWidth + kViewGap)) / 2;
  const int afterLeft = beforeLeft + viewWidth + kViewGap;

  const int captionHeight = LabelBefore->sizeHint().height();
  const auto placeCaption = [&](QLabel& caption, QLabel& zoom, int viewLeft) {
    caption.setGeometry(viewLeft + kCaptionIndent, kSpacing, caption.sizeHint().width(), captionHeight);
    // The zoom label is at least half a view wide, so a longer percentage such as "1600%" is not
    // clipped.
    zoom.setGeometry(caption.geometry().right() + 1 + kZoomLabelGap, kSpacing,
                     std::max(zoom.sizeHint().width(), viewWidth / 2), captionHeight);
  };
  placeCaption(*LabelBefore, *LabelZoombefore, beforeLeft);
  placeCaption(*LabelAfter, *LabelZoomAfter, afterLeft);

  int buttonHeight = 0;
  for (QPushButton* button : {ButtonActualSize, ButtonFit, ButtonZoomIn, ButtonZoomOut, ButtonClose})
    buttonHeight = std::max(buttonHeight, button->sizeHint().height());
  // Buttons go along the bottom edge, all as tall as the tallest one; the four zoom buttons run
  // left from the before view, each at least 88 wide and 4 apart.
  const int buttonTop = windowHeight - kSpacing - buttonHeight;
  int x = beforeLeft;
  for (QPushButton* button : {ButtonActualSize, ButtonFit, ButtonZoomIn, ButtonZoomOut}) {
    const int buttonWidth = std::max(button->sizeHint().width(), kMinButtonWidth);
    button->setGeometry(x, buttonTop, buttonWidth, buttonHeight);
    x += buttonWidth + kSpacing / 2;
  }
  const int closeWidth = std::max(ButtonClose->sizeHint().width(), kMinButtonWidth);
  // Close lines up with the after view's right edge, and the checkbox sits 16 pixels to its left.
  ButtonClose->setGeometry(afterLeft + viewWidth - closeWidth, buttonTop, closeWidth, buttonHeight);
  const int checkWidth = CheckBoxShowEncoded->sizeHint().width();
  CheckBoxShowEncoded->setGeometry(ButtonClose->x() - 2 * kSpacing - checkWidth, buttonTop, checkWidth, buttonHeight);

  const int infoHeight = LabelAfterInfo->sizeHint().height();
  const int infoTop = buttonTop - kSpacing - infoHeight;
  LabelBeforeInfo->setGeometry(beforeLeft + kCaptionIndent, infoTop, viewWidth - kCaptionIndent, infoHeight);
  LabelAfterInfo->setGeometry(afterLeft + kCaptionIndent, infoTop, viewWidth - kCaptionIndent, infoHeight);
  // The info lines have just taken their new width, so they are elided again to fit it.
  ShowInfoTexts();

  const int viewTop = kSpacing + captionHeight + kSpacing / 2;
  // Views fill the space from just below the captions to just above the info row; the height never
  // goes below 0 in a very short window.
  const int viewHeight = std::max(0, infoTop - kSpacing / 2 - viewTop);
  ImageVectBefore->setGeometry(beforeLeft, viewTop, viewWidth, viewHeight);
  ImageVectAfter->setGeometry(afterLeft, viewTop, viewWidth, viewHeight);

  const int barWidth = std::min(kProgressWidth, windowWidth - 2 * kSpacing);
  const int barHeight = ProgressBar->sizeHint().height();
  // The bar is centred in the window, 320 wide or the window width less 16 if that is smaller, and
  // raised so it covers the views.
  ProgressBar->setGeometry(windowWidth / 2 - barWidth / 2, windowHeight / 2 - barHeight / 2, barWidth, barHeight);
  ProgressBar->raise();
}

void TFormConversionPreview::ShowInfoTexts() {
  // A narrow window shortens them; the tooltip keeps the whole text.
  for (auto [label, text] : {std::pair{LabelBeforeInfo, &m_beforeInfo}, std::pair{LabelAfterInfo, &m_afterInfo}}) {
    label->setText(label->fontMetrics().elidedText(*text, Qt::ElideRight, label->width()));
    // The tooltip is set only when the text had to be shortened; otherwise it is cleared.
    label->setToolTip(label->text() == *text ? QString() : *text);
  }
}

void TFormConversionPreview::showEvent(QShowEvent* event) {
  // Clears any held-button state from before the window was hidden, because a held flag makes
  // ScrollFollows skip that view.
  ImageVectBefore->ResetMouseHeld();
  ImageVectAfter->ResetMouseHeld();
  QDialog::showEvent(event);
}

// ---- Running a preview

void TFormConversionPreview::RunPreview(const InputList& list, int selectedRow, const TGlobalVars& vars,
                                        const std::function<bool()>& storeSettings) {
  if (list.Count() == 0) {
    // The message goes to the active modal dialog when there is one, so it appears above it.
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parentWidget();
    QMessageBox::information(owner, ApplicationTitle(),
                             "The input file list is empty. There is no image to preview.");
    return;
  }
  // When the settings cannot be stored, nothing is previewed and no message is shown here.
  if (storeSettings && !storeSettings()) return;
  // A row outside the list, such as -1 for no selection, falls back to row 0.
  const int row = selectedRow >= 0 && selectedRow < list.Count() ? selectedRow : 0;
  Preview(list.Row(row).FullPath(), vars);
}

void TFormConversionPreview::Preview(const std::string& path, const TGlobalVars& vars) {
  // Showing comes first, so the window handle that StayAbove needs exists.
  showMaximized();
  raise();
  // Above the modal effects dialog that asked for it, and not blocked by it;
  // above the main window again once that dialog has gone.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != this) {
    StayAbove(modal);
    connect(modal, &QObject::destroyed, this, [this] { StayAbove(parentWidget()); });
  } else {
    StayAbove(parentWidget());
  }
  // The bar restarts at "Reading 0%" for every request, including one that has to wait for a
  // running job.
  ProgressBar->setValue(0);
  ProgressBar->setFormat(PhaseText(PreviewPhase::Reading));
  ProgressBar->show();
  ProgressBar->raise();
  PreviewRequest request{path, vars};
  if (m_job.isRunning()) {
    // The running preview stops at its next step; this one follows it.
    m_current->cancel = true;
    // Only the latest request waits; a third call while the job runs replaces the second one.
    m_pending = std::move(request);
    return;
  }
  StartJob(std::move(request));
}

void TFormConversionPreview::StayAbove(QWidget* owner) {
  // Does nothing unless both windows have native handles.
  if (owner && owner->windowHandle() && windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
}

void TFormConversionPreview::StartJob(PreviewRequest request) {
  auto job = std::make_shared<Job>();
  m_current = job;
  const auto progress = [this, job](PreviewPhase phase, int percent) {
    // Posts only changes, so a fine-grained reader cannot flood the event loop.
    const int code = static_cast<int>(phase) * 1000 + percent;
    if (job->lastProgress.exchange(code) == code) return;
    QMetaObject::invokeMethod(
        this, [this, job, phase, percent] {
          // Runs on the GUI thread; a post from a job that was replaced or cancelled in the
          // meantime is ignored.
          if (job == m_current && !job->cancel) ShowProgress(phase, percent);
        },
        Qt::QueuedConnection);
  };
  // The hook is copied when the job starts, so setting a new one later does not affect a job that
  // is already running.
  m_job.setFuture(QtConcurrent::run([request = std::move(request), job, progress, hook = m_jobStartHook] {
    if (hook) hook();
    return RunPreviewJob(request, job->cancel, progress);
  }));
}

void TFormConversionPreview::JobDone() {
  if (m_pending) {
    // The result of the cancelled job is dropped, and the bar stays visible for the job that
    // follows.
    PreviewRequest next = std::move(*m_pending);
    m_pending.reset();
    StartJob(std::move(next));
    return;
  }
  ProgressBar->setValue(0);
  ProgressBar->hide();
  const PreviewResult result = m_job.result();
  if (!result.cancelled) ShowResult(result);
  // Emitted whether or not the result was shown, so anything waiting for the preview to end is
  // released either way.
  emit PreviewShown();
}

void TFormConversionPreview::ShowProgress(PreviewPhase phase, int percent) {
  ProgressBar->setFormat(PhaseText(phase));
  ProgressBar->setValue(std::clamp(percent, 0, 100));
}

void TFormConversionPreview::ShowResult(const PreviewResult& result) {
  m_after = result.after;
  m_encoded = result.encoded;
  m_encodedBytes = result.encodedBytes;
  ImageVectBefore->SetImage(result.before);

  if (!result.readError.isEmpty()) {
    m_beforeInfo = "Not read: " + result.readError;
  } else {
    // A file size of -1 (unknown) shows as 0 bytes.
    const std::int64_t fileBytes = std::max<std::int64_t>(result.fileBytes, 0);
    m_beforeInfo = QString("Source: %1, %2").arg(SizeText(result.before.size()), BytesText(fileBytes));
  }
  // The After line reports only the first failure in the order the steps ran; when the file was
  // not read at all, the line is left empty.
  if (!result.readError.isEmpty()) {
    m_afterInfo.clear();
  } else if (!result.effectsError.isEmpty()) {
    m_afterInfo = "The effects failed: " + result.effectsError;
  } else if (!result.encodeError.isEmpty()) {
    m_afterInfo = "Cannot be encoded: " + result.encodeError;
  } else {
    m_afterInfo = QString("%1: %2, %3 colors, %4")
                      .arg(result.outputFormat, SizeText(result.outputSize), result.outputColors,
                           BytesText(result.encodedBytes));
  }
  ShowInfoTexts();
  // The checkbox stays usable only when there is an encoded image to show.
  CheckBoxShowEncoded->setEnabled(!m_encoded.isNull());
  ShowAfterImage();

  // Both at 100 %, each image centred in its view.
  OnBothViews([](PreviewImageView& view) {
    view.SetZoom(1.0);
    // Half of each scrollbar's maximum centres the image at 100 %.
    view.SetScrollPosition({view.horizontalScrollBar()->maximum() / 2, view.verticalScrollBar()->maximum() / 2});
  });
}

void TFormConversionPreview::ShowAfterImage() {
  // Both images have the output's size, so the view keeps its zoom and place.
  const bool encoded = CheckBoxShowEncoded->isChecked() && !m_encoded.isNull();
  ImageVectAfter->SetImage(encoded ? m_encoded : m_after);
}

// ---- Views that follow each other

void TFormConversionPreview::OnBothViews(const std::function<void(PreviewImageView&)>& action) {
  // While the flag is set, ScrollFollows ignores the scroll changes that the action causes.
  m_following = true;
  action(*ImageVectBefore);
  action(*ImageVectAfter);
  m_following = false;
  // The labels are refreshed here because the follow guard was set while the views changed.
  UpdateZoomLabel(*ImageVectBefore, *LabelZoombefore);
  UpdateZoomLabel(*ImageVectAfter, *LabelZoomAfter);
}

void TFormConversionPreview::ZoomFollows(PreviewImageView& from, PreviewImageView& to) {
  m_following = true;
  // The zoom is copied first and then the position, because the position only means the same thing
  // at the same zoom.
  to.SetZoom(from.Zoom());
  to.SetScrollPosition(from.ScrollPosition());
  m_following = false;
}

void TFormConversionPreview::ScrollFollows(PreviewImageView& from, PreviewImageView& to) {
  // A view that the mouse is currently dragging is not moved from the other view.
  if (m_following || to.MouseHeld()) return;
  // SetScrollPosition does not signal, so the copy does not come back.
  to.SetScrollPosition(from.ScrollPosition());
}

void TFormConversionPreview::UpdateZoomLabel(const PreviewImageView& view, QLabel& label) {
  // Truncated, with a tolerance for factors such as 0.29 that miss their percentage.
  label.setText(QString::number(static_cast<int>(view.Zoom() * 100.0 + 1e-9)) + "%");
}

}  // namespace rasterra
