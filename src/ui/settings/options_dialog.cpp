/*
 * Builds the Options dialog as five tabbed pages of widgets over a TGlobalVars reference. Load
 * copies the settings into the widgets and Store writes them back. ShowOptionsDialog runs Load
 * before showing the dialog and Store only on OK. The one exception is ChangeClick, which writes
 * OutputFolder as soon as a folder is chosen. Clicking the output radio buttons re-runs
 * UpdateEnabling, and each edit of the name template re-runs CheckNameTemplate, which keeps OK
 * disabled while the template does not parse.
 */
#include "ui/settings/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "engine/conflict_policy.h"
#include "engine/globals.h"
#include "engine/name_template.h"
#include "ui/app/dialog_placement.h"
#include "ui/app/folder_browser.h"
#include "ui/settings/settings_dialog_frame.h"

namespace rasterra {

// The folder chooser starts as BrowseForFolder, and SetFolderChooser can swap it before
// ChangeClick runs. The pages are built before the button box, so m_buttons is still null while
// they are created, which is why CheckNameTemplate tests it.
TFormOptions::TFormOptions(TGlobalVars& vars, QWidget* parent)
    : QDialog(parent), m_vars(vars), m_chooseFolder(BrowseForFolder) {
  SetUpSettingsDialog(*this, "Options");

  m_pages = new QTabWidget(this);
  m_pages->addTab(CreateConversionsPage(), "Conversions");
  m_pages->addTab(CreateMiscPage(), "Misc");
  m_pages->addTab(CreatePerformancePage(), "Performance");
  m_pages->addTab(CreatePhotosPage(), "Photos");
  m_pages->addTab(CreateLayoutPage(), "Layout");

  QDialogButtonBox* buttons = OkCancelButtons(*this);
  m_buttons = buttons;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
  // With a fixed-size constraint the dialog takes its layout's size hint and cannot be resized,
  // which matches the fixed-size frame set up above.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFormOptions::CreateConversionsPage() {
  auto* page = new QWidget;
  auto* output = new QGroupBox("O&utput Directory", page);
  m_original = new QRadioButton("Original directory", output);
  m_select = new QRadioButton("Select directory", output);
  m_folder = new QLineEdit(output);
  // Read-only, so the folder changes only through ChangeClick's browser.
  m_folder->setReadOnly(true);
  m_folder->setMinimumWidth(360);
  m_change = new QPushButton("&Change", output);
  connect(m_change, &QPushButton::clicked, this, &TFormOptions::ChangeClick);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(m_change);
  auto* outputLayout = new QVBoxLayout(output);
  outputLayout->addWidget(m_original);
  outputLayout->addWidget(m_select);
  outputLayout->addLayout(folderRow);

  auto* overwrite = new QGroupBox("&Overwirte Options", page);
  auto* when = new QLabel("When converting, if the destination file already exists...", overwrite);
  m_overwrite = new QRadioButton("Overwirte the file", overwrite);
  m_append = new QRadioButton("Append number to filename  [document(1).doc, document(2).doc etc.]", overwrite);
  m_skip = new QRadioButton("Skip the file, keeping the existing one", overwrite);
  m_newer = new QRadioButton("Overwrite only when the source file is newer, else skip it", overwrite);
  auto* overwriteLayout = new QVBoxLayout(overwrite);
  overwriteLayout->addWidget(when);
  overwriteLayout->addWidget(m_overwrite);
  overwriteLayout->addWidget(m_append);
  overwriteLayout->addWidget(m_skip);
  overwriteLayout->addWidget(m_newer);

  // Only user clicks re-run the enabling; setChecked from code does not emit clicked, so Load
  // calls UpdateEnabling itself.
  for (QRadioButton* radio : {m_original, m_select, m_overwrite, m_append})
    connect(radio, &QRadioButton::clicked, this, &TFormOptions::UpdateEnabling);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(output);
  layout->addWidget(overwrite);
  layout->addStretch(1);
  return page;
}

QWidget* TFormOptions::CreateMiscPage() {
  auto* page = new QWidget;
  auto* other = new QGroupBox("&Other Options", page);
  m_promptRemove = new QCheckBox("Produce 'Are you sure?' prompt when removing files from the list", other);
  m_promptOpen =
      new QCheckBox("Produce 'Do you want to open output folder?' prompt when conversion is finished", other);
  m_playSound = new QCheckBox("Notify and play sound when conversion is finished", other);
  auto* otherLayout = new QVBoxLayout(other);
  otherLayout->addWidget(m_promptRemove);
  otherLayout->addWidget(m_promptOpen);
  otherLayout->addWidget(m_playSound);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(other);
  layout->addStretch(1);
  return page;
}

QWidget* TFormOptions::CreatePerformancePage() {
  auto* page = new QWidget;
  auto* run = new QGroupBox("Conversion &runs", page);
  m_jobs = new QSpinBox(run);
  // 0 is shown as the special text rather than a number; values 1 to kMaxJobs are stored as they
  // are.
  m_jobs->setRange(0, kMaxJobs);
  m_jobs->setSpecialValueText("One per processor core");
  m_maxPixels = new QSpinBox(run);
  // A fixed English (US) locale makes the group separator a comma whatever the system locale, for
  // example 16,777,216 pixels.
  m_maxPixels->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  m_maxPixels->setRange(0, std::numeric_limits<int>::max());
  m_maxPixels->setGroupSeparatorShown(true);
  m_maxPixels->setSuffix(" pixels");
  m_maxPixels->setSpecialValueText("No limit");
  // Each arrow step changes the value by 1 << 20 = 1,048,576 pixels.
  m_maxPixels->setSingleStep(1 << 20);
  m_memoryLimit = new QSpinBox(run);
  m_memoryLimit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  m_memoryLimit->setRange(0, std::numeric_limits<int>::max());
  m_memoryLimit->setGroupSeparatorShown(true);
  m_memoryLimit->setSuffix(" MB");
  m_memoryLimit->setSpecialValueText("A quarter of the memory");
  // Each step is 256 MB, and 0 shows the quarter-of-the-memory text.
  m_memoryLimit->setSingleStep(256);
  // One width for the boxes, wide enough for the longest of their texts.
  const int width = std::max({m_jobs->sizeHint().width(), m_maxPixels->sizeHint().width(),
                              m_memoryLimit->sizeHint().width()}) + 8;
  m_jobs->setFixedWidth(width);
  m_maxPixels->setFixedWidth(width);
  m_memoryLimit->setFixedWidth(width);
  auto* refused = new QLabel("A larger input image is not read; the run logs it and goes on.", run);
  refused->setWordWrap(true);
  auto* form = new QFormLayout(run);
  // FieldsStayAtSizeHint keeps the fixed-width boxes from stretching across the form.
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow("&Files converted at once:", m_jobs);
  form->addRow("&Largest input image:", m_maxPixels);
  // A row holding only a widget spans both columns, so the note sits under the box it explains.
  form->addRow(refused);
  form->addRow("&Memory for images at once:", m_memoryLimit);
  auto* waits = new QLabel("A file starts only while the images being converted fit; a larger one runs alone.", run);
  waits->setWordWrap(true);
  form->addRow(waits);

  auto* raw = new QGroupBox("Camera RA&W files", page);
  m_rawPreview = new QCheckBox("Read the embedded preview instead of developing the raw data", raw);
  auto* rawNote = new QLabel("Only where the preview is at least as large as the output; much faster.", raw);
  rawNote->setWordWrap(true);
  auto* rawLayout = new QVBoxLayout(raw);
  rawLayout->addWidget(m_rawPreview);
  rawLayout->addWidget(rawNote);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(run);
  layout->addWidget(raw);
  layout->addStretch(1);
  return page;
}

QWidget* TFormOptions::CreatePhotosPage() {
  auto* page = new QWidget;
  auto* photos = new QGroupBox("&Photos", page);
  m_autoOrient = new QCheckBox("Turn photos upright by their EXIF orientation", photos);
  m_metadata = new QComboBox(photos);
  m_metadata->addItems({"Keep all", "Strip all", "Keep colour profile and copyright only"});
  m_stripGps = new QCheckBox("Leave out the GPS position", photos);
  m_toSrgb = new QCheckBox("Convert images with a colour profile to sRGB for every format", photos);
  auto* always = new QLabel("BMP, GIF, PCX and TGA files, which cannot hold a profile, always get sRGB.", photos);
  always->setWordWrap(true);
  auto* form = new QFormLayout(photos);
  form->addRow(m_autoOrient);
  form->addRow("&Metadata (EXIF, XMP, IPTC, colour profile):", m_metadata);
  form->addRow(m_stripGps);
  form->addRow(m_toSrgb);
  form->addRow(always);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(photos);
  layout->addStretch(1);
  return page;
}

QWidget* TFormOptions::CreateLayoutPage() {
  auto* page = new QWidget;
  auto* layoutGroup = new QGroupBox("Output &layout", page);
  m_keepTree = new QCheckBox("Keep the folder structure below the output folder", layoutGroup);
  m_nameTemplate = new QLineEdit(layoutGroup);
  // The placeholder shows only while the box is empty, and an empty template is stored as empty.
  m_nameTemplate->setPlaceholderText("{name}");
  m_nameTemplate->setMinimumWidth(300);
  m_templateNote = new QLabel(layoutGroup);
  m_templateNote->setWordWrap(true);
  // Each edit re-parses the template, which updates the note and the OK button.
  connect(m_nameTemplate, &QLineEdit::textChanged, this, &TFormOptions::CheckNameTemplate);
  auto* fields = new QLabel(
      "Fields: {name} {ext} {n} {n:4} {w} {h} {date} {date:%Y-%m-%d} {folder}; empty keeps the source's name.",
      layoutGroup);
  fields->setWordWrap(true);
  m_keepDates = new QCheckBox("Give each output file the date of its source file", layoutGroup);
  auto* form = new QFormLayout(layoutGroup);
  form->addRow(m_keepTree);
  form->addRow("Output &names:", m_nameTemplate);
  form->addRow(QString(), fields);
  // The note takes room only while it has something to say.
  form->addRow(QString(), m_templateNote);
  // Stays hidden until CheckNameTemplate has a parse error to show.
  m_templateNote->hide();
  form->addRow(m_keepDates);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(layoutGroup);
  layout->addStretch(1);
  return page;
}

// An empty template is not parsed and counts as valid. Otherwise the parser's error message
// becomes the note, and the accept-role button is disabled while the note is non-empty, so a
// template that fails to parse cannot be stored through OK.
void TFormOptions::CheckNameTemplate() {
  const std::string text = m_nameTemplate->text().toStdString();
  QString problem;
  if (!text.empty())
    if (auto parsed = NameTemplate::Parse(text); !parsed) problem = QString::fromStdString(parsed.error().message);
  m_templateNote->setText(problem);
  m_templateNote->setVisible(!problem.isEmpty());
  // Null while the pages are being built, before the constructor sets it.
  if (m_buttons)
    for (QAbstractButton* button : m_buttons->buttons())
      if (m_buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(problem.isEmpty());
}

// Copies every field into the widgets, then refreshes the note and the enabling. Setting a text
// equal to the current one emits no textChanged, and setChecked emits no clicked, so both
// refreshes are needed here.
void TFormOptions::Load() {
  m_original->setChecked(m_vars.OutputSameAsInput);
  m_select->setChecked(!m_vars.OutputSameAsInput);
  m_folder->setText(QString::fromStdString(m_vars.OutputFolder));
  m_overwrite->setChecked(m_vars.OverwriteFile);
  m_append->setChecked(!m_vars.OverwriteFile);
  m_promptRemove->setChecked(m_vars.PromptRemove);
  m_promptOpen->setChecked(m_vars.PromptOpenOuput);
  m_playSound->setChecked(m_vars.PlayASoundWhenFinished);
  // A negative value in the settings file means the same as 0 (Jobs) or the
  // default limit (MaxPixels); the boxes show that meaning.
  m_jobs->setValue(std::max(m_vars.Jobs, 0));
  // A negative MaxPixels shows kDefaultMaxPixelsSetting, and Store later writes that value back.
  m_maxPixels->setValue(m_vars.MaxPixels >= 0 ? m_vars.MaxPixels : kDefaultMaxPixelsSetting);
  m_autoOrient->setChecked(m_vars.AutoOrient);
  // Clamped to the three items: 7 gives 2, and -1 gives 0.
  m_metadata->setCurrentIndex(std::clamp(m_vars.MetadataMode, 0, m_metadata->count() - 1));
  m_stripGps->setChecked(m_vars.StripGPS);
  m_toSrgb->setChecked(m_vars.ConvertToSRGB);
  m_memoryLimit->setValue(std::max(m_vars.MemoryLimit, 0));
  m_rawPreview->setChecked(m_vars.RawUseEmbeddedPreview);
  // The four conflict buttons share one group box and are auto-exclusive. OverwriteFile first
  // picks overwrite or append; then kSkip or kNewer checks its own button, which unchecks the
  // others. setChecked(false) on an unchecked button changes nothing, so for the other policies
  // the earlier choice stands.
  const ConflictPolicy policy = ConflictPolicyOf(m_vars);
  m_skip->setChecked(policy == ConflictPolicy::kSkip);
  m_newer->setChecked(policy == ConflictPolicy::kNewer);
  m_keepTree->setChecked(m_vars.KeepFolderTree);
  m_nameTemplate->setText(QString::fromStdString(m_vars.OutputNameTemplate));
  m_keepDates->setChecked(m_vars.KeepFileDates);
  CheckNameTemplate();
  UpdateEnabling();
}

// Writes every widget back. The conflict policy is read in the order skip, newer, then overwrite
// against number: with Skip checked it is kSkip, and with neither Skip nor Newer checked, a
// checked Overwrite gives kOverwrite and anything else kNumber.
void TFormOptions::Store() {
  m_vars.OutputSameAsInput = m_original->isChecked();
  m_vars.OutputFolder = m_folder->text().toStdString();
  if (m_skip->isChecked())
    SetConflictPolicy(m_vars, ConflictPolicy::kSkip);
  else if (m_newer->isChecked())
    SetConflictPolicy(m_vars, ConflictPolicy::kNewer);
  else
    SetConflictPolicy(m_vars, m_overwrite->isChecked() ? ConflictPolicy::kOverwrite : ConflictPolicy::kNumber);
  m_vars.KeepFolderTree = m_keepTree->isChecked();
  m_vars.OutputNameTemplate = m_nameTemplate->text().toStdString();
  m_vars.KeepFileDates = m_keepDates->isChecked();
  m_vars.PromptRemove = m_promptRemove->isChecked();
  m_vars.PromptOpenOuput = m_promptOpen->isChecked();
  m_vars.PlayASoundWhenFinished = m_playSound->isChecked();
  // Spin box values stay within their ranges, so a special-text setting is stored as 0.
  m_vars.Jobs = m_jobs->value();
  m_vars.MaxPixels = m_maxPixels->value();
  m_vars.AutoOrient = m_autoOrient->isChecked();
  m_vars.MetadataMode = m_metadata->currentIndex();
  m_vars.StripGPS = m_stripGps->isChecked();
  m_vars.ConvertToSRGB = m_toSrgb->isChecked();
  m_vars.MemoryLimit = m_memoryLimit->value();
  m_vars.RawUseEmbeddedPreview = m_rawPreview->isChecked();
}

// The folder box and the Change button can be used only while Select directory is chosen; their
// text is kept either way.
void TFormOptions::UpdateEnabling() {
  const bool chosenFolder = m_select->isChecked();
  m_folder->setEnabled(chosenFolder);
  m_change->setEnabled(chosenFolder);
}

void TFormOptions::ChangeClick() {
  // The browser starts at the current OutputFolder; a nullopt result leaves the box and the
  // settings as they were.
  std::optional<std::string> folder = m_chooseFolder(this, "Please select a folder", m_vars.OutputFolder);
  if (!folder) return;
  // Ensures a trailing slash: C:/out becomes C:/out/, C:/out/ stays as it is, and an empty result
  // becomes /.
  if (folder->empty() || folder->back() != '/') *folder += '/';
  m_folder->setText(QString::fromStdString(*folder));
  // Written here rather than in Store, so pressing Cancel afterwards keeps the new folder.
  m_vars.OutputFolder = m_folder->text().toStdString();
}

void ShowOptionsDialog(QWidget& owner, TGlobalVars& vars) {
  TFormOptions dialog(vars, &owner);
  // The dialog is sized before centring, so CentreOver works from its final size.
  dialog.adjustSize();
  CentreOver(dialog, owner);
  dialog.Load();
  // Cancel or the close box stores nothing, apart from a folder that ChangeClick has already
  // written.
  if (dialog.exec() == QDialog::Accepted) dialog.Store();
}

}  // namespace rasterra
