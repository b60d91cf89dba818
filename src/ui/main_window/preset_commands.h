#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "engine/preset_store.h"

class QMenu;
class QPoint;
class QWidget;

namespace rasterra {

class RibbonGallery;
struct TGlobalVars;

/// The Home tab's presets: the gallery lists the saved presets (job files in
/// the settings folder's "presets" folder) and a click loads one into the
/// settings; the commands save the settings as a preset, import and export
/// job files, and rename or delete a preset from its context menu.
class PresetCommands : public QObject {
  Q_OBJECT

 public:
  PresetCommands(TGlobalVars& vars, RibbonGallery& gallery, QWidget& owner);

  /// The store of the settings folder in use.
  PresetStore Store() const;
  /// Lists the saved presets in the gallery again: all of them while they
  /// fit two columns, else the first ones and "All Presets", which lists
  /// every preset in a menu.
  void Refresh();
  /// The gallery item that opens the menu of every preset.
  static const QString kAllPresetsItem;
  /// The menu of every preset: a click loads one; submenus rename, delete
  /// and export.
  void FillAllPresetsMenu(QMenu& menu);

  /// "Save Preset...": asks a name, and before replacing a preset of that name.
  void SaveExecute();
  /// "Import Preset...": takes in a job file that the command line would run.
  void ImportExecute();
  /// "Export Preset...": writes the current settings as a job file anywhere.
  void ExportExecute();

  /// Loads a preset over the settings; keys it lacks keep their values.
  void Apply(const QString& name);
  void Rename(const QString& name);
  void Delete(const QString& name);
  /// Writes a copy of a preset's job file anywhere.
  void ExportPreset(const QString& name);

  /// How the commands ask (tests answer instead): a name (empty: cancelled),
  /// a file to open or to save (empty: cancelled), a yes or no, and how a
  /// problem is shown.
  std::function<QString(const QString& title, const QString& label, const QString& text)> AskName;
  std::function<QString(const QString& title)> AskOpenPath;
  std::function<QString(const QString& title, const QString& suggestedName)> AskSavePath;
  std::function<bool(const QString& question)> Confirm;
  std::function<void(const QString& message)> ShowProblem;

 signals:
  /// A preset was loaded into the settings: the panels show them again.
  void SettingsLoaded();

 private:
  void ShowItemMenu(const QString& name, const QPoint& globalPosition);
  void ItemTriggered(const QString& name);
  /// Asks a name a preset may take, starting from `text`; empty when cancelled.
  QString AskPresetName(const QString& title, const QString& text);
  /// True when `name` is free or the user agrees to replace its preset.
  bool MayReplace(const PresetStore& store, const std::string& name);

  TGlobalVars& m_vars;
  RibbonGallery& m_gallery;
  QWidget& m_owner;
};

}  // namespace rasterra
