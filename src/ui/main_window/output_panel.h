#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;
class QToolButton;

namespace rasterra {

struct TGlobalVars;
struct TMainActions;

/// The text of the output folder box's first item.
inline constexpr const char* kSameAsSourceImage = "[ Same as source image ]";

/// The bottom panel of the main window: where converted files go, the output
/// format, and the buttons of the encoder settings, effects, opening the
/// output folder and converting. The boxes write the settings record at
/// every change.
class OutputPanel : public QWidget {
  Q_OBJECT

 public:
  using FolderChooser = std::function<std::optional<std::string>(QWidget*, const QString&, const std::string&)>;

  OutputPanel(TGlobalVars& vars, const TMainActions& actions, QWidget* parent = nullptr);

  /// Fills the folder box (its two items, once) and selects the record's
  /// output format, running the format box's change handling.
  void LoadFromSettings();

  QComboBox* FolderBox() const { return m_folderBox; }
  QComboBox* FormatBox() const { return m_formatBox; }
  QPushButton* BrowseButton() const { return m_browse; }
  /// Replaces the folder chooser (tests answer it themselves).
  void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

  /// "Browse...": choose a folder and make it the output folder.
  void Browse();

 private:
  void FolderTextChanged(const QString& text);
  void FormatChanged(int index);

  TGlobalVars& m_vars;
  const TMainActions& m_actions;
  QComboBox* m_folderBox = nullptr;
  QComboBox* m_formatBox = nullptr;
  QPushButton* m_browse = nullptr;
  FolderChooser m_chooseFolder;
};

}  // namespace rasterra
