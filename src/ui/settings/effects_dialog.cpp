/*
 * Builds the Effects dialog's five tab pages, wires each control's signal to a handler, and keeps
 * every effect's controls and tab icon in step with its check box. All handlers share the
 * m_updating flag. A handler that sets controls from code raises the flag, so the handlers those
 * changes trigger return at once. In the image watermark page, the offset edits and the dragged
 * position in the preview are kept consistent through the anchor of the chosen position.
 * ShowEffectsDialog creates, loads, shows and stores the dialog, and "&Preview" validates before
 * handing a storing callback to the preview handler.
 */
#include "ui/settings/effects_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "effects/placement.h"
#include "engine/globals.h"
#include "ui/app/app_title.h"
#include "ui/app/dialog_placement.h"
#include "ui/settings/effects_dialog_controls.h"
#include "ui/main_window/image_open_dialog.h"
#include "ui/settings/settings_dialog_frame.h"
#include "ui/settings/watermark_preview.h"
#include "ui/settings/watermark_text_preview.h"

namespace rasterra {

namespace {

/// Accepts only digits, backspace and Enter; every other key is dropped.
class DigitKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the event. Events other than key presses, key releases included, go to
  // the base filter unchanged. A key press counts as a digit only when its text is exactly one
  // character from '0' to '9'. Keys with empty or longer text, such as arrows, Delete or
  // modifiers, are dropped unless they are Backspace, Return or Enter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // For example, pressing "7" gives text "7" of size 1 and passes. Pressing Shift alone gives
    // empty text, so `digit` is false.
    const bool digit = key->text().size() == 1 && key->text()[0] >= '0' && key->text()[0] <= '9';
    const bool allowed = digit || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                         key->key() == Qt::Key_Enter;
    return !allowed;
  }
};

/// The watermark browse filter: every pattern first, then one entry per format.
QStringList WatermarkImageFilters() {
  // Pairs of display name and space-separated glob patterns. Their order here is the order of the
  // entries in the browse filter list.
  const std::pair<const char*, const char*> entries[] = {
      {"TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)", "*.tif *.tiff *.fax *.g3n *.g3f"},
      {"JPEG Bitmap (JPG;JPEG;JPE)", "*.jpg *.jpeg *.jpe"},
      {"PaintBrush (PCX)", "*.pcx"},
      {"Windows Bitmap (BMP;DIB;RLE)", "*.bmp *.dib *.rle"},
      {"Windows Icon (ICO)", "*.ico"},
      {"Windows Cursor (CUR)", "*.cur"},
      {"Portable Network Graphics (PNG)", "*.png"},
      {"Windows Metafile (WMF)", "*.wmf"},
      {"Enhanced Windows Metafile (EMF)", "*.emf"},
      {"Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)", "*.tga *.targa *.vda *.icb *.vst *.pix"},
      {"Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)", "*.pxm *.ppm *.pgm *.pbm"},
      {"JPEG2000 (JP2)", "*.jp2"},
      {"JPEG2000 Code Stream (J2K;JPC;J2C)", "*.j2k *.jpc *.j2c"},
      {"Video for Windows (AVI)", "*.avi"},
  };
  QStringList all;
  QStringList filters;
  // Each entry adds its patterns to the combined list and becomes "name (patterns)", e.g.
  // "PaintBrush (PCX) (*.pcx)".
  for (const auto& [name, patterns] : entries) {
    all << patterns;
    filters << QString("%1 (%2)").arg(name, patterns);
  }
  // The combined entry joins all patterns with spaces, from "*.tif" through "*.avi". Because it is
  // prepended, it is the first filter, which the file dialog selects by default.
  filters.prepend(QString("All graphics (%1)").arg(all.join(' ')));
  return filters;
}

}  // namespace

namespace effects_dialog {

// Nine names in row order, so index 0 is top left and 8 is bottom right. cmbPosition's index
// equals this list's index and is handed to WatermarkPlacement and AnchorPosition as the position.
const QStringList& PositionNames() {
  static const QStringList names = {"Top Left",     "Top Center",  "Top Right",     "Center Left", "Center",
                                    "Center Right", "Bottom Left", "Bottom Center", "Bottom Right"};
  return names;
}

// The label's mnemonic, if its text has one, moves focus to `buddy`; the label itself is parented
// later by the layout that receives it.
QLabel* Caption(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

// Retaining the size when hidden keeps the widget's space in its layout. Switching an effect off
// therefore neither shrinks nor reflows the page, which the fixed-size dialog relies on.
void SetShown(QWidget* control, bool shown) {
  QSizePolicy policy = control->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  control->setSizePolicy(policy);
  control->setVisible(shown);
}

}  // namespace effects_dialog

using effects_dialog::Caption;
using effects_dialog::SetShown;

// Installs a default image chooser built on ImageOpenDialog. SetImageChooser can replace it before
// the browse button is used.
TFormEffects::TFormEffects(TGlobalVars& vars, QWidget* parent) : QDialog(parent), m_vars(vars) {
  SetUpSettingsDialog(*this, "Effects");
  // Returns the first selected file, or an empty string when the dialog is cancelled or nothing is
  // selected. ButtonBrowseClick treats the empty string as no choice.
  m_chooseImage = [](QWidget* owner, const QString& folder) {
    ImageOpenDialog dialog(owner, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(WatermarkImageFilters());
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
  };

  m_pages = new QTabWidget(this);
  m_pages->addTab(CreateResizePage(), "Resize");
  m_pages->addTab(CreateFlipPage(), "Flip");
  m_pages->addTab(CreateRotatePage(), "Ratate");
  m_pages->addTab(CreateWatermarkImagePage(), "Watermark Image");
  m_pages->addTab(CreateWatermarkTextPage(), "Watermark Text");
  // Every switch to the text watermark tab reruns that page's check box handler, not only the
  // first one.
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == kWatermarkText) CheckBoxAddWatermarkTextClick();
  });
  // A tab grows by its icon when its effect is switched on; room for every
  // icon is kept from the start, so that the dialog keeps its size.
  for (int page = 0; page < m_pages->count(); ++page) UpdateTabIcon(static_cast<Page>(page), true);
  m_pages->setMinimumSize(m_pages->sizeHint());
  // Every tab is then left without an icon until a check box handler turns its effect on.
  for (int page = 0; page < m_pages->count(); ++page) UpdateTabIcon(static_cast<Page>(page), false);

  QDialogButtonBox* buttons = OkCancelButtons(*this);
  QPushButton* preview = buttons->addButton("&Preview", QDialogButtonBox::ActionRole);
  connect(preview, &QPushButton::clicked, this, &TFormEffects::PreviewClick);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
  // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it. Together
  // with the retained sizes of hidden controls, the size stays constant.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The locale is fixed to US English whatever the system locale, so 1920 shows as "1,920". With
// `digitsOnly`, the filter goes on the spin box's inner line edit and is parented to the spin box,
// so it is deleted with it.
QSpinBox* TFormEffects::NumberEdit(int minimum, int maximum, bool digitsOnly) {
  auto* edit = new QSpinBox;
  edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));  // "," groups thousands
  edit->setRange(minimum, maximum);
  edit->setGroupSeparatorShown(true);
  edit->setMinimumWidth(90);
  edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (digitsOnly) edit->findChild<QLineEdit*>()->installEventFilter(new DigitKeyFilter(edit));
  return edit;
}

// The stacked widget's pages are added as 0 pixels, 1 percentage, 2 one side, 3 box and 4
// megapixels. ResizeModeClick relies on these indexes.
QWidget* TFormEffects::CreateResizePage() {
  auto* page = new QWidget;
  CheckBoxResize = new QCheckBox("Resize", page);
  connect(CheckBoxResize, &QCheckBox::clicked, this, &TFormEffects::CheckBoxResizeClick);

  ComboBoxResampleFilter = new QComboBox(page);
  ComboBoxResampleFilter->addItems({"None", "Triangle", "Hermite", "Bell", "Spline", "Lanczos3 (Default)", "Mitchell",
                                    "Nearest", "Linear", "FastLinear", "Bilinear", "Bicubic"});
  // Twelve visible items, so all twelve filters show without scrolling.
  ComboBoxResampleFilter->setMaxVisibleItems(12);
  ComboBoxResampleFilter->setToolTip("Destination filter");
  m_filterLabel = Caption("Filter:", ComboBoxResampleFilter);

  RadioButtonInPixels = new QRadioButton("In Pixels", page);
  RadioButtonInPercentage = new QRadioButton("In Percentage", page);
  RadioButtonResizeBased = new QRadioButton("Resize based on one side", page);
  RadioButtonFitInBox = new QRadioButton("Fit in a box", page);
  RadioButtonMegapixels = new QRadioButton("Megapixels", page);
  for (QRadioButton* radio : {RadioButtonInPixels, RadioButtonInPercentage, RadioButtonResizeBased,
                              RadioButtonFitInBox, RadioButtonMegapixels})
    connect(radio, &QRadioButton::clicked, this, &TFormEffects::ResizeModeClick);
  CheckBoxNoEnlarge = new QCheckBox("Only shrink: images already smaller keep their size", page);

  // Size page 0: pixels.
  auto* pixels = new QWidget;
  EditNewWidth = NumberEdit(0, 32767, true);
  EditNewHeight = NumberEdit(0, 32767, true);
  ComboBoxPickSize = new QComboBox;
  // Item 0 is a prompt that StandardSizePicked ignores. The other items must keep the "W x H" form
  // it parses.
  ComboBoxPickSize->addItems({"<Pick a Standard Size>", "120 x 90", "160 x 120", "200 x 150", "320 x 240",
                              "400 x 300", "640 x 480", "800 x 600", "1024 x 600", "1024 x 768", "1200 x 900",
                              "1280 x 800", "1280 x 1024", "1366 x 768", "1440 x 900", "1600 x 1200", "1920 x 1080"});
  auto* pixelsForm = new QFormLayout(pixels);
  pixelsForm->addRow("New Width:", EditNewWidth);
  pixelsForm->addRow("New Height:", EditNewHeight);
  pixelsForm->addRow(QString(), ComboBoxPickSize);

  // Size page 1: percentage.
  auto* percentage = new QWidget;
  EditPercentage = NumberEdit(0, 999, true);
  ComboBoxPercentage = new QComboBox;
  // StandardSizePicked reads the number before '%', so "50% (Half Size)" gives 50.
  ComboBoxPercentage->addItems({"<Pick a Standard Size>", "25%", "50% (Half Size)", "150%", "200% (Double Size)",
                                "250%", "300% (Triple Size)", "400%", "500%"});
  auto* percentRow = new QHBoxLayout;
  percentRow->addWidget(EditPercentage);
  percentRow->addWidget(new QLabel("%"));
  percentRow->addStretch(1);
  auto* percentForm = new QFormLayout(percentage);
  percentForm->addRow("Percentage:", percentRow);
  percentForm->addRow(QString(), ComboBoxPercentage);

  // Size page 2: one side.
  auto* oneSide = new QWidget;
  ComboBoxPredefined = new QComboBox;
  ComboBoxPredefined->addItems({"Width", "Height", "Long Side", "Short Side"});
  EditResizeBased = NumberEdit(0, 32767, true);
  ComboBoxResizeBased = new QComboBox;
  // These items are plain numbers read with toInt, so they must stay free of other text.
  ComboBoxResizeBased->addItems({"<Pick a Standard Size>", "100", "120", "160", "200", "320", "400", "480", "600",
                                 "640", "768", "800", "900", "1024", "1200", "1280", "1600", "2000"});
  auto* sideRow = new QHBoxLayout;
  sideRow->addWidget(new QLabel("exactly = "));
  sideRow->addWidget(EditResizeBased);
  sideRow->addWidget(new QLabel("pixels"));
  sideRow->addStretch(1);
  auto* sideForm = new QFormLayout(oneSide);
  sideForm->addRow("Predefined Side:", ComboBoxPredefined);
  sideForm->addRow(QString(), sideRow);
  sideForm->addRow(QString(), ComboBoxResizeBased);

  // Size page 3: a box the image fits into, keeping its proportions.
  auto* box = new QWidget;
  EditBoxWidth = NumberEdit(0, 32767, true);
  EditBoxHeight = NumberEdit(0, 32767, true);
  auto* boxForm = new QFormLayout(box);
  boxForm->addRow("Box Width:", EditBoxWidth);
  boxForm->addRow("Box Height:", EditBoxHeight);
  boxForm->addRow(QString(), new QLabel("The image keeps its proportions."));

  // Size page 4: about so many megapixels, keeping the proportions.
  auto* megapixels = new QWidget;
  EditMegapixels = new QDoubleSpinBox;
  EditMegapixels->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EditMegapixels->setRange(0.01, 1000.0);
  EditMegapixels->setDecimals(2);
  EditMegapixels->setSingleStep(0.5);
  EditMegapixels->setMinimumWidth(90);
  auto* megapixelsForm = new QFormLayout(megapixels);
  megapixelsForm->addRow("Megapixels:", EditMegapixels);
  megapixelsForm->addRow(QString(), new QLabel("The image keeps its proportions."));

  // `activated` fires only on a user choice, including reselecting the same item, and not when the
  // index is set from code.
  for (QComboBox* list : {ComboBoxPickSize, ComboBoxPercentage, ComboBoxResizeBased})
    connect(list, &QComboBox::activated, this, [this, list] { StandardSizePicked(list); });

  for (auto* form : {pixelsForm, percentForm, sideForm, boxForm, megapixelsForm})
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  SizePages = new QStackedWidget(page);
  SizePages->addWidget(pixels);
  SizePages->addWidget(percentage);
  SizePages->addWidget(oneSide);
  SizePages->addWidget(box);
  SizePages->addWidget(megapixels);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(m_filterLabel);
  filterRow->addWidget(ComboBoxResampleFilter, 1);
  auto* modes = new QVBoxLayout;
  modes->addWidget(RadioButtonInPixels);
  modes->addWidget(RadioButtonInPercentage);
  modes->addWidget(RadioButtonResizeBased);
  modes->addWidget(RadioButtonFitInBox);
  modes->addWidget(RadioButtonMegapixels);
  modes->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addLayout(modes);
  body->addWidget(SizePages, 1);
  CheckBoxFastDownscale = new QCheckBox("Fast downscale of JPEG files", page);
  CheckBoxFastDownscale->setToolTip(
      "Decodes a JPEG file at a reduced size, still twice the new size, before resampling: much faster for "
      "large photos, nearly the same result");

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBoxResize);
  layout->addLayout(filterRow);
  layout->addLayout(body);
  layout->addWidget(CheckBoxNoEnlarge);
  layout->addWidget(CheckBoxFastDownscale);
  layout->addStretch(1);
  return page;
}

QWidget* TFormEffects::CreateFlipPage() {
  auto* page = new QWidget;
  CheckBoxFlip = new QCheckBox("Flip", page);
  CheckBoxFlipHorizontally = new QCheckBox("Flip Horizontally", page);
  CheckBoxFlipVertically = new QCheckBox("Flip Vertically", page);
  connect(CheckBoxFlip, &QCheckBox::clicked, this, &TFormEffects::CheckBoxFlipClick);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBoxFlip);
  layout->addWidget(CheckBoxFlipHorizontally);
  layout->addWidget(CheckBoxFlipVertically);
  layout->addStretch(1);
  return page;
}

QWidget* TFormEffects::CreateRotatePage() {
  auto* page = new QWidget;
  CheckBoxRotate = new QCheckBox("Rotate", page);
  RadioButtonRotatex90 = new QRadioButton("-90", page);
  RadioButtonRotate90 = new QRadioButton("90", page);
  RadioButtonRotatex180 = new QRadioButton("180", page);
  connect(CheckBoxRotate, &QCheckBox::clicked, this, &TFormEffects::CheckBoxRotateClick);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBoxRotate);
  layout->addWidget(RadioButtonRotatex90);
  layout->addWidget(RadioButtonRotate90);
  layout->addWidget(RadioButtonRotatex180);
  layout->addStretch(1);
  return page;
}

QWidget* TFormEffects::CreateWatermarkImagePage() {
  auto* page = new QWidget;
  CheckBoxAddWatermark = new QCheckBox("Add Watermark", page);
  connect(CheckBoxAddWatermark, &QCheckBox::clicked, this, &TFormEffects::CheckBoxAddWatermarkClick);

  EditWatermark = new QLineEdit("...", page);
  EditWatermark->setReadOnly(true);
  ButtonBrowse = new QToolButton(page);
  ButtonBrowse->setText("...");
  connect(ButtonBrowse, &QToolButton::clicked, this, &TFormEffects::ButtonBrowseClick);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditWatermark, 1);
  fileRow->addWidget(ButtonBrowse);

  // The slider's range 0 to 255 matches EditTransparency. A tick every 16 gives 16 intervals
  // across the bar.
  TrackBarTransparency = new QSlider(Qt::Horizontal, page);
  TrackBarTransparency->setRange(0, 255);
  TrackBarTransparency->setTickInterval(16);
  TrackBarTransparency->setTickPosition(QSlider::TicksBelow);
  EditTransparency = NumberEdit(0, 255, true);
  auto* transparencyRow = new QHBoxLayout;
  transparencyRow->addWidget(TrackBarTransparency, 1);
  transparencyRow->addWidget(EditTransparency);

  cmbPosition = new QComboBox(page);
  cmbPosition->addItems(effects_dialog::PositionNames());
  // The offsets allow negative values, so the watermark can be moved left of or above its anchor.
  EditXOffset = NumberEdit(-32766, 32767, true);
  EditYOffset = NumberEdit(-32766, 32767, true);
  auto* offsetRow = new QHBoxLayout;
  offsetRow->addWidget(EditXOffset);
  offsetRow->addWidget(EditYOffset);
  offsetRow->addStretch(1);

  // While the watermark preview is not built, the track bar and its edit
  // change independently; the track bar holds the stored value.
  auto* form = new QFormLayout;
  form->addRow(Caption("Watermark Image:", EditWatermark), fileRow);
  form->addRow(Caption("Transparency:", TrackBarTransparency), transparencyRow);
  form->addRow(Caption("Position:", cmbPosition), cmbPosition);
  form->addRow(Caption("XY Offset:", EditXOffset), offsetRow);
  // Collects the caption label of each form row, so switching the watermark off hides the captions
  // along with their fields.
  for (int row = 0; row < form->rowCount(); ++row) {
    m_watermarkImageControls.push_back(form->itemAt(row, QFormLayout::LabelRole)->widget());
  }
  // The fields and, after them, the preview join the same list, which CheckBoxAddWatermarkClick
  // shows or hides as one group.
  m_watermarkImageControls.insert(m_watermarkImageControls.end(),
                                  {EditWatermark, ButtonBrowse, TrackBarTransparency, EditTransparency, cmbPosition,
                                   EditXOffset, EditYOffset});
  ImageEnView = new WatermarkImagePreview(page);
  m_watermarkImageControls.push_back(ImageEnView);
  connect(cmbPosition, &QComboBox::currentIndexChanged, this, &TFormEffects::cmbPositionChange);
  connect(EditXOffset, &QSpinBox::valueChanged, this, &TFormEffects::WatermarkOffsetChange);
  connect(EditYOffset, &QSpinBox::valueChanged, this, &TFormEffects::WatermarkOffsetChange);
  connect(ImageEnView, &WatermarkImagePreview::WatermarkReleased, this, &TFormEffects::WatermarkReleased);
  // The slider and the edit both feed one handler, which mirrors the value into the other control.
  connect(TrackBarTransparency, &QSlider::valueChanged, this, &TFormEffects::WatermarkTransparencyChange);
  connect(EditTransparency, &QSpinBox::valueChanged, this, &TFormEffects::WatermarkTransparencyChange);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBoxAddWatermark);
  layout->addLayout(form);
  layout->addWidget(ImageEnView);
  layout->addStretch(1);
  return page;
}

// The Page value is used directly as the tab index, so the enum order must match the order of the
// addTab calls in the constructor.
void TFormEffects::UpdateTabIcon(Page page, bool enabled) {
  m_pages->setTabIcon(page, enabled ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
}

// Shows or hides every resize control except the check box itself, then sets the tab icon to
// match.
void TFormEffects::CheckBoxResizeClick() {
  if (m_updating) return;
  const bool on = CheckBoxResize->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{m_filterLabel, ComboBoxResampleFilter, RadioButtonInPixels,
                                                    RadioButtonInPercentage, RadioButtonResizeBased, SizePages,
                                                    RadioButtonFitInBox, RadioButtonMegapixels, CheckBoxNoEnlarge,
                                                    CheckBoxFastDownscale})
    SetShown(w, on);
  UpdateTabIcon(kResize, on);
}

// The five radios share one parent, so they are mutually exclusive and at most one check matches.
// With none checked, the current size page is left as it is.
void TFormEffects::ResizeModeClick() {
  if (m_updating) return;
  if (RadioButtonInPixels->isChecked()) SizePages->setCurrentIndex(0);
  if (RadioButtonInPercentage->isChecked()) SizePages->setCurrentIndex(1);
  if (RadioButtonResizeBased->isChecked()) SizePages->setCurrentIndex(2);
  if (RadioButtonFitInBox->isChecked()) SizePages->setCurrentIndex(3);
  if (RadioButtonMegapixels->isChecked()) SizePages->setCurrentIndex(4);
}

void TFormEffects::CheckBoxFlipClick() {
  if (m_updating) return;
  const bool on = CheckBoxFlip->isChecked();
  SetShown(CheckBoxFlipHorizontally, on);
  SetShown(CheckBoxFlipVertically, on);
  UpdateTabIcon(kFlip, on);
}

void TFormEffects::CheckBoxRotateClick() {
  if (m_updating) return;
  const bool on = CheckBoxRotate->isChecked();
  for (QRadioButton* radio : {RadioButtonRotatex90, RadioButtonRotate90, RadioButtonRotatex180})
    SetShown(radio, on);
  UpdateTabIcon(kRotate, on);
}

// After showing or hiding the group, the stored watermark file is loaded only when the effect is
// on and the path names a regular file. The error_code overload reports a failed file check as
// false instead of throwing.
void TFormEffects::CheckBoxAddWatermarkClick() {
  if (m_updating) return;
  const bool on = CheckBoxAddWatermark->isChecked();
  for (QWidget* w : m_watermarkImageControls) SetShown(w, on);
  UpdateTabIcon(kWatermarkImage, on);
  std::error_code error;
  if (on && std::filesystem::is_regular_file(m_vars.WatermarkImageFile, error))
    LoadWatermarkPreview(QString::fromStdString(m_vars.WatermarkImageFile));
}

// The path goes into the edit even when loading fails. On success, the slider's value, which holds
// the stored transparency, is applied first. The image's size is then written into the settings
// record and the watermark is placed from the current offsets.
void TFormEffects::LoadWatermarkPreview(const QString& path) {
  EditWatermark->setText(path);
  if (!ImageEnView->LoadWatermark(path.toStdString())) return;
  ImageEnView->SetTransparency(TrackBarTransparency->value());
  m_vars.WatermarkImageWidth = ImageEnView->WatermarkWidth();
  m_vars.WatermarkImageHeight = ImageEnView->WatermarkHeight();
  WatermarkOffsetChange();
}

// Setting both offsets to 0 under the flag keeps each setValue from placing the watermark
// separately. It is then placed once at the new position's anchor.
void TFormEffects::cmbPositionChange() {
  if (m_updating) return;
  m_updating = true;
  EditXOffset->setValue(0);
  EditYOffset->setValue(0);
  m_updating = false;
  WatermarkOffsetChange();
}

// Placement is computed in the preview's own frame of kWidth by kHeight, from the position index,
// the watermark's size and both offsets. Without a loaded watermark, nothing happens.
void TFormEffects::WatermarkOffsetChange() {
  if (m_updating || !ImageEnView->HasWatermark()) return;
  ImageEnView->SetWatermarkPosition(WatermarkPlacement(cmbPosition->currentIndex(), WatermarkImagePreview::kWidth,
                                                       WatermarkImagePreview::kHeight, ImageEnView->WatermarkWidth(),
                                                       ImageEnView->WatermarkHeight(), EditXOffset->value(),
                                                       EditYOffset->value()));
}

// After a drag, each offset is the dropped position minus the anchor of the current position. For
// example, anchor (10, 10) and drop (25, 4) give offsets 15 and -6. They are set under the flag so
// the offset handlers do not place the watermark again; setValue clamps them to the edits' ranges.
void TFormEffects::WatermarkReleased() {
  const TImgPoint anchor = AnchorPosition(cmbPosition->currentIndex(), WatermarkImagePreview::kWidth,
                                          WatermarkImagePreview::kHeight, ImageEnView->WatermarkWidth(),
                                          ImageEnView->WatermarkHeight());
  const TImgPoint at = ImageEnView->WatermarkPosition();
  m_updating = true;
  EditXOffset->setValue(at.x - anchor.x);
  EditYOffset->setValue(at.y - anchor.y);
  m_updating = false;
}

// With no watermark loaded, it returns at once, so the slider and the edit are not mirrored.
// Otherwise both are set under the flag, so their own valueChanged signals do not recurse, and the
// value goes to the preview.
void TFormEffects::WatermarkTransparencyChange(int value) {
  if (m_updating || !ImageEnView->HasWatermark()) return;
  m_updating = true;
  TrackBarTransparency->setValue(value);
  EditTransparency->setValue(value);
  m_updating = false;
  ImageEnView->SetTransparency(value);
}

// Index 0 is the prompt and is skipped. "1024 x 768" gives x = 4, left(4) = "1024" and mid(7) =
// "768". "200% (Double Size)" gives 200. The last branch is ComboBoxResizeBased, whose items are
// bare numbers. setValue clamps any result to the edit's range.
void TFormEffects::StandardSizePicked(QComboBox* list) {
  if (m_updating || list->currentIndex() <= 0) return;
  const QString text = list->currentText();
  if (list == ComboBoxPickSize) {
    const qsizetype x = text.indexOf(" x ");
    EditNewWidth->setValue(text.left(x).toInt());
    EditNewHeight->setValue(text.mid(x + 3).toInt());
  } else if (list == ComboBoxPercentage) {
    EditPercentage->setValue(text.left(text.indexOf('%')).toInt());
  } else {
    EditResizeBased->setValue(text.toInt());
  }
}

// The folder is empty when the edit is empty or still shows its "..." placeholder. Otherwise it is
// the folder of the current file. An empty result from the chooser leaves everything unchanged.
void TFormEffects::ButtonBrowseClick() {
  if (m_updating) return;
  // The browser starts where the current watermark image is.
  const QString current = EditWatermark->text();
  const QFileInfo file(current);
  const QString folder = current.isEmpty() || current == "..." ? QString() : file.absolutePath();
  const QString path = m_chooseImage(this, folder);
  if (!path.isEmpty()) LoadWatermarkPreview(path);
}

// Nothing is stored when validation fails. Without a preview handler, the values are stored at
// once. With one, the handler receives the storing callback and decides when to call it.
void TFormEffects::PreviewClick() {
  if (!Validate()) return;
  const auto store = [this] { return StoreReportingErrors(*this); };
  if (m_preview)
    m_preview(store);
  else
    store();
}

// Catches any std::exception, not only std::invalid_argument. Fields stored before the failing one
// keep their new values even when this returns false.
bool TFormEffects::StoreReportingErrors(QWidget& owner) {
  try {
    StoreToSettings();
    return true;
  } catch (const std::exception& error) {
    QMessageBox::critical(&owner, ApplicationTitle(), QString::fromUtf8(error.what()));
    return false;
  }
}

// The preview handler is set and the settings are loaded before adjustSize, so the size is
// computed from the loaded state before centring over `owner`. On OK, the result of storing is not
// used, because the dialog has already closed.
void ShowEffectsDialog(QWidget& owner, TGlobalVars& vars, TFormEffects::PreviewHandler preview) {
  TFormEffects dialog(vars, &owner);
  dialog.SetPreviewHandler(std::move(preview));
  dialog.LoadFromSettings();
  dialog.adjustSize();
  CentreOver(dialog, owner);
  if (dialog.exec() == QDialog::Accepted) dialog.StoreReportingErrors(owner);
}

}  // namespace rasterra
