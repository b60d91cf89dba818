/*
 * Runs the preset commands (save, import, export, load, rename and delete named copies of the
 * settings record) and keeps the ribbon's preset gallery listing them. Every command builds a
 * fresh PresetStore over the folder derived from the record's SettingsFolder, so a changed
 * settings folder takes effect on the next call. All dialogs go through the function members
 * AskName, AskOpenPath, AskSavePath, Confirm and ShowProblem, which the constructor sets to Qt
 * dialogs and tests can replace. Commands that may change the folder's contents call Refresh
 * afterwards, and Apply replaces the whole record and emits SettingsLoaded.
 */
#include "ui/main_window/preset_commands.h"

#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include "engine/globals.h"
#include "engine/job_file.h"
#include "engine/settings_file.h"
#include "ui/app/app_title.h"
#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/ribbon_gallery.h"

namespace rasterra {

namespace {

constexpr const char* kJobFilter = "Job files (*.job *.ini);;All files (*)";
// Two columns of three: more would crowd the Home tab out of the window.
constexpr int kGalleryItems = 6;

// Wraps a preset name in double quotes for message texts.
QString Quoted(const std::string& name) { return "\"" + QString::fromStdString(name) + "\""; }

}  // namespace

// No preset can have this name: it starts with a control character.
const QString PresetCommands::kAllPresetsItem = QStringLiteral("\x01all");

// The owner becomes this object's parent and every dialog's parent; the record and gallery are
// held by reference, so both must outlive this object.
PresetCommands::PresetCommands(TGlobalVars& vars, RibbonGallery& gallery, QWidget& owner)
    : QObject(&owner), m_vars(vars), m_gallery(gallery), m_owner(owner) {
  AskName = [this](const QString& title, const QString& label, const QString& text) {
    // The answer is trimmed, so a cancelled dialog or an all-blank name comes back empty, which
    // AskPresetName takes as stopping.
    return QInputDialog::getText(&m_owner, title, label, QLineEdit::Normal, text).trimmed();
  };
  AskOpenPath = [this](const QString& title) {
    return QFileDialog::getOpenFileName(&m_owner, title, QString::fromStdString(m_vars.LastOpenDir), kJobFilter);
  };
  AskSavePath = [this](const QString& title, const QString& suggestedName) {
    // The suggested file is the given name plus the preset extension, e.g. "settings" for
    // ExportExecute.
    return QFileDialog::getSaveFileName(&m_owner, title, suggestedName + kPresetExtension, kJobFilter);
  };
  Confirm = [this](const QString& question) {
    return QMessageBox::question(&m_owner, ApplicationTitle(), question) == QMessageBox::Yes;
  };
  ShowProblem = [this](const QString& message) { QMessageBox::warning(&m_owner, ApplicationTitle(), message); };

  m_gallery.SetKeepsChoice(false);
  m_gallery.SetAlwaysCompact(true);
  m_gallery.SetEmptyText("No presets");
  // Gallery items are keyed by preset name, or by kAllPresetsItem for the overflow item; both
  // signals hand that key on.
  connect(&m_gallery, &RibbonGallery::ItemTriggered, this, &PresetCommands::ItemTriggered);
  connect(&m_gallery, &RibbonGallery::ItemContextMenuRequested, this, &PresetCommands::ShowItemMenu);
}

PresetStore PresetCommands::Store() const { return PresetStore(PresetFolderOf(m_vars.SettingsFolder)); }

void PresetCommands::Refresh() {
  m_gallery.Clear();
  const std::vector<std::string> names = Store().Names();
  // With eight presets the list overflows: five names are shown, and a sixth item reads "All
  // Presets (8)..."; with exactly six, all six are shown.
  const bool overflow = static_cast<int>(names.size()) > kGalleryItems;
  const std::size_t shown = overflow ? kGalleryItems - 1 : names.size();
  for (std::size_t i = 0; i < shown; ++i) {
    const QString text = QString::fromStdString(names[i]);
    m_gallery.AddItem(text, text, CommandIcon("preset"));
  }
  if (overflow)
    m_gallery.AddItem(kAllPresetsItem, QString("All Presets (%1)...").arg(names.size()), CommandIcon("preset"));
}

void PresetCommands::ItemTriggered(const QString& name) {
  // Any key other than the overflow item's is a preset name.
  if (name != kAllPresetsItem) {
    Apply(name);
    return;
  }
  QMenu menu(&m_owner);
  FillAllPresetsMenu(menu);
  // exec blocks until the menu closes, so the stack menu outlives its actions' lambdas.
  menu.exec(QCursor::pos());
}

void PresetCommands::FillAllPresetsMenu(QMenu& menu) {
  // The store is read once, so the load list and all three submenus list the same names; each
  // action captures its name by value.
  const std::vector<std::string> names = Store().Names();
  for (const std::string& name : names) {
    const QString text = QString::fromStdString(name);
    menu.addAction(CommandIcon("preset"), text, this, [this, text] { Apply(text); });
  }
  menu.addSeparator();
  struct Command {
    const char* caption;
    void (PresetCommands::*run)(const QString&);
  };
  const Command commands[] = {{"Re&name", &PresetCommands::Rename},
                              {"&Delete", &PresetCommands::Delete},
                              {"&Export", &PresetCommands::ExportPreset}};
  for (const Command& command : commands) {
    QMenu* sub = menu.addMenu(command.caption);
    for (const std::string& name : names) {
      const QString text = QString::fromStdString(name);
      // Capturing the member pointer lets one loop build the Rename, Delete and Export submenus.
      sub->addAction(text, this, [this, text, run = command.run] { (this->*run)(text); });
    }
  }
}

// Repeats until a name passes PresetNameProblem or the user cancels; after a rejected name, the
// problem is shown and the dialog reopens holding that same text for editing.
QString PresetCommands::AskPresetName(const QString& title, const QString& text) {
  QString name = text;
  for (;;) {
    name = AskName(title, "Preset name:", name);
    if (name.isEmpty()) return {};
    const std::string problem = PresetNameProblem(name.toStdString());
    if (problem.empty()) return name;
    ShowProblem(QString::fromStdString(problem));
  }
}

bool PresetCommands::MayReplace(const PresetStore& store, const std::string& name) {
  // Confirm is asked only when the name is taken; a new name passes without a question.
  return !store.Exists(name) || Confirm("A preset named " + Quoted(name) + " exists already. Replace it?");
}

void PresetCommands::SaveExecute() {
  const std::string name = AskPresetName("Save Preset", {}).toStdString();
  if (name.empty()) return;
  const PresetStore store = Store();
  if (!MayReplace(store, name)) return;
  if (Status saved = store.Save(name, m_vars); !saved)
    ShowProblem("The preset could not be saved: " + QString::fromStdString(saved.error().message));
  // Refresh runs even after a failed save, so the gallery shows what the folder now holds.
  Refresh();
}

void PresetCommands::ImportExecute() {
  const QString path = AskOpenPath("Import Preset");
  if (path.isEmpty()) return;
  // The file's name names the preset, unless it cannot.
  std::string name = PresetNameOfFile(path.toStdString());
  // When the file's name cannot serve as a preset name, the user is asked for one, and an empty
  // answer ends the import below.
  if (!PresetNameProblem(name).empty()) name = AskPresetName("Import Preset", {}).toStdString();
  if (name.empty()) return;
  const PresetStore store = Store();
  if (!MayReplace(store, name)) return;
  // A failed import returns before Refresh, leaving the gallery as it was.
  if (Status imported = store.Import(path.toStdString(), name); !imported) {
    ShowProblem("The job file cannot be imported: " + QString::fromStdString(imported.error().message));
    return;
  }
  Refresh();
}

void PresetCommands::ExportExecute() {
  // Writes the current record, not a stored preset, as a job file.
  const QString path = AskSavePath("Export Preset", "settings");
  if (path.isEmpty()) return;
  if (Status saved = SaveJob(m_vars, path.toStdString()); !saved)
    ShowProblem("The job file could not be written: " + QString::fromStdString(saved.error().message));
}

void PresetCommands::Apply(const QString& name) {
  // Loading into a copy means a failed read leaves the live record as it was.
  TGlobalVars loaded = m_vars;
  std::vector<std::string> warnings;
  if (Status read = Store().Load(name.toStdString(), loaded, warnings); !read) {
    ShowProblem("The preset " + Quoted(name.toStdString()) +
                " could not be loaded: " + QString::fromStdString(read.error().message));
    Refresh();  // it may have gone from the folder
    return;
  }
  // Indices reset for falling outside their lists join the load warnings, and all are shown in one
  // message.
  for (const std::string& reset : ResetIndicesOutsideTheirLists(loaded)) warnings.push_back(reset);
  m_vars = loaded;
  // Emitted before the warning box, so views show the new settings while it is open.
  emit SettingsLoaded();
  if (!warnings.empty()) {
    QString text = "The preset " + Quoted(name.toStdString()) + " was loaded; these values were not used:";
    for (const std::string& warning : warnings) text += "\n" + QString::fromStdString(warning);
    ShowProblem(text);
  }
}

void PresetCommands::Rename(const QString& name) {
  const QString to = AskPresetName("Rename Preset", name);
  // A cancelled dialog or an unchanged name does nothing.
  if (to.isEmpty() || to == name) return;
  if (Status renamed = Store().Rename(name.toStdString(), to.toStdString()); !renamed)
    ShowProblem("The preset could not be renamed: " + QString::fromStdString(renamed.error().message));
  Refresh();
}

void PresetCommands::Delete(const QString& name) {
  // Deleting needs a yes; a failed removal shows the store's own message, and Refresh follows
  // either way.
  if (!Confirm("Delete the preset " + Quoted(name.toStdString()) + "?")) return;
  if (Status removed = Store().Remove(name.toStdString()); !removed)
    ShowProblem(QString::fromStdString(removed.error().message));
  Refresh();
}

void PresetCommands::ExportPreset(const QString& name) {
  const QString path = AskSavePath("Export Preset", name);
  if (path.isEmpty()) return;
  if (Status exported = Store().Export(name.toStdString(), path.toStdString()); !exported)
    ShowProblem("The preset could not be exported: " + QString::fromStdString(exported.error().message));
}

void PresetCommands::ShowItemMenu(const QString& name, const QPoint& globalPosition) {
  QMenu menu(&m_owner);
  // The overflow item names no single preset, so its context menu is the full list menu.
  if (name == kAllPresetsItem) {
    FillAllPresetsMenu(menu);
    menu.exec(globalPosition);
    return;
  }
  menu.addAction("&Load", this, [this, name] { Apply(name); });
  menu.addAction("Re&name...", this, [this, name] { Rename(name); });
  menu.addAction(CommandIcon("remove"), "&Delete", this, [this, name] { Delete(name); });
  menu.addSeparator();
  menu.addAction(CommandIcon("export-preset"), "&Export...", this, [this, name] { ExportPreset(name); });
  menu.exec(globalPosition);
}

}  // namespace rasterra
