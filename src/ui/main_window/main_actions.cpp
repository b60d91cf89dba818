/*
 * Builds the main window's commands from one table and keeps their enabled states in step with the
 * list. Each table row names a TMainActions field by pointer to member, so BuildMainActions
 * creates every QAction in one loop and stores it in its field, with the shortcut written into the
 * tooltip and status tip. UpdateEnabledStates reads only the TListState it is given and is meant
 * to run again after each change of the list, the selection, the clipboard, a search or a run.
 */
#include "ui/main_window/main_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>

#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {

struct CommandEntry {
  // The TMainActions field that receives the new action; each of the 39 fields has exactly one row
  // below, and a field left out would stay null and be dereferenced by the group setup or
  // UpdateEnabledStates.
  QAction* TMainActions::*member;
  const char* caption;
  QKeySequence shortcut;
  const char* hint;
  // Passed to CommandIcon and also used as the object name, so the five sort commands all share
  // the name "sort".
  const char* icon;
  // Only the Appearance commands at the end of the table are checkable.
  bool checkable;
};

const CommandEntry kCommandEntries[] = {
    {&TMainActions::acAddFiles, "&Add File(s)", QKeySequence(Qt::ALT | Qt::Key_A), "Add image files to the list",
     "add-files", false},
    {&TMainActions::acAddFolder, "Add &Folder", QKeySequence(Qt::ALT | Qt::Key_D),
     "Add every image of a folder and its subfolders", "add-folder", false},
    {&TMainActions::actPaste, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
     "Add the files and folders copied to the clipboard", "paste", false},
    {&TMainActions::acRemove, "&Remove", QKeySequence(Qt::Key_Delete), "Remove the selected file from the list",
     "remove", false},
    {&TMainActions::acRemoveAll, "R&emove All", {}, "Remove all files from the list", "remove-all", false},
    {&TMainActions::acMoveUp, "Move &Up", {}, "Move the selected file one place up", "move-up", false},
    {&TMainActions::acMoveDown, "Move &Down", {}, "Move the selected file one place down", "move-down", false},
    {&TMainActions::acSortByName, "Sort by &Name", {}, "Sort the list by file name, numbers in their order",
     "sort", false},
    {&TMainActions::acSortByFolder, "Sort by &Folder", {}, "Sort the list by folder, then file name", "sort", false},
    {&TMainActions::acSortBySize, "Sort by &Size", {}, "Sort the list by file size, smallest first", "sort", false},
    {&TMainActions::acSortByDate, "Sort by &Date", {}, "Sort the list by date modified, oldest first", "sort",
     false},
    {&TMainActions::acSortByType, "Sort by &Type", {}, "Sort the list by file type, then file name", "sort", false},
    {&TMainActions::actShowLog, "Show &Log", {}, "Show the log of the last conversion again", "show-log", false},
    {&TMainActions::acOpenSelectFileFolder, "&Open Source Folder", {},
     "Show the selected file in its folder", "open-source-folder", false},
    {&TMainActions::acOpenOutputFolder, "O&pen Output Folder", {},
     "Open the folder the selected file is converted into", "open-output-folder", false},
    {&TMainActions::actEffects, "Effects...", {}, "Resize, flip, rotate and watermark the images", "effects", false},
    {&TMainActions::actEncoderSettings, "Encoder Settings...", {}, "Options of the output format",
     "encoder-settings", false},
    {&TMainActions::acOptions, "Op&tions", {}, "Output folder, overwriting and prompts", "options", false},
    {&TMainActions::actConvert, "Convert", QKeySequence(Qt::Key_F3), "Convert every file of the list", "convert",
     false},
    {&TMainActions::actCheck, "Chec&k", {}, "What converting the list would do, before anything is written",
     "check", false},
    {&TMainActions::actSavePreset, "Sa&ve Preset...", {}, "Keep the current settings as a named preset",
     "save-preset", false},
    {&TMainActions::actImportPreset, "&Import Preset...", {}, "Add a job file to the presets", "import-preset",
     false},
    {&TMainActions::actExportPreset, "E&xport Preset...", {},
     "Write the current settings as a job file, for another computer or the command line", "export-preset", false},
    {&TMainActions::acExit, "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4), "Close the program", "exit", false},
    {&TMainActions::actHelpContent, "Help &Content", QKeySequence(Qt::Key_F1), "Open the manual", "help-content",
     false},
    {&TMainActions::actHomePage, "Home &Page", {}, "Open the home page", "home-page", false},
    {&TMainActions::actCheckforUpdates, "Check for &Updates", {}, "Look for a newer version", "check-updates",
     false},
    {&TMainActions::actContactSupport, "Contact Technical &Support", {}, "Ask for help", "support", false},
    {&TMainActions::actMoreFreeTools, "More &Tools", {}, "More programs of ours", "more-tools", false},
    {&TMainActions::actAbout, "A&bout", {}, "Version and copyright", "about", false},
    {&TMainActions::actRibbonForm, "Ribbon &Form", {}, "The ribbon draws the window's frame and caption",
     "ribbon-form", true},
    {&TMainActions::actApplicationButton, "&Application Button", {}, "Show the application button",
     "application-button", true},
    {&TMainActions::actTouchMode, "Touch &Mode", {}, "Larger controls for touch screens", "touch-mode", true},
    {&TMainActions::actVisible, "&Visible", {}, "Show the quick access toolbar", "qat-visible", true},
    {&TMainActions::acQATAboveRibbon, "Ab&ove the Ribbon", {}, "Quick access toolbar above the ribbon",
     "qat-above", true},
    {&TMainActions::acQATBelowRibbon, "B&elow the Ribbon", {}, "Quick access toolbar below the ribbon",
     "qat-below", true},
    {&TMainActions::actRadialMenu, "&Radial Menu", {}, "Right click shows the radial menu", "radial-menu", true},
    {&TMainActions::actMiniToolbar, "Mini &Toolbar", {}, "Right click shows the mini toolbar", "mini-toolbar",
     true},
    {&TMainActions::actThumbnails, "T&humbnails", {}, "Show a small picture of each file in the list", "thumbnails",
     true},
};

// "Add image files to the list (Alt+A)": the hint names the shortcut.
QString HintText(const CommandEntry& entry) {
  QString hint = QString::fromUtf8(entry.hint);
  // An empty shortcut leaves the hint as written; otherwise the platform's own spelling is added,
  // e.g. "Convert every file of the list (F3)".
  if (!entry.shortcut.isEmpty()) hint += " (" + entry.shortcut.toString(QKeySequence::NativeText) + ")";
  return hint;
}

}  // namespace

TMainActions BuildMainActions(QObject* owner) {
  TMainActions actions;
  for (const CommandEntry& entry : kCommandEntries) {
    // The owner becomes the QObject parent and deletes the action with itself; TMainActions only
    // holds the pointers.
    auto* action = new QAction(CommandIcon(entry.icon), QString::fromUtf8(entry.caption), owner);
    action->setShortcut(entry.shortcut);
    action->setToolTip(HintText(entry));
    action->setStatusTip(HintText(entry));
    action->setCheckable(entry.checkable);
    action->setObjectName(QString::fromUtf8(entry.icon));
    // Writes into the field this row names, e.g. actions.acAddFiles for the first row.
    actions.*entry.member = action;
  }
  // Each pair is one choice.
  for (auto pair : {std::pair{actions.acQATAboveRibbon, actions.acQATBelowRibbon},
                    std::pair{actions.actRadialMenu, actions.actMiniToolbar}}) {
    // A QActionGroup is exclusive by default, so checking one of the pair unchecks the other.
    auto* group = new QActionGroup(owner);
    group->addAction(pair.first);
    group->addAction(pair.second);
  }
  // The main window's position handler reads this: 0 means above the ribbon, any other value below
  // it.
  actions.acQATAboveRibbon->setData(0);
  actions.acQATBelowRibbon->setData(1);
  return actions;
}

void UpdateEnabledStates(const TMainActions& a, const TListState& s) {
  // Searching or converting disables every list edit, so the list cannot change under a folder
  // search or a run.
  const bool idle = !s.searching && !s.running;
  // An index outside 0..rows-1 counts as no selection, e.g. selected = 3 with rows = 3.
  const bool selected = s.selected >= 0 && s.selected < s.rows;
  for (QAction* action :
       {a.acAddFiles, a.acAddFolder, a.acOptions, a.actSavePreset, a.actImportPreset, a.actExportPreset})
    action->setEnabled(idle);
  // Paste also needs the clipboard to hold usable files.
  a.actPaste->setEnabled(idle && !s.clipboardHasNoFiles);
  for (QAction* action : {a.acRemove, a.acOpenSelectFileFolder, a.acOpenOutputFolder})
    action->setEnabled(idle && selected);
  // Remove All, Convert and Check need at least one row; sorting below needs two.
  for (QAction* action : {a.acRemoveAll, a.actConvert, a.actCheck}) action->setEnabled(idle && s.rows > 0);
  // A selection moves as a block: up while its first row can, down while
  // its last row can.
  const int last = s.lastSelected >= 0 ? s.lastSelected : s.selected;
  // Example: rows = 5 with rows 1 to 4 selected gives up enabled, since the first is 1, and down
  // disabled, since the last is 4 = rows - 1.
  a.acMoveUp->setEnabled(idle && selected && s.selected >= 1);
  a.acMoveDown->setEnabled(idle && selected && last < s.rows - 1);
  for (QAction* action : {a.acSortByName, a.acSortByFolder, a.acSortBySize, a.acSortByDate, a.acSortByType})
    action->setEnabled(idle && s.rows > 1);
  // Show Log ignores searching, so it stays usable during a folder search; Effects, Encoder
  // Settings, Exit, the help links and the Appearance commands are never disabled here.
  a.actShowLog->setEnabled(!s.running && s.hasLog);
}

QString ItemCountText(int rows, int selectedCount) {
  return QString("%1 items, %2 items currently selected").arg(rows).arg(selectedCount);
}

}  // namespace rasterra
