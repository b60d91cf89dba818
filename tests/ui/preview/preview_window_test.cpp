/*
 * Checks the conversion preview window of a main window whose output goes to an "out" folder in a
 * fresh test home, with overwriting on and no prompts or sound. The fixture builds and shows a
 * TFormMain and takes its preview window. It writes synthetic photos on demand and waits for
 * PreviewShown after each preview it starts. Tests reach the preview directly, through the effects
 * dialog, and through wheel, drag and button input on the paired "Before" and "After" views. They
 * compare the "After" figures with the file a real conversion writes, and ModalAnswerer answers
 * dialogs that block inside their own event loop.
 */
#include "ui/preview/preview_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <latch>

#include "engine/globals.h"
#include "ui/run/conversion_run.h"
#include "ui/settings/effects_dialog.h"
#include "ui/main_window/input_list_model.h"
#include "ui/preview/preview_image_view.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

/// Runs `answer` on each modal widget that comes up, from inside its event loop.
class ModalAnswerer : public QObject {
 public:
  // A 10 ms timer polls for the active modal widget. Timers also fire in nested event loops, so
  // the answer runs while the dialog's exec() is still blocking the test. m_last makes each modal
  // get one answer, even when it stays open across several ticks.
  explicit ModalAnswerer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer)) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal != m_last) {
        m_last = modal;
        m_answer(modal);
      }
    });
    m_timer.start(10);
  }

 private:
  std::function<void(QWidget*)> m_answer;
  // QPointer clears itself when the answered widget is deleted, so a later dialog created at the
  // same address still counts as new.
  QPointer<QWidget> m_last;
  QTimer m_timer;
};

class PreviewWindowTest : public ::testing::Test {
 protected:
  // Vars are set before show(), so everything the window does afterwards sees them. OutputFolder
  // ends in "/" because the conversion test joins it to the file name by plain concatenation.
  PreviewWindowTest() {
    m_window = std::make_unique<TFormMain>(test::TestSetup());
    TGlobalVars& vars = m_window->Vars();
    vars.OutputSameAsInput = false;
    vars.OutputFolder = m_home.File("out") + "/";
    vars.OverwriteFile = true;
    vars.PromptOpenOuput = false;
    vars.PlayASoundWhenFinished = false;
    m_window->show();
    m_preview = m_window->PreviewWindow();
  }

  std::string Photo(const std::string& name, int width, int height) {
    // Files go under "in/", and the folder is created here because the photo is saved straight to
    // the path.
    const std::string path = m_home.File("in/" + name);
    fs::create_directories(fs::path(path).parent_path());
    TImgView view;
    test::MakePhotoLike(view.Bitmap(), width, height, 5);
    // A failed save is reported, but the path is still returned, so the test goes on and fails
    // later where the file is used.
    EXPECT_TRUE(view.IO.SaveImageFile(path));
    return path;
  }

  // Starts a preview of `path` and waits for its result.
  void PreviewFile(const std::string& path) {
    // The spy is made before Preview() starts, so a result that arrives quickly is still caught.
    // 30000 ms is the upper bound for one preview.
    QSignalSpy shown(m_preview, &TFormConversionPreview::PreviewShown);
    m_preview->Preview(path, m_window->Vars());
    ASSERT_TRUE(shown.wait(30000));
  }

  test::FreshHome m_home;
  std::unique_ptr<TFormMain> m_window;
  TFormConversionPreview* m_preview = nullptr;
};

TEST_F(PreviewWindowTest, AnEmptyListIsReportedAndNothingIsShown) {
  QString message;
  // The only expected modal is the empty-list message box. Its text is kept and Ok is pressed so
  // that RunPreview can return.
  ModalAnswerer answerer([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      message = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  bool stored = false;
  // Row -1 means no selection. The store callback sets the flag and returns true, so if RunPreview
  // never calls it the flag stays false.
  m_preview->RunPreview(m_window->Model()->List(), -1, m_window->Vars(), [&] { return stored = true; });
  EXPECT_EQ(message, "The input file list is empty. There is no image to preview.");
  EXPECT_FALSE(stored) << "the dialog's values are stored only when there is a file to preview";
  EXPECT_FALSE(m_preview->isVisible());
  EXPECT_FALSE(m_preview->Running());
}

// "&Preview" in the effects dialog stores the settings, previews the first
// row with none selected, and the settings stay after the dialog is cancelled.
TEST_F(PreviewWindowTest, EffectsDialogPreviewStoresTheSettingsAndPreviewsTheFirstRow) {
  // The wide 90×40 photo is row 0 and nothing is selected, so the 90×40 size checked below shows
  // that row 0 was taken.
  m_window->AddFiles({Photo("wide.png", 90, 40), Photo("tall.png", 30, 70)});
  // Starting from false means that the later true proves the dialog stored its value, because the
  // click below toggles the box on.
  m_window->Vars().FlipEnabled = false;
  bool previewedInsideDialog = false;
  bool windowAboveDialog = false;
  ModalAnswerer answerer([&](QWidget* modal) {
    auto* dialog = qobject_cast<TFormEffects*>(modal);
    if (!dialog) return;
    dialog->Pages()->setCurrentIndex(TFormEffects::kFlip);
    dialog->CheckBoxFlip->click();
    dialog->CheckBoxFlipHorizontally->setChecked(true);
    dialog->CheckBoxFlipVertically->setChecked(false);
    // Everything here runs inside the dialog's event loop. The spy must exist before "&Preview" is
    // clicked, and the wait spins that same nested loop.
    QSignalSpy shown(m_preview, &TFormConversionPreview::PreviewShown);
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == "&Preview") button->click();
    previewedInsideDialog = shown.wait(30000);
    // While the dialog is open, the preview is parented to the dialog's window so it stays above
    // the modal. After reject() it is compared again, this time with the main window.
    windowAboveDialog = m_preview->windowHandle()->transientParent() == dialog->windowHandle();
    dialog->reject();
  });
  // trigger() returns only after the answerer has rejected the dialog.
  m_window->Actions().actEffects->trigger();

  EXPECT_TRUE(previewedInsideDialog);
  EXPECT_TRUE(windowAboveDialog);
  EXPECT_EQ(m_preview->windowHandle()->transientParent(), m_window->windowHandle());
  EXPECT_TRUE(m_window->Vars().FlipEnabled);
  EXPECT_TRUE(m_window->Vars().FlipHorizontally);
  EXPECT_TRUE(m_preview->isVisible());
  EXPECT_EQ(m_preview->windowTitle(), "Conversion Preview");
  const QImage before = m_preview->ImageVectBefore->Image();
  const QImage after = m_preview->ImageVectAfter->Image();
  ASSERT_EQ(before.size(), QSize(90, 40));
  ASSERT_EQ(after.size(), QSize(90, 40));
  // A horizontal flip maps column x to 89 - x in a 90-wide image and keeps the rows. So pixel (0,
  // 7) after equals (89, 7) before, and (89, 30) after equals (0, 30) before.
  EXPECT_EQ(after.pixel(0, 7), before.pixel(89, 7));
  EXPECT_EQ(after.pixel(89, 30), before.pixel(0, 30));
}

TEST_F(PreviewWindowTest, TheSelectedRowIsPreviewedAtFullSizeCentred) {
  m_window->AddFiles({Photo("small.png", 60, 40), Photo("large.png", 2400, 1500)});
  // Row 1 is the 2400×1500 photo, and at 50 % the result is 1200×750. The sizes also show that the
  // selected row was used, not the first.
  m_window->SelectRow(1);
  m_window->Vars().ResizeEnabled = true;
  m_window->Vars().ResizeInPixels = false;
  m_window->Vars().ResizeInPercentage = true;
  m_window->Vars().ResizePercentage = 50;
  QSignalSpy shown(m_preview, &TFormConversionPreview::PreviewShown);
  m_preview->RunPreview(m_window->Model()->List(), m_window->SelectedRow(), m_window->Vars());
  ASSERT_TRUE(shown.wait(30000));

  PreviewImageView& before = *m_preview->ImageVectBefore;
  PreviewImageView& after = *m_preview->ImageVectAfter;
  EXPECT_EQ(before.Image().size(), QSize(2400, 1500));
  EXPECT_EQ(after.Image().size(), QSize(1200, 750));
  EXPECT_DOUBLE_EQ(before.Zoom(), 1.0);
  EXPECT_DOUBLE_EQ(after.Zoom(), 1.0);
  EXPECT_EQ(m_preview->LabelZoombefore->text(), "100%");
  // Both views start at 100 % with the image centred, checked to within one pixel in each
  // direction.
  EXPECT_NEAR(before.ImageRect().center().x(), before.viewport()->width() / 2.0, 1.0);
  EXPECT_NEAR(after.ImageRect().center().y(), after.viewport()->height() / 2.0, 1.0);
  EXPECT_FALSE(m_preview->ProgressBar->isVisible());

  // Fitted views refit on their own when the window is resized.
  m_preview->ButtonFit->click();
  m_preview->showNormal();
  m_preview->resize(900, 600);
  QApplication::processEvents();
  // Each view is narrower than the 900 px window, so fitting 2400 px gives at most 900 / 2400 =
  // 0.375. The half-size "After" image needs about twice that zoom.
  EXPECT_LT(before.Zoom(), 0.5);
  EXPECT_NEAR(after.Zoom(), 2 * before.Zoom(), 0.01);
}

TEST_F(PreviewWindowTest, ViewsZoomAndScrollTogetherWithoutEcho) {
  m_window->AddFiles({Photo("large.png", 2400, 1500)});
  PreviewFile(m_window->Model()->List().Row(0).FullPath());
  PreviewImageView& before = *m_preview->ImageVectBefore;
  PreviewImageView& after = *m_preview->ImageVectAfter;

  // One wheel notch on "Before": 100 % + 15 points, around the pointer.
  QWheelEvent wheel(QPointF(40, 40), before.viewport()->mapToGlobal(QPointF(40, 40)), {}, {0, 120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // The event goes to the viewport, where the view handles input. An angle delta of (0, 120) is
  // one notch upward, hence 115 %.
  QApplication::sendEvent(before.viewport(), &wheel);
  EXPECT_DOUBLE_EQ(before.Zoom(), 1.15);
  EXPECT_DOUBLE_EQ(after.Zoom(), 1.15);
  // The follower copies the scroll position as well as the zoom, so both views show the same part
  // of the image.
  EXPECT_EQ(after.ScrollPosition(), before.ScrollPosition());
  EXPECT_EQ(m_preview->LabelZoomAfter->text(), "115%");

  // Dragging in "After" scrolls "Before"; "Before" does not send it back.
  QSignalSpy beforeScrolled(&before, &ImageViewWidget::ScrollChanged);
  const QPoint start(200, 200);
  QTest::mousePress(after.viewport(), Qt::LeftButton, {}, start);
  // This is a 120 × 60 px drag with the button still held, and "Before" must already match before
  // the release.
  QTest::mouseMove(after.viewport(), start + QPoint(-120, -60));
  EXPECT_TRUE(after.MouseHeld());
  EXPECT_EQ(before.ScrollPosition(), after.ScrollPosition());
  EXPECT_EQ(beforeScrolled.count(), 0);
  QTest::mouseRelease(after.viewport(), Qt::LeftButton, {}, start + QPoint(-120, -60));
  EXPECT_FALSE(after.MouseHeld());

  // "Fit" fits each image on its own; "1:1" then sets both to 100 % without re-centring.
  m_preview->ButtonFit->click();
  // Fit picks each zoom from its own image, so only "Before" is checked here; for a 2400 px image
  // it comes out below 1.
  EXPECT_LT(before.Zoom(), 1.0);
  m_preview->ButtonActualSize->click();
  EXPECT_DOUBLE_EQ(before.Zoom(), 1.0);
  EXPECT_DOUBLE_EQ(after.Zoom(), 1.0);
  m_preview->ButtonZoomIn->click();
  EXPECT_GT(before.Zoom(), 1.0);
  EXPECT_DOUBLE_EQ(after.Zoom(), before.Zoom());
  m_preview->ButtonClose->click();
  EXPECT_FALSE(m_preview->isVisible());
}

TEST(PreviewImageView, WheelStepIsAShareOfTheZoom) {
  struct Case {
    double zoom;
    int notches;
    double expected;
  };
  // Zoom is counted in percentage points. One notch moves by 15 % of the current points, rounded
  // half to even, and by at least one point. Worked: 400 % down one notch gives 400 - 60 = 340; 5
  // % down gives round(0.75) = 1 point, so 4 %.
  const Case cases[] = {
      {1.00, 1, 1.15},   // 15 points
      {1.00, -1, 0.85},
      {1.00, 2, 1.32},   // 15, then round(17.25) = 17
      {0.10, 1, 0.12},   // round(1.5) = 2, halves to even
      {0.30, 1, 0.34},   // round(4.5) = 4
      {0.05, -1, 0.04},  // at least one point
      {4.00, -1, 3.40},
  };
  // The tolerance only absorbs floating-point error, and the streamed zoom and notch count name
  // the failing case.
  for (const Case& c : cases)
    EXPECT_NEAR(PreviewImageView::WheelZoom(c.zoom, c.notches), c.expected, 1e-9) << c.zoom << " " << c.notches;
}

TEST_F(PreviewWindowTest, AnotherPreviewWhileOneRunsRestartsIt) {
  const std::string first = Photo("first.png", 800, 600);
  const std::string second = Photo("second.png", 300, 200);
  // The first preview job blocks on this latch until the test releases it, so a second preview can
  // be asked for while the first is still running.
  std::latch release(1);
  // try_wait() lets this run more than once. Counting a latch of 1 below zero is undefined, and
  // both the test body and the scope guard call this.
  const auto releaseHeld = [&] {
    if (!release.try_wait()) release.count_down();
  };
  // However the test ends, the held preview goes on, or the window could not close.
  const auto releaseAtEnd = qScopeGuard(releaseHeld);
  // The hook runs inside the job while the test polls the count, hence the atomic.
  std::atomic<int> started{0};
  m_preview->SetJobStartHook([&] {
    // Only the job that sees 0 blocks; the restarted job passes straight through.
    if (started++ == 0) release.wait();
  });
  QSignalSpy shown(m_preview, &TFormConversionPreview::PreviewShown);
  m_preview->Preview(first, m_window->Vars());
  // Waiting for the hook shows that the first job really started before the second request.
  ASSERT_TRUE(WAIT_FOR(started == 1));
  EXPECT_TRUE(m_preview->ProgressBar->isVisible());
  m_preview->Preview(second, m_window->Vars());
  // The restart leaves the window in its running state while the held job is still blocked.
  EXPECT_TRUE(m_preview->Running());
  releaseHeld();
  ASSERT_TRUE(shown.wait(30000));
  // Two jobs started but PreviewShown fired once, so the abandoned first result is never shown.
  // The 300×200 size proves the result belongs to the second file.
  EXPECT_EQ(started, 2);
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(m_preview->ImageVectBefore->Image().size(), QSize(300, 200));
  EXPECT_FALSE(m_preview->Running());
  EXPECT_FALSE(m_preview->ProgressBar->isVisible());
}

TEST_F(PreviewWindowTest, ViewsShareTheWidthAndTheBarStaysCentred) {
  m_preview->showNormal();
  // The odd sizes test integer halving. 1001 / 2 = 500, so each view is 490 wide with a 10 px gap,
  // and 701 / 2 = 350 centres the bar vertically.
  m_preview->resize(1001, 701);
  QApplication::processEvents();
  const QRect before = m_preview->ImageVectBefore->geometry();
  const QRect after = m_preview->ImageVectAfter->geometry();
  EXPECT_EQ(before.width(), 1001 / 2 - 10);
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(after.left(), before.right() + 1 + 10);
  EXPECT_EQ(after.top(), before.top());
  // Caption labels sit 2 px inside the view's left edge, and the zoom label follows its caption
  // after 4 px.
  EXPECT_EQ(m_preview->LabelBefore->x(), before.left() + 2);
  EXPECT_EQ(m_preview->LabelZoomAfter->x(), m_preview->LabelAfter->geometry().right() + 1 + 4);
  const QRect bar = m_preview->ProgressBar->geometry();
  EXPECT_EQ(bar.left(), 1001 / 2 - bar.width() / 2);
  EXPECT_EQ(bar.top(), 701 / 2 - bar.height() / 2);
  m_preview->resize(1001, 901);
  QApplication::processEvents();
  // All of the extra 200 px of window height goes to the views.
  EXPECT_EQ(m_preview->ImageVectBefore->height(), before.height() + 200);
}

// The size under "After:" is the size of the file "Convert" then writes:
// a resized, turned, watermarked photo in each kind of output.
struct OutputCase {
  const char* name;
  int outputFormat;
  // A value of 3 here also makes the test count palette colours in the encoded image.
  int bmpColorIndex;
  int gifColorIndex;
  const char* colors;  // as the label tells them
};

class PreviewOutputSize : public PreviewWindowTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(PreviewOutputSize, EqualsTheFileAConversionWrites) {
  const OutputCase& c = GetParam();
  TGlobalVars& vars = m_window->Vars();
  vars.OutputFormat = c.outputFormat;
  vars.BMPColorIndex = c.bmpColorIndex;
  vars.GIFColorIndex = c.gifColorIndex;
  vars.ResizeEnabled = true;
  vars.ResizeInPixels = true;
  vars.ResizeInPercentage = false;
  // 320×240 followed by a -90° turn gives 240 wide by 320 high. That is both the "240 × 320
  // pixels" the label must show and the encoded image's size.
  vars.NewWidth = 320;
  vars.NewHeight = 240;
  vars.RotateEnabled = true;
  vars.RotateMinus90 = true;
  vars.WatermarkImageEnabled = true;
  TImgView mark;
  test::MakeChecker(mark.Bitmap(), 40, 30, 5, {255, 255, 255}, {200, 30, 30});
  vars.WatermarkImageFile = m_home.File("mark.png");
  ASSERT_TRUE(mark.IO.SaveImageFile(vars.WatermarkImageFile));
  vars.WatermarkImageWidth = 40;
  vars.WatermarkImageHeight = 30;
  vars.WatermarkImagePosition = 4;
  vars.WatermarkImageTransparency = 128;
  vars.WatermarkTextEnabled = true;
  vars.WatermarkText = "Rasterra";
  vars.TextFontName = "DejaVu Sans";

  const std::string input = Photo("holiday.jpg", 640, 480);
  m_window->AddFiles({input});
  PreviewFile(input);
  // EncodedBytes is the size of the preview's own encoding. It must be positive for the later
  // comparison with the written file to mean anything.
  const std::int64_t shownBytes = m_preview->EncodedBytes();
  ASSERT_GT(shownBytes, 0);
  EXPECT_TRUE(m_preview->LabelAfterInfo->text().contains("240 × 320 pixels"));
  EXPECT_TRUE(m_preview->LabelAfterInfo->text().contains(c.colors)) << m_preview->LabelAfterInfo->text().toStdString();
  // The byte count uses English-locale digit grouping, so 12345 would appear as "12,345 bytes".
  EXPECT_TRUE(m_preview->LabelAfterInfo->text().contains(QLocale(QLocale::English).toString(shownBytes) + " bytes"));

  QSignalSpy finished(m_window->Run(), &ConversionRun::Finished);
  m_window->Actions().actConvert->trigger();
  ASSERT_TRUE(finished.wait(60000));
  // The written name is the input's stem plus the format's extension, placed in the output folder
  // the fixture set.
  const std::string written = vars.OutputFolder + "holiday" + OutputExtensionOf(c.outputFormat);
  ASSERT_TRUE(fs::exists(written));
  // Equal byte counts show that the preview produced the same encoded bytes as the conversion.
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(written)), shownBytes);

  // The encoded result has the output's size and, for reduced colours, its
  // palette; the view stays where it was.
  PreviewImageView& after = *m_preview->ImageVectAfter;
  // Zoom and scroll are set to unusual values first, so switching to the encoded image can be seen
  // to leave them alone.
  after.SetZoom(8.0);
  after.SetScrollPosition({37, 51});
  m_preview->CheckBoxShowEncoded->setChecked(true);
  EXPECT_DOUBLE_EQ(after.Zoom(), 8.0);
  EXPECT_EQ(after.ScrollPosition(), QPoint(37, 51));
  const QImage encoded = m_preview->ImageVectAfter->Image();
  EXPECT_EQ(encoded.size(), QSize(240, 320));
  // Only the 16-colour BMP case counts distinct pixels; at most 16 shows that the reduced palette
  // reached the shown image.
  if (c.bmpColorIndex == 3) {
    QSet<QRgb> colours;
    for (int y = 0; y < encoded.height(); ++y)
      for (int x = 0; x < encoded.width(); ++x) colours.insert(encoded.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
  }
}

// The name generator gives each instance its case name, e.g.
// Formats/PreviewOutputSize.EqualsTheFileAConversionWrites/Png. The leading space in " 16 colors"
// and " 64 colors" stops them matching as the tail of a longer number.
INSTANTIATE_TEST_SUITE_P(Formats, PreviewOutputSize,
                         ::testing::Values(OutputCase{"Png", 2, 0, 0, "16 Million colors"},
                                           OutputCase{"Jpg", 1, 0, 0, "16 Million colors"},
                                           OutputCase{"Bmp16Colors", 0, 3, 0, " 16 colors"},
                                           OutputCase{"Gif64Colors", 4, 0, 2, " 64 colors"}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rasterra
