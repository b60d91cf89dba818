#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/result.h"
#include "ui/main_window/folder_search.h"
#include "ui/main_window/main_actions.h"

class QLabel;
class QListView;

namespace rasterra {

class ConversionRun;
class InfoPanel;
class InputCardDelegate;
class InputListModel;
class MiniToolBarMenu;
class OutputPanel;
class RadialMenu;
class RibbonBar;
class PresetCommands;
class RibbonGallery;
class SelectionInfoLoader;
class TFormConversionPreview;
class TfrmStatus;
class TfrmView;
class ThumbnailLoader;

/// Files and folders the main window starts from.
struct TMainWindowSetup {
  std::string applicationTitle;
  std::string brandingPath;  // "ziZoru.dll"
  std::string soundPath;     // "done.wav"
};

/// The main window: the ribbon, the input list, the info panel, the output
/// panel and the status bar; it owns the settings record.
class TFormMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormMain(const TMainWindowSetup& setup, QWidget* parent = nullptr);
  ~TFormMain() override;

  // Ways of adding files: each goes through the list's own checks.
  void AddFiles(const std::vector<std::string>& paths);
  /// Searches a folder and its subfolders on the worker thread.
  void SearchFolder(const std::string& folder);
  /// Adds folders (searched) and files in the given order.
  void AddEntries(const std::vector<std::string>& paths);
  /// Dropped files and folders: the folders' files first, then the files.
  void DropPaths(const std::vector<std::string>& paths);
  /// "&Paste": the clipboard's files and folders in their order.
  void PasteFromClipboard();
  /// Stops a folder search (ESC).
  void StopSearch();

  /// Recomputes every command's enabled state and the item counts.
  void UpdateActions();
  bool Searching() const { return m_searching; }
  bool ClipboardHasNoFiles() const { return m_clipboardHasNoFiles; }
  /// Row index of the selection (its first row), -1 for none.
  int SelectedRow() const;
  /// Every selected row, in list order.
  std::vector<int> SelectedRows() const;
  /// The row the info panel shows: the current row when it is selected.
  int CurrentRow() const;
  void SelectRow(int row);
  /// Selects `rows`, the first of them current.
  void SelectRows(const std::vector<int>& rows);
  void SortList(InputSortKey key);

  TGlobalVars& Vars() { return m_vars; }
  const TMainActions& Actions() const { return m_actions; }
  InputListModel* Model() const { return m_model; }
  QListView* ListView() const { return m_listView; }
  InfoPanel* Info() const { return m_infoPanel; }
  OutputPanel* Output() const { return m_outputPanel; }
  RibbonBar* Ribbon() const { return m_ribbon; }
  RibbonGallery* SkinGallery() const { return m_skins; }
  RibbonGallery* PresetGallery() const { return m_presetGallery; }
  PresetCommands* Presets() const { return m_presets; }
  TfrmView* ViewWindow() const { return m_viewWindow; }
  TfrmStatus* StatusWindow() const { return m_statusWindow; }
  TFormConversionPreview* PreviewWindow() const { return m_previewWindow; }
  ConversionRun* Run() const { return m_run; }
  SelectionInfoLoader* InfoLoader() const { return m_infoLoader; }
  ThumbnailLoader* Thumbnails() const { return m_thumbnails; }
  QLabel* StatusPanel(int index) const { return m_statusPanels[index]; }
  /// The input list's two context menus; "&Radial Menu" chooses which one pops up.
  RadialMenu* ListRadialMenu() const { return m_radialMenu; }
  MiniToolBarMenu* ListMiniToolBarMenu() const { return m_miniToolBarMenu; }
  /// Pops up the input list's context menu at a point of the list's viewport.
  void ShowContextMenu(const QPoint& position);
  std::string SettingsPath() const;
  /// True when there was no settings file at start (the window was centred).
  bool FirstStart() const { return m_firstStart; }
  const TMainWindowSetup& Setup() const { return m_setup; }

 signals:
  /// A folder search ended (finished or stopped).
  void SearchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildLayout();
  void ConnectActions();
  void RestorePlacement();
  void BuildContextMenus();
  void ApplyAppearance();
  void CopyAppearanceToSettings();
  Status SaveQuickAccessPosition() const;
  /// Gives the whole application the ribbon's colour scheme and touch mode.
  void ApplyLook();
  void actTouchModeExecute();
  void actThumbnailsExecute();

  void acAddFilesExecute();
  void acAddFolderExecute();
  void acRemoveExecute();
  void acRemoveAllExecute();
  void acMoveUpExecute();
  void acMoveDownExecute();
  void acOpenSelectFileFolderExecute();
  void acOpenOutputFolderExecute();
  void actConvertExecute();
  /// "Check": the dry run of the list in a table; its "Convert" starts the run.
  void actCheckExecute();
  void actAboutExecute();

  bool ConfirmRemove();
  void CheckClipboardFiles();
  void ShowSelectionInfo();
  void OpenFullView();
  void ClearSelectionInfo();
  void SearchStarted(const QString& folder);
  void SearchEnded();

  TMainWindowSetup m_setup;
  TGlobalVars m_vars;
  TMainActions m_actions;
  RibbonBar* m_ribbon = nullptr;
  RibbonGallery* m_skins = nullptr;
  RibbonGallery* m_presetGallery = nullptr;
  PresetCommands* m_presets = nullptr;
  InputListModel* m_model = nullptr;
  QListView* m_listView = nullptr;
  InputCardDelegate* m_cards = nullptr;
  RadialMenu* m_radialMenu = nullptr;
  MiniToolBarMenu* m_miniToolBarMenu = nullptr;
  InfoPanel* m_infoPanel = nullptr;
  OutputPanel* m_outputPanel = nullptr;
  QLabel* m_statusPanels[2] = {};
  FolderSearch* m_search = nullptr;
  SelectionInfoLoader* m_infoLoader = nullptr;
  ThumbnailLoader* m_thumbnails = nullptr;
  TfrmView* m_viewWindow = nullptr;
  TfrmStatus* m_statusWindow = nullptr;
  TFormConversionPreview* m_previewWindow = nullptr;
  ConversionRun* m_run = nullptr;
  bool m_searching = false;
  bool m_clipboardHasNoFiles = true;
  bool m_running = false;
  bool m_firstStart = false;
};

}  // namespace rasterra
