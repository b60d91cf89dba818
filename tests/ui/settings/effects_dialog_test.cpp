#include "ui/settings/effects_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "effects/effect_chain.h"
#include "engine/globals.h"
#include "ui/settings/watermark_preview.h"
#include "ui/settings/watermark_text_preview.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

TGlobalVars Defaults() {
  TGlobalVars vars;
  SetStartupDefaults(vars, {"/tmp/settings/", "/tmp/personal", "/tmp/exe"});
  return vars;
}

/// Every effect field away from its default, each to a value of its own.
TGlobalVars Changed() {
  TGlobalVars v = Defaults();
  v.ResizeEnabled = true;
  v.ResampleFilter = 11;
  v.ResizeInPixels = false;
  v.ResizeOneSide = true;
  v.NewWidth = 1366;
  v.NewHeight = 32767;
  v.ResizePercentage = 999;
  v.PredefinedSide = 3;
  v.OneSidePixels = 2000;
  v.ResizeNoEnlarge = true;
  v.ResizeMegapixels = 3.5;
  v.FastDownscale = true;
  v.FlipEnabled = true;
  v.FlipVertically = true;
  v.RotateEnabled = true;
  v.Rotate180 = true;
  v.WatermarkImageEnabled = true;
  v.WatermarkImageFile = "/nowhere/mark.png";
  v.WatermarkImageTransparency = 77;
  v.WatermarkImagePosition = 4;
  v.WatermarkImageXOffset = -32766;
  v.WatermarkImageYOffset = 12345;
  v.WatermarkTextEnabled = true;
  v.WatermarkText = "First line\r\nSecond line";
  v.TextAlignLeft = false;
  v.TextAlignRight = true;
  v.TextShadow = true;
  v.TextBackground = true;
  v.TextBackgroundColor = "clNavy";
  v.TextFontName = "DejaVu Serif";
  v.TextFontSize = 31;
  v.TextFontColor = "$00102030";
  v.TextFontStyle = 2 | 4 | 8;
  v.TextPosition = 0;
  v.TextXOffset = -40;
  v.TextYOffset = 17;
  v.TextWidth = 640;
  v.TextHeight = 120;
  v.TextTransparency = 3;
  return v;
}

void ExpectSameEffects(const TEffectSettings& a, const TEffectSettings& b) {
#define SAME(field) EXPECT_EQ(a.field, b.field) << #field
  SAME(ResizeEnabled); SAME(ResampleFilter); SAME(ResizeInPixels); SAME(ResizeInPercentage); SAME(ResizeOneSide);
  SAME(NewWidth); SAME(NewHeight); SAME(ResizePercentage); SAME(PredefinedSide); SAME(OneSidePixels); SAME(FastDownscale);
  SAME(FlipEnabled); SAME(FlipHorizontally); SAME(FlipVertically); SAME(RotateEnabled); SAME(RotateMinus90);
  SAME(Rotate90); SAME(Rotate180); SAME(WatermarkImageEnabled); SAME(WatermarkImageFile);
  SAME(WatermarkImageTransparency); SAME(WatermarkImagePosition); SAME(WatermarkImageXOffset);
  SAME(WatermarkImageYOffset); SAME(WatermarkTextEnabled); SAME(WatermarkText); SAME(TextAlignLeft);
  SAME(TextAlignCenter); SAME(TextAlignRight); SAME(TextShadow); SAME(TextBackground); SAME(TextBackgroundColor);
  SAME(TextFontName); SAME(TextFontSize); SAME(TextFontColor); SAME(TextFontStyle); SAME(TextPosition);
  SAME(TextXOffset); SAME(TextYOffset); SAME(TextWidth); SAME(TextHeight); SAME(TextTransparency);
  SAME(ResizeNoEnlarge); SAME(ResizeFitInBox); SAME(ResizeToMegapixels); SAME(ResizeMegapixels);
#undef SAME
}

QLineEdit* LineEditOf(QSpinBox* edit) { return edit->findChild<QLineEdit*>(); }

/// Runs `action` and returns the text of the message box it opened (closed at once).
QString MessageOf(const std::function<void()>& action) {
  QString text;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  action();
  return text;
}

TEST(EffectsDialog, DefaultsShowAsTheyStand) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  EXPECT_EQ(dialog.windowTitle(), "Effects");
  const QStringList tabs = {"Resize", "Flip", "Ratate", "Watermark Image", "Watermark Text"};
  for (int i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(dialog.Pages()->tabText(i), tabs[i]);
    EXPECT_TRUE(dialog.Pages()->tabIcon(i).isNull()) << i;
  }
  EXPECT_TRUE(dialog.RadioButtonInPixels->isChecked());
  EXPECT_EQ(dialog.EditNewWidth->value(), 0);
  EXPECT_EQ(dialog.EditNewHeight->value(), 0);
  EXPECT_EQ(dialog.ComboBoxResampleFilter->currentText(), "Lanczos3 (Default)");
  EXPECT_EQ(dialog.cmbPosition->currentText(), "Bottom Right");
  EXPECT_EQ(dialog.cmbPositionTxt->currentText(), "Bottom Right");
  EXPECT_EQ(dialog.TrackBarTransparency->value(), 255);
  EXPECT_EQ(dialog.TrackBarTextTransparency->value(), 255);
  EXPECT_EQ(dialog.EditTextWidth->value(), 500);
  EXPECT_EQ(dialog.EditTextHeight->value(), 50);
  EXPECT_EQ(dialog.MemoText->toPlainText(), "Copyright by YourName, all rights reserved.");
  EXPECT_EQ(dialog.TextFont().family(), "Verdana");
  EXPECT_EQ(dialog.TextFont().pointSize(), 15);
  EXPECT_TRUE(dialog.TextFont().bold());
  EXPECT_EQ(dialog.TextFontColor(), QColor(Qt::white));
  EXPECT_EQ(dialog.LabelFont->text(), "Verdana, 15");
  EXPECT_TRUE(dialog.SpeedButtonLeftAlign->isChecked());
  for (QRadioButton* r : {dialog.RadioButtonRotatex90, dialog.RadioButtonRotate90, dialog.RadioButtonRotatex180})
    EXPECT_FALSE(r->isChecked());
  // Every check box off: the tab's controls are hidden.
  EXPECT_TRUE(dialog.SizePages->isHidden());
  EXPECT_TRUE(dialog.CheckBoxFastDownscale->isHidden());
  EXPECT_FALSE(dialog.CheckBoxFastDownscale->isChecked());
  EXPECT_TRUE(dialog.CheckBoxFlipVertically->isHidden());
  EXPECT_TRUE(dialog.cmbPosition->isHidden());
  EXPECT_TRUE(dialog.MemoText->isHidden());

  dialog.StoreToSettings();
  ExpectSameEffects(vars, Defaults());
}

// Every control loads its field and stores it back unchanged; the enabled
// pages carry the icon and show their size page.
TEST(EffectsDialog, EveryFieldRoundTrips) {
  test::TestApp();
  const TGlobalVars changed = Changed();
  TGlobalVars vars = changed;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  for (int i = 0; i < TFormEffects::kPageCount; ++i) EXPECT_FALSE(dialog.Pages()->tabIcon(i).isNull()) << i;
  EXPECT_EQ(dialog.SizePages->currentIndex(), 2);
  EXPECT_EQ(dialog.EditNewHeight->text(), "32,767");
  EXPECT_EQ(dialog.BackgroundColor(), QColor(0, 0, 128));
  EXPECT_EQ(dialog.TextFontColor(), QColor(0x30, 0x20, 0x10));
  EXPECT_EQ(dialog.MemoText->toPlainText(), "First line\nSecond line");
  vars = Defaults();
  dialog.StoreToSettings();
  ExpectSameEffects(vars, changed);
}

// An index outside its list selects nothing and is stored as -1.
TEST(EffectsDialog, IndexOutsideItsListStoresMinusOne) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.ResampleFilter = 12;
  vars.PredefinedSide = -2;
  vars.WatermarkImagePosition = 9;
  vars.TextPosition = 100;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.StoreToSettings();
  EXPECT_EQ(vars.ResampleFilter, -1);
  EXPECT_EQ(vars.PredefinedSide, -1);
  EXPECT_EQ(vars.WatermarkImagePosition, -1);
  EXPECT_EQ(vars.TextPosition, -1);
}

// Choosing another mode or alignment leaves only that flag set; rotate on
// with no angle stores no angle.
TEST(EffectsDialog, ExclusiveFlagsFollowTheLastChoice) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.ResizeEnabled = true;
  vars.RotateEnabled = true;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.RadioButtonInPercentage->click();
  EXPECT_EQ(dialog.SizePages->currentIndex(), 1);
  dialog.RadioButtonInPixels->click();
  EXPECT_EQ(dialog.SizePages->currentIndex(), 0);
  dialog.SpeedButtonCenterAlign->click();
  dialog.SpeedButtonRightAlign->click();
  EXPECT_EQ(dialog.MemoText->document()->defaultTextOption().alignment(), Qt::AlignRight);
  dialog.StoreToSettings();
  EXPECT_TRUE(vars.ResizeInPixels);
  EXPECT_FALSE(vars.ResizeInPercentage);
  EXPECT_FALSE(vars.ResizeOneSide);
  EXPECT_FALSE(vars.TextAlignLeft);
  EXPECT_FALSE(vars.TextAlignCenter);
  EXPECT_TRUE(vars.TextAlignRight);
  EXPECT_TRUE(vars.RotateEnabled);
  EXPECT_FALSE(vars.RotateMinus90 || vars.Rotate90 || vars.Rotate180);
}

// The box and megapixel modes show their own page and store only their own
// flag; the box is the record's new size, and a box of nothing is refused.
TEST(EffectsDialog, FitInBoxAndMegapixelModes) {
  test::TestApp();
  struct Case {
    bool box;
    int page;
  };
  for (const Case c : {Case{true, 3}, Case{false, 4}}) {
    TGlobalVars vars = Defaults();
    vars.ResizeEnabled = true;
    vars.ResizeInPixels = false;
    vars.ResizeFitInBox = c.box;
    vars.ResizeToMegapixels = !c.box;
    vars.NewWidth = 1600;
    vars.NewHeight = 900;
    vars.ResizeMegapixels = 2.25;
    TFormEffects dialog(vars);
    dialog.LoadFromSettings();
    EXPECT_EQ(dialog.SizePages->currentIndex(), c.page);
    EXPECT_EQ(dialog.RadioButtonFitInBox->isChecked(), c.box);
    EXPECT_EQ(dialog.RadioButtonMegapixels->isChecked(), !c.box);
    EXPECT_EQ(dialog.EditBoxWidth->value(), 1600);
    EXPECT_DOUBLE_EQ(dialog.EditMegapixels->value(), 2.25);
    dialog.EditBoxHeight->setValue(1200);
    TGlobalVars stored = Defaults();
    dialog.StoreTo(stored);
    EXPECT_EQ(stored.ResizeFitInBox, c.box);
    EXPECT_EQ(stored.ResizeToMegapixels, !c.box);
    EXPECT_FALSE(stored.ResizeInPixels || stored.ResizeInPercentage || stored.ResizeOneSide);
    EXPECT_EQ(stored.NewHeight, c.box ? 1200 : 900);
    EXPECT_DOUBLE_EQ(stored.ResizeMegapixels, 2.25);
  }
  TGlobalVars vars = Defaults();
  vars.ResizeEnabled = true;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.RadioButtonFitInBox->click();
  EXPECT_EQ(dialog.SizePages->currentIndex(), 3);
  dialog.EditBoxWidth->setValue(0);
  EXPECT_EQ(MessageOf([&] { EXPECT_FALSE(dialog.Validate()); }),
            "The box in Resize tab must be larger than 0 on both sides.");
}

TEST(EffectsDialog, StandardSizesFillTheEdits) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  struct Case {
    QComboBox* list;
    QString item;
    std::vector<std::pair<QSpinBox*, int>> expected;
  };
  const Case cases[] = {
      {dialog.ComboBoxPickSize, "1366 x 768", {{dialog.EditNewWidth, 1366}, {dialog.EditNewHeight, 768}}},
      {dialog.ComboBoxPickSize, "120 x 90", {{dialog.EditNewWidth, 120}, {dialog.EditNewHeight, 90}}},
      {dialog.ComboBoxPercentage, "50% (Half Size)", {{dialog.EditPercentage, 50}}},
      {dialog.ComboBoxPercentage, "500%", {{dialog.EditPercentage, 500}}},
      {dialog.ComboBoxResizeBased, "2000", {{dialog.EditResizeBased, 2000}}},
  };
  for (const Case& c : cases) {
    const int index = c.list->findText(c.item);
    ASSERT_GT(index, 0) << c.item.toStdString();
    c.list->setCurrentIndex(index);
    emit c.list->activated(index);
    for (const auto& [edit, value] : c.expected) EXPECT_EQ(edit->value(), value) << c.item.toStdString();
  }
  // Picking the first entry changes nothing; reopening shows the first entry again.
  dialog.ComboBoxPickSize->setCurrentIndex(0);
  emit dialog.ComboBoxPickSize->activated(0);
  EXPECT_EQ(dialog.EditNewWidth->value(), 120);
  dialog.LoadFromSettings();
  EXPECT_EQ(dialog.ComboBoxPickSize->currentIndex(), 0);
  EXPECT_EQ(dialog.ComboBoxPercentage->currentIndex(), 0);
  EXPECT_EQ(dialog.ComboBoxResizeBased->currentIndex(), 0);
}

// The three messages, each only for its mode and only with Resize on;
// Preview stops at a failed check, otherwise stores and then previews.
TEST(EffectsDialog, ValidateShowsTheMessageOfTheChosenMode) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.ResizeEnabled = true;
  vars.NewHeight = 100;
  TFormEffects dialog(vars);
  int previews = 0;
  dialog.SetPreviewHandler([&](const std::function<bool()>& store) {
    ++previews;
    store();
  });
  dialog.LoadFromSettings();
  QPushButton* preview = nullptr;
  for (auto* button : dialog.findChildren<QPushButton*>())
    if (button->text() == "&Preview") preview = button;
  ASSERT_NE(preview, nullptr);

  EXPECT_EQ(MessageOf([&] { preview->click(); }), "New size in Resize tab must be greatre then 0.");
  EXPECT_EQ(previews, 0);
  EXPECT_EQ(vars.NewHeight, 100);
  dialog.RadioButtonInPercentage->click();
  EXPECT_EQ(MessageOf([&] { EXPECT_FALSE(dialog.Validate()); }), "Percentage in Resize tab must be greatre then 0.");
  dialog.RadioButtonResizeBased->click();
  EXPECT_EQ(MessageOf([&] { EXPECT_FALSE(dialog.Validate()); }),
            "The number of pixels in Resize tab must be greatre then 0.");
  dialog.CheckBoxResize->click();
  EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(dialog.Validate()); }), "");

  dialog.CheckBoxResize->click();
  dialog.EditResizeBased->setValue(800);
  dialog.CheckBoxFlip->click();
  EXPECT_EQ(MessageOf([&] { preview->click(); }), "");
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(vars.ResizeOneSide);
  EXPECT_EQ(vars.OneSidePixels, 800);
  EXPECT_TRUE(vars.FlipEnabled);
}

// OK does not validate: 0 x 100 closes the dialog and is stored.
TEST(EffectsDialog, OkStoresWithoutValidating) {
  test::TestApp();
  QWidget owner;
  owner.setGeometry(0, 0, 1200, 900);
  TGlobalVars vars = Defaults();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFormEffects*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->CheckBoxResize->click();
    dialog->EditNewHeight->setValue(100);
    dialog->accept();
  });
  ShowEffectsDialog(owner, vars, [](const std::function<bool()>&) {});
  EXPECT_TRUE(vars.ResizeEnabled);
  EXPECT_EQ(vars.NewWidth, 0);
  EXPECT_EQ(vars.NewHeight, 100);
}

// Digits, backspace and Enter only in the filtered edits; the text offsets
// take a minus sign. An emptied edit makes the store stop there.
TEST(EffectsDialog, NumberEditsFilterKeysAndReportBadText) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  LineEditOf(dialog.EditNewWidth)->clear();
  QTest::keyClicks(LineEditOf(dialog.EditNewWidth), "1a2-.3");
  EXPECT_EQ(LineEditOf(dialog.EditNewWidth)->text(), "123");
  LineEditOf(dialog.EditTextXOffset)->clear();
  QTest::keyClicks(LineEditOf(dialog.EditTextXOffset), "-12");
  EXPECT_EQ(LineEditOf(dialog.EditTextXOffset)->text(), "-12");

  dialog.CheckBoxResize->setChecked(true);
  LineEditOf(dialog.EditPercentage)->setText("");
  EXPECT_THROW(dialog.StoreToSettings(), std::invalid_argument);
  EXPECT_TRUE(vars.ResizeEnabled);  // stored before the failing box
  EXPECT_EQ(vars.NewWidth, 123);
  EXPECT_EQ(vars.TextXOffset, 0);  // after it: unchanged
  EXPECT_EQ(MessageOf([&] { EXPECT_FALSE(dialog.StoreReportingErrors(dialog)); }), "'' is not a valid integer value");
}

TEST(EffectsDialog, CheckBoxesShowTheirControlsAndTheTabIcon) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.CheckBoxAddWatermarkText->click();
  EXPECT_FALSE(dialog.MemoText->isHidden());
  EXPECT_TRUE(dialog.ColorSelect->isHidden());
  dialog.CheckBoxBackground->click();
  EXPECT_FALSE(dialog.ColorSelect->isHidden());
  EXPECT_FALSE(dialog.Pages()->tabIcon(TFormEffects::kWatermarkText).isNull());
  dialog.CheckBoxAddWatermarkText->click();
  EXPECT_TRUE(dialog.MemoText->isHidden());
  EXPECT_TRUE(dialog.ColorSelect->isHidden());
  EXPECT_TRUE(dialog.Pages()->tabIcon(TFormEffects::kWatermarkText).isNull());
  dialog.CheckBoxRotate->click();
  EXPECT_FALSE(dialog.RadioButtonRotate90->isHidden());
  EXPECT_FALSE(dialog.Pages()->tabIcon(TFormEffects::kRotate).isNull());
}

/// A white 40 x 20 watermark file in `dir`.
std::string WhiteMark(const test::TempDir& dir) {
  TImgView mark;
  test::MakeChecker(mark.Bitmap(), 40, 20, 40, TRGB{255, 255, 255}, TRGB{255, 255, 255});
  const std::string path = dir.File("mark.png");
  EXPECT_TRUE(mark.IO.SaveImageFile(path));
  return path;
}

// Loading the watermark writes its size at once, also when the dialog is cancelled.
TEST(EffectsDialog, LoadingTheWatermarkMeasuresIt) {
  test::TestApp();
  test::TempDir dir;
  QWidget owner;
  TGlobalVars vars = Defaults();
  vars.WatermarkImageEnabled = true;
  vars.WatermarkImageFile = WhiteMark(dir);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFormEffects*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ImageEnView->HasWatermark());
    dialog->reject();
  });
  ShowEffectsDialog(owner, vars, {});
  EXPECT_EQ(vars.WatermarkImageWidth, 40);
  EXPECT_EQ(vars.WatermarkImageHeight, 20);
}

// "..." starts in the current watermark's folder, not at the root.
TEST(EffectsDialog, WatermarkBrowserStartsInTheWatermarksFolder) {
  test::TestApp();
  test::TempDir dir;
  TGlobalVars vars = Defaults();
  vars.WatermarkImageEnabled = true;
  vars.WatermarkImageFile = WhiteMark(dir);
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  QString startedIn = "never asked";
  dialog.SetImageChooser([&](QWidget*, const QString& folder) {
    startedIn = folder;
    return QString();
  });
  dialog.ButtonBrowse->click();
  EXPECT_EQ(startedIn.toStdString(), dir.Path().string());
}

// The dialog keeps its size whichever watermarks are on.
TEST(EffectsDialog, KeepsItsSizeWhenTheTextWatermarkIsEnabled) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.adjustSize();
  dialog.show();
  QApplication::processEvents();
  const QSize before = dialog.size();
  dialog.Pages()->setCurrentIndex(TFormEffects::kWatermarkText);
  dialog.CheckBoxAddWatermarkText->click();
  dialog.CheckBoxBackground->click();
  QApplication::processEvents();
  EXPECT_EQ(dialog.size(), before);
}

// The position list puts the mark on its anchor with zero offsets; dragging
// it writes the offsets from that anchor, and a conversion with the stored
// settings puts the mark on the same pixels of an image of the preview's size.
TEST(EffectsDialog, DraggingTheWatermarkWritesTheOffsetsAConversionUses) {
  test::TestApp();
  test::TempDir dir;
  TGlobalVars vars = Defaults();
  vars.WatermarkImageEnabled = true;
  vars.WatermarkImageFile = WhiteMark(dir);
  vars.WatermarkImageXOffset = 7;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.Pages()->setCurrentIndex(TFormEffects::kWatermarkImage);
  dialog.show();
  WatermarkImagePreview* view = dialog.ImageEnView;
  EXPECT_EQ(view->WatermarkPosition(), (TImgPoint{760 + 7, 330}));

  dialog.cmbPosition->setCurrentIndex(4);  // "Center"
  EXPECT_EQ(dialog.EditXOffset->value(), 0);
  EXPECT_EQ(dialog.EditYOffset->value(), 0);
  EXPECT_EQ(view->WatermarkPosition(), (TImgPoint{380, 165}));

  QWidget* surface = view->viewport();
  const QPoint grab = view->MapFromImage(QPointF(390, 170)).toPoint();
  test::DragMouse(surface, grab, grab + QPoint(-100, 60));
  EXPECT_EQ(view->WatermarkPosition(), (TImgPoint{280, 225}));
  EXPECT_EQ(dialog.EditXOffset->value(), -100);
  EXPECT_EQ(dialog.EditYOffset->value(), 60);

  dialog.StoreToSettings();
  TImageVect converted;
  converted.Bitmap().AllocateFilled(WatermarkImagePreview::kWidth, WatermarkImagePreview::kHeight, pf24RGB, 0);
  ASSERT_TRUE(ApplyImageWatermark(converted, vars));
  const std::string written = dir.File("converted.png");
  ASSERT_TRUE(converted.IO.SaveImageFile(written));
  const QImage image(QString::fromStdString(written));
  ASSERT_EQ(image.size(), QSize(800, 350));
  QRect white;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(255, 255, 255)) white |= QRect(x, y, 1, 1);
  EXPECT_EQ(white, QRect(280, 225, 40, 20));
}

// The text preview is the chain's own text step over the preview's colour,
// redrawn live as the controls change.
TEST(EffectsDialog, TextPreviewDrawsWhatAConversionWrites) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.WatermarkTextEnabled = true;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  const QImage before = dialog.ImageEnVect->Image();
  ASSERT_EQ(before.size(), QSize(800, 300));
  dialog.cmbPositionTxt->setCurrentIndex(0);
  dialog.CheckBoxBackground->click();
  dialog.StoreToSettings();
  TImageVect converted;
  FillPreviewBackground(converted.Bitmap(), 800, 300);
  ASSERT_TRUE(ApplyTextWatermark(converted, vars));
  ImageViewWidget expected;
  expected.SetBitmap(converted.Bitmap());
  EXPECT_NE(dialog.ImageEnVect->Image(), before);
  EXPECT_EQ(dialog.ImageEnVect->Image(), expected.Image());
  // Inside the red box at the top left: opaque blending moves a channel by (new - old) * 255 / 256.
  EXPECT_EQ(dialog.ImageEnVect->Image().pixel(20, 25), qRgb(254, 0, 0));
  EXPECT_EQ(dialog.ImageEnVect->Image().pixel(700, 280), qRgb(43, 48, 64));
}

// A box larger than the preview is shrunk onto it and then anchored, as a
// conversion of an image of the preview's size does it.
TEST(EffectsDialog, TextPreviewShrinksAnOversizedBoxAsAConversionDoes) {
  test::TestApp();
  struct Case {
    int position, width, height, xOffset, yOffset;
    QRect box;
  };
  for (const Case& c : {Case{4, 1000, 400, 0, 0, QRect(0, 0, 800, 300)},  // "Center"
                        Case{8, 900, 50, 0, 0, QRect(0, 250, 800, 50)},   // "Bottom Right"
                        Case{0, 1000, 100, 30, 20, QRect(30, 20, 800, 100)}}) {
    TGlobalVars vars = Defaults();
    vars.WatermarkTextEnabled = true;
    vars.TextBackground = true;
    vars.TextPosition = c.position;
    vars.TextWidth = c.width;
    vars.TextHeight = c.height;
    vars.TextXOffset = c.xOffset;
    vars.TextYOffset = c.yOffset;
    TFormEffects dialog(vars);
    dialog.LoadFromSettings();
    EXPECT_EQ(dialog.ImageEnVect->TextBox(), c.box) << c.position;
    TImageVect converted;
    FillPreviewBackground(converted.Bitmap(), 800, 300);
    ASSERT_TRUE(ApplyTextWatermark(converted, vars));
    ImageViewWidget expected;
    expected.SetBitmap(converted.Bitmap());
    EXPECT_EQ(dialog.ImageEnVect->Image(), expected.Image()) << c.position;
  }
}

// Moving the box by its inside and resizing it by a grip: each release
// writes the box's size and its offsets from the chosen anchor, and the
// preview shows the chain's text step with the stored values.
TEST(EffectsDialog, TextBoxMovesAndResizesWithTheMouse) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.WatermarkTextEnabled = true;
  vars.WatermarkText = " ";  // the box without glyphs
  vars.TextBackground = true;
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  dialog.Pages()->setCurrentIndex(TFormEffects::kWatermarkText);
  dialog.show();
  WatermarkTextPreview* view = dialog.ImageEnVect;
  QWidget* surface = view->viewport();
  const auto at = [&](int x, int y) { return view->MapFromImage(QPointF(x, y)).toPoint(); };
  ASSERT_EQ(view->TextBox(), QRect(300, 250, 500, 50));  // "Bottom Right", 500 x 50

  test::DragMouse(surface, at(400, 270), at(200, 170));
  EXPECT_EQ(view->TextBox(), QRect(100, 150, 500, 50));
  EXPECT_EQ(dialog.EditTextXOffset->value(), -200);
  EXPECT_EQ(dialog.EditTextYOffset->value(), -100);
  EXPECT_EQ(dialog.EditTextWidth->value(), 500);

  // The bottom-right grip: a 400 x 80 box, whose anchor is (400, 220).
  test::DragMouse(surface, at(599, 199), at(499, 229));
  EXPECT_EQ(view->TextBox(), QRect(100, 150, 400, 80));
  EXPECT_EQ(dialog.EditTextWidth->value(), 400);
  EXPECT_EQ(dialog.EditTextHeight->value(), 80);
  EXPECT_EQ(dialog.EditTextXOffset->value(), -300);
  EXPECT_EQ(dialog.EditTextYOffset->value(), -70);

  // The left grip pulled past the right edge stops at the smallest box.
  test::DragMouse(surface, at(100, 189), at(700, 189));
  EXPECT_EQ(view->TextBox(), QRect(492, 150, WatermarkTextPreview::kMinimumBoxSize, 80));
  test::DragMouse(surface, at(495, 165), at(495 - 392, 165));  // back by its inside, clear of the grips
  EXPECT_EQ(view->TextBox().topLeft(), QPoint(100, 150));

  dialog.StoreToSettings();
  EXPECT_EQ(vars.TextWidth, WatermarkTextPreview::kMinimumBoxSize);
  EXPECT_EQ(vars.TextHeight, 80);
  TImageVect converted;
  FillPreviewBackground(converted.Bitmap(), 800, 300);
  ASSERT_TRUE(ApplyTextWatermark(converted, vars));
  ImageViewWidget expected;
  expected.SetBitmap(converted.Bitmap());
  EXPECT_EQ(view->Image(), expected.Image());
  EXPECT_EQ(view->Image().pixel(103, 200), qRgb(254, 0, 0));  // inside the red box
  EXPECT_EQ(view->Image().pixel(120, 200), qRgb(43, 48, 64));

  // A press outside the box moves nothing.
  test::DragMouse(surface, at(700, 20), at(600, 40));
  EXPECT_EQ(view->TextBox().topLeft(), QPoint(100, 150));

  // Another position puts the box on its anchor with both offsets 0.
  dialog.cmbPositionTxt->setCurrentIndex(4);  // "Center"
  EXPECT_EQ(dialog.EditTextXOffset->value(), 0);
  EXPECT_EQ(dialog.EditTextYOffset->value(), 0);
  EXPECT_EQ(view->TextBox(), QRect(396, 110, WatermarkTextPreview::kMinimumBoxSize, 80));
}

// The colour button beside "Font" sets the font colour, which the preview
// draws and OK stores as colour text.
TEST(EffectsDialog, FontColorButtonSetsTheTextColour) {
  test::TestApp();
  TGlobalVars vars = Defaults();
  vars.WatermarkTextEnabled = true;
  vars.TextPosition = 0;
  vars.TextFontSize = 40;
  vars.WatermarkText = "MMMM";
  TFormEffects dialog(vars);
  dialog.LoadFromSettings();
  ASSERT_FALSE(dialog.ButtonFontColor->isHidden());
  EXPECT_EQ(dialog.ButtonFontColor->toolTip(), "Font Color");
  QTimer::singleShot(0, [] {
    auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(colours, nullptr);
    colours->setCurrentColor(QColor(0, 255, 0));
    colours->accept();
  });
  dialog.ButtonFontColor->click();
  EXPECT_EQ(dialog.TextFontColor(), QColor(0, 255, 0));
  bool green = false;
  const QImage image = dialog.ImageEnVect->Image();
  for (int y = 0; y < 50 && !green; ++y)
    for (int x = 0; x < 200 && !green; ++x) green = image.pixel(x, y) == qRgb(0, 254, 0);
  EXPECT_TRUE(green);
  dialog.StoreToSettings();
  EXPECT_EQ(vars.TextFontColor, "clLime");
}

}  // namespace
}  // namespace rasterra
