// Loading, storing and checking the effects dialog's values.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "effects/color_text.h"
#include "engine/globals.h"
#include "ui/app/app_title.h"
#include "ui/settings/effects_dialog.h"

namespace rasterra {

namespace {

/// An index into `list`, or no selection when it lies outside.
void SelectIndex(QComboBox* list, int index) { list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1); }

int ReadNumber(const QSpinBox* edit) { return DialogTextToInt(edit->text().toStdString()); }

QColor ColourOf(const std::string& text, QColor fallback) {
  const std::optional<TRGB> colour = TextToColor(text);
  return colour ? QColor(colour->r, colour->g, colour->b) : fallback;
}

std::string TextOf(QColor colour) {
  TRGB rgb{};
  rgb.r = static_cast<std::uint8_t>(colour.red());
  rgb.g = static_cast<std::uint8_t>(colour.green());
  rgb.b = static_cast<std::uint8_t>(colour.blue());
  return ColorToText(rgb);
}

// Lines of the memo are CR LF separated in the settings record.
QString MemoFromSettings(const std::string& text) {
  return QString::fromStdString(text).replace("\r\n", "\n");
}

std::string MemoToSettings(const QString& text) {
  QString copy = text;
  return copy.replace("\n", "\r\n").toStdString();
}

}  // namespace

// Setting a control's value can fire its signal, so m_updating stays true while every control is
// filled in; the handlers on this dialog's text page check it and return early. That keeps them
// from running on half-loaded values.
void TFormEffects::LoadFromSettings() {
  m_updating = true;
  const TGlobalVars& v = m_vars;
  CheckBoxResize->setChecked(v.ResizeEnabled);
  CheckBoxFastDownscale->setChecked(v.FastDownscale);
  // SelectIndex leaves the list with no selection when the stored index is out of range, instead
  // of clamping it.
  SelectIndex(ComboBoxResampleFilter, v.ResampleFilter);
  RadioButtonInPixels->setChecked(v.ResizeInPixels);
  RadioButtonInPercentage->setChecked(v.ResizeInPercentage);
  RadioButtonResizeBased->setChecked(v.ResizeOneSide);
  // A QSpinBox clamps setValue to its range, so an out-of-range stored size is shown at the
  // nearest limit.
  EditNewWidth->setValue(v.NewWidth);
  EditNewHeight->setValue(v.NewHeight);
  EditPercentage->setValue(v.ResizePercentage);
  SelectIndex(ComboBoxPredefined, v.PredefinedSide);
  EditResizeBased->setValue(v.OneSidePixels);
  // These three lists are reset to their first entry on each load; StoreTo never reads them.
  for (QComboBox* list : {ComboBoxPickSize, ComboBoxPercentage, ComboBoxResizeBased}) list->setCurrentIndex(0);
  // Set after the first three modes, so that either of these wins.
  if (v.ResizeFitInBox) RadioButtonFitInBox->setChecked(true);
  // If both flags are set, the megapixels button is checked last and so is the one left checked.
  if (v.ResizeToMegapixels) RadioButtonMegapixels->setChecked(true);
  // The box edits start from NewWidth and NewHeight because StoreTo writes the box back into those
  // two fields when fit-in-box mode is chosen.
  EditBoxWidth->setValue(v.NewWidth);
  EditBoxHeight->setValue(v.NewHeight);
  EditMegapixels->setValue(v.ResizeMegapixels);
  CheckBoxNoEnlarge->setChecked(v.ResizeNoEnlarge);

  CheckBoxFlip->setChecked(v.FlipEnabled);
  CheckBoxFlipHorizontally->setChecked(v.FlipHorizontally);
  CheckBoxFlipVertically->setChecked(v.FlipVertically);

  CheckBoxRotate->setChecked(v.RotateEnabled);
  RadioButtonRotatex90->setChecked(v.RotateMinus90);
  RadioButtonRotate90->setChecked(v.Rotate90);
  RadioButtonRotatex180->setChecked(v.Rotate180);

  CheckBoxAddWatermark->setChecked(v.WatermarkImageEnabled);
  EditWatermark->setText(QString::fromStdString(v.WatermarkImageFile));
  // The slider and its spin box are both set here because the handlers that keep them equal are
  // off while m_updating is true. StoreTo reads only the slider.
  TrackBarTransparency->setValue(v.WatermarkImageTransparency);
  EditTransparency->setValue(v.WatermarkImageTransparency);
  SelectIndex(cmbPosition, v.WatermarkImagePosition);
  EditXOffset->setValue(v.WatermarkImageXOffset);
  EditYOffset->setValue(v.WatermarkImageYOffset);

  CheckBoxAddWatermarkText->setChecked(v.WatermarkTextEnabled);
  MemoText->setPlainText(MemoFromSettings(v.WatermarkText));
  SpeedButtonLeftAlign->setChecked(v.TextAlignLeft);
  SpeedButtonCenterAlign->setChecked(v.TextAlignCenter);
  SpeedButtonRightAlign->setChecked(v.TextAlignRight);
  CheckBoxTextShadow->setChecked(v.TextShadow);
  CheckBoxBackground->setChecked(v.TextBackground);
  SetBackgroundColor(ColourOf(v.TextBackgroundColor, Qt::red));
  // TextFontStyle holds these bits: 1 bold, 2 italic, 4 underline, 8 strike-out. For example, 5
  // gives bold and underline.
  QFont font(QString::fromStdString(v.TextFontName));
  font.setPointSize(v.TextFontSize);
  font.setBold(v.TextFontStyle & 1);
  font.setItalic(v.TextFontStyle & 2);
  font.setUnderline(v.TextFontStyle & 4);
  font.setStrikeOut(v.TextFontStyle & 8);
  // SetTextFont also repaints the colour swatch and the font label. A colour text that TextToColor
  // cannot read falls back to white here and to red for the background.
  SetTextFont(font, ColourOf(v.TextFontColor, Qt::white));
  SelectIndex(cmbPositionTxt, v.TextPosition);
  EditTextXOffset->setValue(v.TextXOffset);
  EditTextYOffset->setValue(v.TextYOffset);
  EditTextWidth->setValue(v.TextWidth);
  EditTextHeight->setValue(v.TextHeight);
  TrackBarTextTransparency->setValue(v.TextTransparency);
  EditTextTransparency->setValue(v.TextTransparency);
  m_updating = false;

  // These handlers run only after m_updating is cleared, because each one returns early while it
  // is set. They bring visibility, tab icons and memo alignment in line with the loaded values.
  CheckBoxResizeClick();
  ResizeModeClick();
  CheckBoxFlipClick();
  CheckBoxRotateClick();
  CheckBoxAddWatermarkClick();
  CheckBoxAddWatermarkTextClick();
  AlignmentClick();
}

// Writes into the dialog's own m_vars. RebuildTextPreview calls StoreTo on a copy instead, so that
// drawing the preview never changes m_vars.
void TFormEffects::StoreToSettings() { StoreTo(m_vars); }

// Reads every control into v and changes no widget. Numbers go through ReadNumber, which parses
// the text a spin box currently shows.
void TFormEffects::StoreTo(TGlobalVars& v) const {
  v.ResizeEnabled = CheckBoxResize->isChecked();
  v.FastDownscale = CheckBoxFastDownscale->isChecked();
  // currentIndex() is -1 when the list has no selection, and -1 is stored as it is.
  v.ResampleFilter = ComboBoxResampleFilter->currentIndex();
  v.ResizeInPixels = RadioButtonInPixels->isChecked();
  v.ResizeInPercentage = RadioButtonInPercentage->isChecked();
  v.ResizeOneSide = RadioButtonResizeBased->isChecked();
  v.NewWidth = ReadNumber(EditNewWidth);
  v.NewHeight = ReadNumber(EditNewHeight);
  v.ResizePercentage = ReadNumber(EditPercentage);
  v.PredefinedSide = ComboBoxPredefined->currentIndex();
  v.OneSidePixels = ReadNumber(EditResizeBased);
  v.ResizeFitInBox = RadioButtonFitInBox->isChecked();
  v.ResizeToMegapixels = RadioButtonMegapixels->isChecked();
  // The box is NewWidth x NewHeight too; its own boxes give them in that mode.
  if (v.ResizeFitInBox) {
    v.NewWidth = ReadNumber(EditBoxWidth);
    v.NewHeight = ReadNumber(EditBoxHeight);
  }
  // Megapixels come from value() rather than ReadNumber, so the fractional part is kept.
  v.ResizeMegapixels = EditMegapixels->value();
  v.ResizeNoEnlarge = CheckBoxNoEnlarge->isChecked();

  v.FlipEnabled = CheckBoxFlip->isChecked();
  v.FlipHorizontally = CheckBoxFlipHorizontally->isChecked();
  v.FlipVertically = CheckBoxFlipVertically->isChecked();

  v.RotateEnabled = CheckBoxRotate->isChecked();
  v.RotateMinus90 = RadioButtonRotatex90->isChecked();
  v.Rotate90 = RadioButtonRotate90->isChecked();
  v.Rotate180 = RadioButtonRotatex180->isChecked();

  v.WatermarkImageEnabled = CheckBoxAddWatermark->isChecked();
  v.WatermarkImageFile = EditWatermark->text().toStdString();
  // Only the slider is read. The text page's handlers keep its spin box equal to it.
  v.WatermarkImageTransparency = TrackBarTransparency->value();
  v.WatermarkImagePosition = cmbPosition->currentIndex();
  v.WatermarkImageXOffset = ReadNumber(EditXOffset);
  v.WatermarkImageYOffset = ReadNumber(EditYOffset);

  v.WatermarkTextEnabled = CheckBoxAddWatermarkText->isChecked();
  v.WatermarkText = MemoToSettings(MemoText->toPlainText());
  v.TextAlignLeft = SpeedButtonLeftAlign->isChecked();
  v.TextAlignCenter = SpeedButtonCenterAlign->isChecked();
  v.TextAlignRight = SpeedButtonRightAlign->isChecked();
  v.TextShadow = CheckBoxTextShadow->isChecked();
  v.TextBackground = CheckBoxBackground->isChecked();
  // The colours are saved as text made by ColorToText. Alpha is dropped.
  v.TextBackgroundColor = TextOf(m_backgroundColor);
  v.TextFontName = m_font.family().toStdString();
  v.TextFontSize = m_font.pointSize();
  v.TextFontColor = TextOf(m_fontColor);
  // This packs the font style back into the same bits LoadFromSettings unpacks. For example, bold
  // and italic give 1 | 2 = 3.
  v.TextFontStyle = (m_font.bold() ? 1 : 0) | (m_font.italic() ? 2 : 0) | (m_font.underline() ? 4 : 0) |
                    (m_font.strikeOut() ? 8 : 0);
  v.TextPosition = cmbPositionTxt->currentIndex();
  v.TextXOffset = ReadNumber(EditTextXOffset);
  v.TextYOffset = ReadNumber(EditTextYOffset);
  v.TextWidth = ReadNumber(EditTextWidth);
  v.TextHeight = ReadNumber(EditTextHeight);
  v.TextTransparency = TrackBarTextTransparency->value();
}

// Checks only the resize mode whose radio button is on, and shows only the first message that
// applies. The megapixels mode has no check here.
bool TFormEffects::Validate() {
  // With resizing off, none of the resize numbers matter.
  if (!CheckBoxResize->isChecked()) return true;
  const char* message = nullptr;
  if (RadioButtonInPixels->isChecked() && (ReadNumber(EditNewWidth) <= 0 || ReadNumber(EditNewHeight) <= 0))
    message = "New size in Resize tab must be greatre then 0.";
  else if (RadioButtonInPercentage->isChecked() && ReadNumber(EditPercentage) <= 0)
    message = "Percentage in Resize tab must be greatre then 0.";
  else if (RadioButtonResizeBased->isChecked() && ReadNumber(EditResizeBased) <= 0)
    message = "The number of pixels in Resize tab must be greatre then 0.";
  else if (RadioButtonFitInBox->isChecked() && (ReadNumber(EditBoxWidth) <= 0 || ReadNumber(EditBoxHeight) <= 0))
    message = "The box in Resize tab must be larger than 0 on both sides.";
  if (!message) return true;
  // A modal message box parented to this dialog. The function returns false after the user closes
  // it.
  QMessageBox box(QMessageBox::Information, ApplicationTitle(), message, QMessageBox::Ok, this);
  box.exec();
  return false;
}

}  // namespace rasterra
