#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace rasterra {

struct TGlobalVars;

/// "Options": where output goes, what happens to an existing output file,
/// the prompts of a run, how many files a run converts at once and how
/// large an image it reads, and what happens to a photo's orientation,
/// metadata and colour profile, and whether camera raw files are read by
/// their embedded preview. "&Change" writes the output folder at once;
/// everything else is written by Store, which the caller runs on OK only.
class TFormOptions : public QDialog {
  Q_OBJECT

 public:
  using FolderChooser = std::function<std::optional<std::string>(QWidget*, const QString&, const std::string&)>;

  TFormOptions(TGlobalVars& vars, QWidget* parent = nullptr);

  void Load();
  void Store();
  /// Replaces the folder browser (tests).
  void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

  QTabWidget* Pages() const { return m_pages; }
  QRadioButton* OriginalDirectory() const { return m_original; }
  QRadioButton* SelectDirectory() const { return m_select; }
  QLineEdit* FolderBox() const { return m_folder; }
  QPushButton* ChangeButton() const { return m_change; }
  QRadioButton* OverwriteButton() const { return m_overwrite; }
  QRadioButton* AppendButton() const { return m_append; }
  QCheckBox* PromptRemoveBox() const { return m_promptRemove; }
  QCheckBox* PromptOpenBox() const { return m_promptOpen; }
  QCheckBox* PlaySoundBox() const { return m_playSound; }
  QSpinBox* JobsBox() const { return m_jobs; }
  QSpinBox* MaxPixelsBox() const { return m_maxPixels; }
  QCheckBox* AutoOrientBox() const { return m_autoOrient; }
  QComboBox* MetadataBox() const { return m_metadata; }
  QCheckBox* StripGpsBox() const { return m_stripGps; }
  QCheckBox* ToSrgbBox() const { return m_toSrgb; }
  QSpinBox* MemoryLimitBox() const { return m_memoryLimit; }
  QCheckBox* RawPreviewBox() const { return m_rawPreview; }

  /// "&Change": the folder browser, then the box and `OutputFolder` at once.
  void ChangeClick();

 private:
  QWidget* CreateConversionsPage();
  QWidget* CreateMiscPage();
  QWidget* CreatePerformancePage();
  QWidget* CreatePhotosPage();
  void UpdateEnabling();

  TGlobalVars& m_vars;
  FolderChooser m_chooseFolder;
  QTabWidget* m_pages = nullptr;
  QRadioButton* m_original = nullptr;
  QRadioButton* m_select = nullptr;
  QLineEdit* m_folder = nullptr;
  QPushButton* m_change = nullptr;
  QRadioButton* m_overwrite = nullptr;
  QRadioButton* m_append = nullptr;
  QCheckBox* m_promptRemove = nullptr;
  QCheckBox* m_promptOpen = nullptr;
  QCheckBox* m_playSound = nullptr;
  QSpinBox* m_jobs = nullptr;
  QSpinBox* m_maxPixels = nullptr;
  QCheckBox* m_autoOrient = nullptr;
  QComboBox* m_metadata = nullptr;
  QCheckBox* m_stripGps = nullptr;
  QCheckBox* m_toSrgb = nullptr;
  QSpinBox* m_memoryLimit = nullptr;
  QCheckBox* m_rawPreview = nullptr;
};

/// "Op&tions" from the main window: create, centre over `owner`, load, show
/// modally, store on OK.
void ShowOptionsDialog(QWidget& owner, TGlobalVars& vars);

}  // namespace rasterra
