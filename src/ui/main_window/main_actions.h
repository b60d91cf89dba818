#pragma once

#include <QString>

class QAction;
class QObject;

namespace rasterra {

/// Every command of the main window, one QAction each, named as the
/// commands are known throughout the program.
struct TMainActions {
  // Input list
  QAction* acAddFiles = nullptr;
  QAction* acAddFolder = nullptr;
  QAction* actPaste = nullptr;
  QAction* acRemove = nullptr;
  QAction* acRemoveAll = nullptr;
  QAction* acMoveUp = nullptr;
  QAction* acMoveDown = nullptr;
  // Sorting the list (one command each, and a menu of them)
  QAction* acSortByName = nullptr;
  QAction* acSortByFolder = nullptr;
  QAction* acSortBySize = nullptr;
  QAction* acSortByDate = nullptr;
  QAction* acSortByType = nullptr;
  // The last run's log, shown again
  QAction* actShowLog = nullptr;
  // Folders, dialogs and the run
  QAction* acOpenSelectFileFolder = nullptr;
  QAction* acOpenOutputFolder = nullptr;
  QAction* actEffects = nullptr;
  QAction* actEncoderSettings = nullptr;
  QAction* acOptions = nullptr;
  QAction* actConvert = nullptr;
  QAction* actCheck = nullptr;
  QAction* acExit = nullptr;
  // Presets
  QAction* actSavePreset = nullptr;
  QAction* actImportPreset = nullptr;
  QAction* actExportPreset = nullptr;
  // Help
  QAction* actHelpContent = nullptr;
  QAction* actHomePage = nullptr;
  QAction* actCheckforUpdates = nullptr;
  QAction* actContactSupport = nullptr;
  QAction* actMoreFreeTools = nullptr;
  QAction* actAbout = nullptr;
  // Appearance (check buttons)
  QAction* actRibbonForm = nullptr;
  QAction* actApplicationButton = nullptr;
  QAction* actTouchMode = nullptr;
  QAction* actVisible = nullptr;
  QAction* acQATAboveRibbon = nullptr;
  QAction* acQATBelowRibbon = nullptr;
  QAction* actRadialMenu = nullptr;
  QAction* actMiniToolbar = nullptr;
  QAction* actThumbnails = nullptr;
};

/// Builds every command with its caption, shortcut, hint (naming the
/// shortcut) and icon; `owner` owns the actions.
TMainActions BuildMainActions(QObject* owner);

/// What the enabled states depend on.
struct TListState {
  int rows = 0;
  int selected = -1;  // index of the selected row, -1 for none
  bool searching = false;
  bool clipboardHasNoFiles = true;
  bool running = false;  // a conversion is going on
  int selectedCount = 0;  // rows selected; `selected` is the first of them
  int lastSelected = -1;  // the last row selected
  bool hasLog = false;    // a run has left a log
};

/// Sets every command's enabled state from the list's state.
void UpdateEnabledStates(const TMainActions& actions, const TListState& state);

/// Status bar text of the item counts: "3 items, 1 items currently selected".
QString ItemCountText(int rows, int selectedCount);

}  // namespace rasterra
