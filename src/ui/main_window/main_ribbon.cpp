/*
 * Lays out the main ribbon from ready-made actions: the Home, Appearance and Help tabs in that
 * order, then the quick access toolbar and the application menu. One QAction may sit in several of
 * these places, so its enabled and checked state shows the same in all of them. Both galleries are
 * made here and handed back: the skins gallery filled with the colour schemes, the presets gallery
 * left empty.
 */
#include "ui/main_window/main_ribbon.h"

#include "ui/main_window/main_actions.h"
#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/ribbon_bar.h"

namespace rasterra {

TMainGalleries BuildMainRibbon(RibbonBar& ribbon, const TMainActions& a) {
  RibbonTab* home = ribbon.AddTab("Home", "H");
  RibbonGroup* file = home->AddGroup("File");
  file->AddLargeButton(a.acAddFiles);
  file->AddLargeButton(a.acAddFolder);
  file->AddSeparator();
  file->AddLargeButton(a.actPaste);
  file->AddSeparator();
  file->AddSmallButton(a.acRemove);
  file->AddSmallButton(a.acRemoveAll);
  file->AddSeparator();
  file->AddSmallButton(a.acMoveDown);
  file->AddSmallButton(a.acMoveUp);
  RibbonGroup* sort = home->AddGroup("Sort");
  sort->AddSmallButton(a.acSortByName);
  sort->AddSmallButton(a.acSortByFolder);
  sort->AddSmallButton(a.acSortBySize);
  sort->AddSeparator();
  sort->AddSmallButton(a.acSortByDate);
  sort->AddSmallButton(a.acSortByType);
  RibbonGroup* options = home->AddGroup("Options");
  options->AddSmallButton(a.acOpenSelectFileFolder, "FD");
  options->AddSmallButton(a.acOpenOutputFolder);
  options->AddSeparator();
  options->AddSmallButton(a.actEffects);
  options->AddSmallButton(a.actEncoderSettings);
  options->AddSmallButton(a.acOptions);
  RibbonGroup* presetGroup = home->AddGroup("Presets");
  // Starts empty; the main window hands it to PresetCommands, whose Refresh fills it.
  auto* presets = new RibbonGallery;
  presets->setObjectName("Presets");
  presetGroup->AddWidget(presets);
  presetGroup->AddSmallButton(a.actSavePreset);
  presetGroup->AddSmallButton(a.actImportPreset);
  presetGroup->AddSmallButton(a.actExportPreset);
  RibbonGroup* convert = home->AddGroup("Convert");
  convert->AddLargeButton(a.actCheck);
  convert->AddLargeButton(a.actConvert, "EA");
  convert->AddSmallButton(a.actShowLog);

  RibbonTab* appearance = ribbon.AddTab("Appearance", "A");
  RibbonGroup* ribbonOptions = appearance->AddGroup("Ribbon Options");
  ribbonOptions->AddSmallButton(a.actRibbonForm);
  ribbonOptions->AddSmallButton(a.actApplicationButton);
  ribbonOptions->AddSmallButton(a.actTouchMode);
  RibbonGroup* quickAccess = appearance->AddGroup("Quick Access Toolbar");
  quickAccess->AddLargeButton(a.actVisible);
  quickAccess->AddSeparator();
  quickAccess->AddSmallButton(a.acQATAboveRibbon);
  quickAccess->AddSmallButton(a.acQATBelowRibbon);
  auto* skins = new RibbonGallery;
  skins->setObjectName("Skins");
  // Filled with the colour schemes before it is placed in its group.
  AddColorSchemes(*skins);
  appearance->AddGroup("Color Scheme")->AddWidget(skins);
  RibbonGroup* contextMenu = appearance->AddGroup("Context Menu Style");
  contextMenu->AddSmallButton(a.actRadialMenu);
  contextMenu->AddSmallButton(a.actMiniToolbar);
  // How the list looks: beside its menu's style, in the column's free row,
  // so that the tab still fits the smallest window in touch mode.
  contextMenu->AddSmallButton(a.actThumbnails);

  RibbonTab* help = ribbon.AddTab("Help", "E");
  RibbonGroup* helpGroup = help->AddGroup("Help");
  helpGroup->AddLargeButton(a.actHelpContent);
  helpGroup->AddLargeButton(a.actAbout);
  RibbonGroup* links = help->AddGroup("Links");
  links->AddSmallButton(a.actHomePage);
  links->AddSmallButton(a.actCheckforUpdates);
  links->AddSmallButton(a.actContactSupport);
  links->AddSmallButton(a.actMoreFreeTools);

  // Six commands start on the quick access toolbar, which stays in view whatever tab is open.
  for (QAction* action : {a.acAddFiles, a.acAddFolder, a.acRemove, a.acRemoveAll, a.acOptions, a.actShowLog})
    ribbon.QuickAccess()->AddAction(action);

  auto* menu = new RibbonApplicationMenu;
  // Options appears both in the menu's list and in its footer beside Exit.
  for (QAction* action : {a.acAddFiles, a.acAddFolder, a.acOptions, a.actConvert}) menu->AddAction(action);
  menu->AddFooterAction(a.acOptions);
  menu->AddFooterAction(a.acExit);
  ribbon.SetApplicationMenu(menu);
  // The main window keeps both: the skins gallery drives the colour scheme, the presets gallery
  // goes to PresetCommands.
  return {skins, presets};
}

}  // namespace rasterra
