// The "Watermark Text" page of the effects dialog: its controls, the live
// preview with its movable text box, the font and the colours.
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "effects/placement.h"
#include "engine/globals.h"
#include "ui/settings/effects_dialog.h"
#include "ui/settings/effects_dialog_controls.h"
#include "ui/settings/watermark_text_preview.h"

namespace rasterra {

using effects_dialog::Caption;
using effects_dialog::SetShown;

namespace {

/// Three short bars and a long one, lined up as the alignment shows them.
QIcon AlignmentGlyph(Qt::Alignment alignment, QColor colour) {
  // Draws four bars, each 2 px high, at y = 2, 6, 10 and 14 on a transparent 16×16 pixmap. For the
  // 8 px bar, x is 1 for left, 15 − 8 = 7 for right, and (16 − 8) / 2 = 4 for centre.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const int widths[] = {14, 8, 14, 10};
  for (int row = 0; row < 4; ++row) {
    const int w = widths[row];
    const int x = alignment == Qt::AlignLeft ? 1 : alignment == Qt::AlignRight ? 15 - w : (16 - w) / 2;
    painter.fillRect(x, 2 + row * 4, w, 2, colour);
  }
  return QIcon(pixmap);
}

/// Fills a colour button with `colour`.
void ShowSwatch(QToolButton* button, QColor colour) {
  // colour.name() gives "#rrggbb", so any alpha is not shown in the swatch.
  button->setStyleSheet(
      QString("QToolButton { background: %1; border: 1px solid palette(mid); }").arg(colour.name()));
}

}  // namespace

// Builds the page and connects its controls. Everything except the enabling check box and
// ColorSelect goes into m_watermarkTextControls, so that CheckBoxAddWatermarkTextClick can show or
// hide all of it together.
QWidget* TFormEffects::CreateWatermarkTextPage() {
  auto* page = new QWidget;
  CheckBoxAddWatermarkText = new QCheckBox("Add watermark Text", page);
  // The handler is connected to clicked rather than toggled, so setChecked in LoadFromSettings
  // does not fire it; LoadFromSettings calls the handler itself.
  connect(CheckBoxAddWatermarkText, &QCheckBox::clicked, this, &TFormEffects::CheckBoxAddWatermarkTextClick);

  MemoText = new QPlainTextEdit(page);
  MemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoText->setFixedHeight(64);

  // The glyph colour is taken from the palette once, when the page is built.
  const QColor glyph = palette().color(QPalette::WindowText);
  // A QButtonGroup is exclusive by default, so at most one alignment button stays checked.
  auto* alignment = new QButtonGroup(this);
  auto makeAlign = [&](Qt::Alignment a, const QString& tip) {
    auto* button = new QToolButton(page);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(AlignmentGlyph(a, glyph));
    button->setToolTip(tip);
    alignment->addButton(button);
    // AlignmentClick only updates the memo. The preview is redrawn by the toggled connections
    // further down.
    connect(button, &QToolButton::clicked, this, &TFormEffects::AlignmentClick);
    return button;
  };
  SpeedButtonLeftAlign = makeAlign(Qt::AlignLeft, "Align Left");
  SpeedButtonCenterAlign = makeAlign(Qt::AlignHCenter, "Center");
  SpeedButtonRightAlign = makeAlign(Qt::AlignRight, "Align Right");

  CheckBoxTextShadow = new QCheckBox("Shadow", page);
  CheckBoxBackground = new QCheckBox("Background", page);
  ColorSelect = new QToolButton(page);
  ColorSelect->setFixedSize(32, 32);
  ColorSelect->setToolTip("Select Color");
  connect(ColorSelect, &QToolButton::clicked, this, &TFormEffects::ColorSelectClick);
  // ColorSelect is shown only when both the text watermark and its background are checked.
  // CheckBoxAddWatermarkTextClick applies the same rule.
  connect(CheckBoxBackground, &QCheckBox::clicked, this,
          [this] { SetShown(ColorSelect, CheckBoxAddWatermarkText->isChecked() && CheckBoxBackground->isChecked()); });
  auto* font = new QPushButton("Font", page);
  connect(font, &QPushButton::clicked, this, &TFormEffects::ButtonFontClick);
  ButtonFontColor = new QToolButton(page);
  // The font colour button is given the push button's height so the two line up in the row.
  ButtonFontColor->setFixedSize(32, font->sizeHint().height());
  ButtonFontColor->setToolTip("Font Color");
  ButtonFontColor->setAccessibleName("Font Color");
  connect(ButtonFontColor, &QToolButton::clicked, this, &TFormEffects::ButtonFontColorClick);
  LabelFont = new QLabel(page);
  auto* insertVariable = new QPushButton("Insert a Variable", page);

  auto* styleRow = new QHBoxLayout;
  styleRow->addWidget(SpeedButtonLeftAlign);
  styleRow->addWidget(SpeedButtonCenterAlign);
  styleRow->addWidget(SpeedButtonRightAlign);
  styleRow->addSpacing(8);
  styleRow->addWidget(CheckBoxTextShadow);
  styleRow->addWidget(CheckBoxBackground);
  styleRow->addWidget(ColorSelect);
  styleRow->addSpacing(8);
  styleRow->addWidget(font);
  styleRow->addWidget(ButtonFontColor);
  styleRow->addWidget(LabelFont, 1);
  styleRow->addWidget(insertVariable);

  cmbPositionTxt = new QComboBox(page);
  cmbPositionTxt->addItems(effects_dialog::PositionNames());
  EditTextXOffset = NumberEdit(-32766, 32767, false);
  EditTextYOffset = NumberEdit(-32766, 32767, false);
  EditTextWidth = NumberEdit(0, 32767, false);
  EditTextHeight = NumberEdit(0, 32767, false);
  // The slider runs from 0 to 255, with a tick every 16.
  TrackBarTextTransparency = new QSlider(Qt::Horizontal, page);
  TrackBarTextTransparency->setRange(0, 255);
  TrackBarTextTransparency->setTickInterval(16);
  TrackBarTextTransparency->setTickPosition(QSlider::TicksBelow);
  EditTextTransparency = NumberEdit(0, 255, true);

  auto* offsetRow = new QHBoxLayout;
  offsetRow->addWidget(EditTextXOffset);
  offsetRow->addWidget(EditTextYOffset);
  offsetRow->addStretch(1);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(EditTextWidth);
  sizeRow->addWidget(EditTextHeight);
  sizeRow->addStretch(1);
  auto* transparencyRow = new QHBoxLayout;
  transparencyRow->addWidget(TrackBarTextTransparency, 1);
  transparencyRow->addWidget(EditTextTransparency);
  auto* form = new QFormLayout;
  form->addRow(Caption("Position:", cmbPositionTxt), cmbPositionTxt);
  form->addRow(Caption("XY Offset:", EditTextXOffset), offsetRow);
  form->addRow(Caption("Memo Width && Height:", EditTextWidth), sizeRow);
  form->addRow(Caption("Transparency:", TrackBarTextTransparency), transparencyRow);
  // Collects the label widget of each of the four form rows, so the captions hide together with
  // their controls.
  for (int row = 0; row < form->rowCount(); ++row)
    m_watermarkTextControls.push_back(form->itemAt(row, QFormLayout::LabelRole)->widget());
  m_watermarkTextControls.insert(m_watermarkTextControls.end(),
                                 {MemoText, SpeedButtonLeftAlign, SpeedButtonCenterAlign, SpeedButtonRightAlign,
                                  CheckBoxTextShadow, CheckBoxBackground, font, ButtonFontColor, LabelFont, insertVariable,
                                  cmbPositionTxt, EditTextXOffset, EditTextYOffset, EditTextWidth, EditTextHeight,
                                  TrackBarTextTransparency, EditTextTransparency});

  // The preview is also in m_watermarkTextControls, so it hides when the text watermark is off.
  ImageEnVect = new WatermarkTextPreview(page);
  m_watermarkTextControls.push_back(ImageEnVect);
  // When the user drags or resizes the text box in the preview, the new rectangle comes back
  // through TextBoxReleased.
  connect(ImageEnVect, &WatermarkTextPreview::TextBoxReleased, this, &TFormEffects::TextBoxReleased);
  // toggled and valueChanged also fire on changes made in code, so every redraw is skipped while
  // m_updating is set.
  const auto rebuild = [this] {
    if (!m_updating) RebuildTextPreview();
  };
  connect(MemoText, &QPlainTextEdit::textChanged, this, rebuild);
  for (QCheckBox* box : {CheckBoxTextShadow, CheckBoxBackground}) connect(box, &QCheckBox::toggled, this, rebuild);
  for (QToolButton* b : {SpeedButtonLeftAlign, SpeedButtonCenterAlign, SpeedButtonRightAlign})
    connect(b, &QToolButton::toggled, this, rebuild);
  // A change of anchor goes to cmbPositionTxtChange, which zeroes the offsets before redrawing.
  connect(cmbPositionTxt, &QComboBox::currentIndexChanged, this, &TFormEffects::cmbPositionTxtChange);
  for (QSpinBox* edit : {EditTextXOffset, EditTextYOffset}) connect(edit, &QSpinBox::valueChanged, this, rebuild);
  // The slider copies its value into the spin box with m_updating set, so the spin box's handler
  // does not write back to the slider; then the preview is redrawn.
  connect(TrackBarTextTransparency, &QSlider::valueChanged, this, [this](int value) {
    if (m_updating) return;
    m_updating = true;
    EditTextTransparency->setValue(value);
    m_updating = false;
    RebuildTextPreview();
  });
  // Typing in the spin box moves the slider. The slider's handler then redraws the preview;
  // setting the spin box to its own value emits nothing, so there is no loop.
  connect(EditTextTransparency, &QSpinBox::valueChanged, this, [this](int value) {
    if (!m_updating) TrackBarTextTransparency->setValue(value);
  });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBoxAddWatermarkText);
  layout->addWidget(MemoText);
  layout->addLayout(styleRow);
  layout->addLayout(form);
  layout->addWidget(ImageEnVect);
  layout->addStretch(1);
  return page;
}

// Runs on a click and once from LoadFromSettings. SetShown keeps the hidden controls' space, so
// the page does not resize.
void TFormEffects::CheckBoxAddWatermarkTextClick() {
  if (m_updating) return;
  const bool on = CheckBoxAddWatermarkText->isChecked();
  for (QWidget* w : m_watermarkTextControls) SetShown(w, on);
  SetShown(ColorSelect, on && CheckBoxBackground->isChecked());
  // Marks the Watermark Text tab as on or off.
  UpdateTabIcon(kWatermarkText, on);
  if (on) RebuildTextPreview();
}

void TFormEffects::RebuildTextPreview() {
  // The settings are taken from a copy of m_vars with the current controls written over it, so the
  // preview shows edits that are not yet stored.
  TGlobalVars settings = m_vars;
  try {
    StoreTo(settings);
  } catch (const std::invalid_argument&) {
    return;  // a number being typed; the next change redraws
  }
  ImageEnVect->ShowText(settings);
}

// Offsets are measured from the anchor, so a new anchor starts at offset 0 × 0. Both edits change
// under m_updating, and the preview is redrawn once at the end.
void TFormEffects::cmbPositionTxtChange() {
  if (m_updating) return;
  m_updating = true;
  EditTextXOffset->setValue(0);
  EditTextYOffset->setValue(0);
  m_updating = false;
  RebuildTextPreview();
}

// The anchor is computed for the box's own size inside the preview's kWidth × kHeight. The offset
// is the box position minus the anchor. For example, a box at (40, 30) with its anchor at (10, 10)
// stores offsets 30 and 20.
void TFormEffects::TextBoxReleased(QRect box) {
  const TImgPoint anchor = AnchorPosition(cmbPositionTxt->currentIndex(), WatermarkTextPreview::kWidth,
                                          WatermarkTextPreview::kHeight, box.width(), box.height());
  m_updating = true;
  EditTextWidth->setValue(box.width());
  EditTextHeight->setValue(box.height());
  EditTextXOffset->setValue(box.x() - anchor.x);
  EditTextYOffset->setValue(box.y() - anchor.y);
  m_updating = false;
  RebuildTextPreview();
}

void TFormEffects::ButtonFontClick() {
  if (m_updating) return;
  bool ok = false;
  // Only scalable fonts are offered. On cancel ok stays false, and the font and preview are left
  // unchanged.
  const QFont chosen = QFontDialog::getFont(&ok, m_font, this, "Font", QFontDialog::ScalableFonts);
  if (!ok) return;
  SetTextFont(chosen, m_fontColor);
  RebuildTextPreview();
}

void TFormEffects::ButtonFontColorClick() {
  if (m_updating) return;
  // getColor returns an invalid colour on cancel, which leaves everything as it was.
  const QColor chosen = QColorDialog::getColor(m_fontColor, this, "Font Color");
  if (!chosen.isValid()) return;
  SetTextFont(m_font, chosen);
  RebuildTextPreview();
}

void TFormEffects::ColorSelectClick() {
  if (m_updating) return;
  const QColor chosen = QColorDialog::getColor(m_backgroundColor, this);
  if (!chosen.isValid()) return;
  SetBackgroundColor(chosen);
  RebuildTextPreview();
}

void TFormEffects::AlignmentClick() {
  if (m_updating) return;
  // Right is checked before centre, and anything else counts as left. This only sets the memo's
  // own alignment.
  const Qt::Alignment a = SpeedButtonRightAlign->isChecked()    ? Qt::AlignRight
                          : SpeedButtonCenterAlign->isChecked() ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
  QTextOption option = MemoText->document()->defaultTextOption();
  option.setAlignment(a);
  MemoText->document()->setDefaultTextOption(option);
}

// Stores the background colour and repaints its swatch. Callers redraw the preview themselves.
void TFormEffects::SetBackgroundColor(QColor colour) {
  m_backgroundColor = colour;
  ShowSwatch(ColorSelect, colour);
}

// Keeps the font and colour that StoreTo saves, and shows them as a swatch and as a "family, size"
// label, for example "Serif, 12".
void TFormEffects::SetTextFont(const QFont& font, QColor colour) {
  m_font = font;
  m_fontColor = colour;
  ShowSwatch(ButtonFontColor, colour);
  LabelFont->setText(QString("%1, %2").arg(font.family()).arg(font.pointSize()));
}

}  // namespace rasterra
