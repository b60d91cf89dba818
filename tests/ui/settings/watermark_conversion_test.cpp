// The effects dialog and a real conversion together: what the dialog's
// previews show is where the written file has the watermarks.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/run/conversion_run.h"
#include "ui/settings/effects_dialog.h"
#include "ui/main_window/main_actions.h"
#include "ui/main_window/main_window.h"
#include "ui/ui_test_support.h"
#include "ui/settings/watermark_preview.h"
#include "ui/settings/watermark_text_preview.h"

namespace rasterra {
namespace {

/// The smallest rectangle around the pixels of `image` that `match` accepts.
template <class Match>
QRect BoundsOf(const QImage& image, Match match) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (match(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

// The image watermark dragged in its preview and the text box moved and
// resized in its own land on the same pixels of a converted image of the
// previews' width: checked on the written PNG, read by Qt's decoder.
TEST(WatermarkConversion, DraggedWatermarksLandWhereTheDialogShowedThem) {
  test::FreshHome home;
  TFormMain window(test::TestSetup());
  window.Run()->PlaySound = [](const std::string&) {};
  window.Run()->OpenFolder = [](const std::string&) {};
  TGlobalVars& vars = window.Vars();
  vars.OutputFormat = 2;  // PNG
  vars.OutputSameAsInput = false;
  vars.OutputFolder = home.File("out") + "/";
  vars.PromptOpenOuput = false;
  vars.PlayASoundWhenFinished = false;
  window.show();

  std::filesystem::create_directories(home.File("in"));
  QImage black(WatermarkImagePreview::kWidth, WatermarkImagePreview::kHeight, QImage::Format_RGB32);
  black.fill(Qt::black);
  const std::string source = home.File("in/photo.png");
  ASSERT_TRUE(black.save(QString::fromStdString(source)));
  QImage white(40, 20, QImage::Format_RGB32);
  white.fill(Qt::white);
  vars.WatermarkImageFile = home.File("mark.png");
  ASSERT_TRUE(white.save(QString::fromStdString(vars.WatermarkImageFile)));
  vars.TextFontColor = "clYellow";  // glyphs neither white nor red

  const auto isWhite = [](QRgb p) { return p == qRgb(255, 255, 255); };
  const auto isRed = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
  QRect markShown;
  QRect boxShown;
  QRect whiteShown;
  QRect redShown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFormEffects*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->Pages()->setCurrentIndex(TFormEffects::kWatermarkImage);
    dialog->CheckBoxAddWatermark->click();
    dialog->cmbPosition->setCurrentIndex(4);  // "Center": (380, 165)
    WatermarkImagePreview* images = dialog->ImageEnView;
    const auto onImages = [&](int x, int y) { return images->MapFromImage(QPointF(x, y)).toPoint(); };
    test::DragMouse(images->viewport(), onImages(390, 170), onImages(390 + 213, 170 + 101));
    markShown = QRect(images->WatermarkPosition().x, images->WatermarkPosition().y, images->WatermarkWidth(),
                      images->WatermarkHeight());
    whiteShown = BoundsOf(images->Image(), isWhite);

    // The text box, anchored top left so both heights place it alike: moved
    // by its inside, then resized by its bottom-right grip.
    dialog->Pages()->setCurrentIndex(TFormEffects::kWatermarkText);
    dialog->CheckBoxAddWatermarkText->click();
    dialog->CheckBoxBackground->click();
    dialog->cmbPositionTxt->setCurrentIndex(0);
    WatermarkTextPreview* text = dialog->ImageEnVect;
    const auto onText = [&](int x, int y) { return text->MapFromImage(QPointF(x, y)).toPoint(); };
    test::DragMouse(text->viewport(), onText(100, 20), onText(130, 37));
    test::DragMouse(text->viewport(), onText(529, 66), onText(329, 96));
    boxShown = text->TextBox();
    redShown = BoundsOf(text->Image(), isRed);
    dialog->accept();
  });
  window.Actions().actEffects->trigger();
  EXPECT_EQ(markShown, QRect(593, 266, 40, 20));
  EXPECT_EQ(boxShown, QRect(30, 17, 300, 80));
  EXPECT_EQ(whiteShown, markShown);
  EXPECT_EQ(redShown, boxShown.adjusted(1, 1, -1, -1));  // the box's outer pixel is not drawn

  window.AddFiles({source});
  QSignalSpy finished(window.Run(), &ConversionRun::Finished);
  window.Actions().actConvert->trigger();
  ASSERT_TRUE(finished.wait(60000));
  ASSERT_EQ(window.Run()->LastResult().stats.converted, 1);

  const QImage written(QString::fromStdString(home.File("out/photo.png")));
  ASSERT_EQ(written.size(), QSize(800, 350));
  EXPECT_EQ(BoundsOf(written, isWhite), whiteShown);
  EXPECT_EQ(BoundsOf(written, isRed), redShown);
}

}  // namespace
}  // namespace rasterra
