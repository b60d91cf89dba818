/*
 * Runs the converter's main window: the ribbon and its commands, the input list with its model,
 * card delegate and thumbnail loader, the info and output panels and the status bar. The
 * constructor builds the widgets, then loads the settings into m_vars, which the panels, dialogs,
 * preset commands and the run are all given. Files reach the model either at once or through the
 * FolderSearch queue. The flags m_searching, m_running and m_clipboardHasNoFiles, with the
 * selection, feed UpdateActions after each change. Closing writes the settings, the placement and
 * the quick access position into one settings file.
 */
#include "ui/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "engine/branding.h"
#include "engine/ini_file.h"
#include "engine/output_naming.h"
#include "engine/platform.h"
#include "engine/settings_file.h"
#include "ui/app/about_box.h"
#include "ui/run/busy_cursor.h"
#include "ui/run/check_dialog.h"
#include "ui/main_window/clipboard_files.h"
#include "ui/run/conversion_run.h"
#include "ui/app/desktop_services.h"
#include "ui/app/dialog_placement.h"
#include "ui/settings/effects_dialog.h"
#include "ui/settings/encoder_settings_dialog.h"
#include "ui/app/folder_browser.h"
#include "ui/main_window/image_open_dialog.h"
#include "ui/main_window/info_panel.h"
#include "ui/main_window/input_card_delegate.h"
#include "ui/main_window/input_list_model.h"
#include "ui/main_window/input_list_view.h"
#include "ui/main_window/main_ribbon.h"
#include "ui/settings/options_dialog.h"
#include "ui/main_window/output_panel.h"
#include "ui/main_window/preset_commands.h"
#include "ui/preview/preview_window.h"
#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/mini_toolbar_menu.h"
#include "ui/ribbon/radial_menu.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/main_window/selection_info.h"
#include "ui/main_window/thumbnail_loader.h"
#include "ui/run/status_window.h"
#include "ui/preview/view_window.h"

namespace rasterra {

namespace {

// The window never gets smaller than this, and it starts at this size before a saved placement
// applies.
constexpr int kMinimumWidth = 820;
constexpr int kMinimumHeight = 600;
// Where the quick access toolbar sits is kept beside the window placement,
// as the toolbar layout of the ribbon rather than a setting.
const char kRibbonSection[] = "Ribbon";
// A missing file or key reads as 0, so the toolbar starts above the ribbon.
const char kQuickAccessPositionKey[] = "QATPosition";  // 0 above, 1 below the ribbon

// The error_code overload returns false instead of throwing, so an unreadable path counts as a
// file.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

// Steps run in a fixed order: widgets first, so settings, placement and appearance have something
// to apply to, and signal connections last, so checks set while loading do not reach their
// handlers.
TFormMain::TFormMain(const TMainWindowSetup& setup, QWidget* parent) : QMainWindow(parent), m_setup(setup) {
  // 1. Branding texts and the caption.
  (void)LoadBranding(m_vars, setup.brandingPath);
  setWindowTitle(QString::fromStdString(setup.applicationTitle));
  // 2. The general font of the desktop.
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));

  m_actions = BuildMainActions(this);
  // A QAction's shortcut only fires while it belongs to a shown widget; adding these to the window
  // keeps Ctrl+V, Delete, F3 and the others live whatever the ribbon shows.
  addActions({m_actions.acAddFiles, m_actions.acAddFolder, m_actions.actPaste, m_actions.acRemove,
              m_actions.actConvert, m_actions.acExit, m_actions.actHelpContent});
  BuildLayout();
  // RestorePlacement takes this position and size as its default.
  resize(kMinimumWidth, kMinimumHeight);

  // 3.-5. Settings folder, defaults, the settings file.
  const std::string appData = ShellFolderPath("AppData");
  // A new account may have no configuration folder yet; the desktop's rules
  // say programs create it, and the settings could not be saved without it.
  std::error_code ec;
  // A failure is only recorded in ec; the window opens either way.
  std::filesystem::create_directories(appData, ec);
  StartupFolders folders{ComputeSettingsFolder(appData, setup.applicationTitle), ShellFolderPath("Personal"),
                         DataFolder("logo.png")};
  SetStartupDefaults(m_vars, folders);
  // Any failed load, a missing file included, counts as a first start and centres the window.
  m_firstStart = !LoadSettings(m_vars, SettingsPath());
  // 6. Placement, centred on a first start.
  RestorePlacement();
  // 7.-8. Output folder and format boxes.
  m_outputPanel->LoadFromSettings();
  // Both need the loaded settings, so they run here rather than in BuildLayout where the objects
  // are made.
  m_presets->Refresh();
  // 9. Appearance.
  ApplyAppearance();
  // 10.-12. No search yet, drops accepted, the clipboard watched.
  m_searching = false;
  setAcceptDrops(true);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFormMain::CheckClipboardFiles);
  // dataChanged only reports later changes, so the first check runs by hand.
  CheckClipboardFiles();
  ConnectActions();
  // Application-wide, so Escape cancels a folder search whatever widget has focus; the destructor
  // removes it.
  qApp->installEventFilter(this);
  UpdateActions();
}

TFormMain::~TFormMain() { qApp->removeEventFilter(this); }

std::string TFormMain::SettingsPath() const {
  return m_vars.SettingsFolder + SettingsFileName(m_setup.applicationTitle);
}

// Creates every child object that ConnectActions and the settings loading later rely on.
void TFormMain::BuildLayout() {
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  m_ribbon = new RibbonBar(this);
  // The galleries returned are kept for ConnectActions and for PresetCommands below.
  const TMainGalleries galleries = BuildMainRibbon(*m_ribbon, m_actions);
  m_skins = galleries.skins;
  m_presetGallery = galleries.presets;
  setMenuWidget(m_ribbon);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  // Parented to the window; it holds the list that the run, the check and the effects preview
  // read.
  m_model = new InputListModel(this);
  auto* listView = new InputListView(central);
  m_listView = listView;
  m_listView->setObjectName("inputList");
  m_listView->setModel(m_model);
  m_cards = new InputCardDelegate(m_listView);
  m_listView->setItemDelegate(m_cards);
  // One loader is shared by the card delegate and the view; the view asks it for the rows on
  // screen at each paint and repaints when a thumbnail arrives.
  m_thumbnails = new ThumbnailLoader(InputCardDelegate::ThumbnailBox(), this);
  m_cards->SetThumbnails(m_thumbnails);
  listView->SetThumbnails(m_thumbnails);
  // Shift and Ctrl pick several rows; Remove and the moves act on them all.
  m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listView->setUniformItemSizes(true);  // 10 000 rows lay out at once
  m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Right clicks go to ShowContextMenu, which picks the radial menu or the mini toolbar.
  m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
  m_listView->setFrameShape(QFrame::NoFrame);
  m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listView->setResizeMode(QListView::Adjust);
  m_infoPanel = new InfoPanel(central);
  middle->addWidget(m_listView, 1);
  middle->addWidget(m_infoPanel);
  column->addLayout(middle, 1);
  m_outputPanel = new OutputPanel(m_vars, m_actions, central);
  column->addWidget(m_outputPanel);
  setCentralWidget(central);

  // A reference, so each new label is stored in the array itself.
  for (QLabel*& panel : m_statusPanels) panel = new QLabel(this);
  m_statusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_statusPanels[1]->setText(ItemCountText(0, 0));
  // Panel 0 stretches and carries the search text; panel 1 stays at the right with the item
  // counts.
  statusBar()->addWidget(m_statusPanels[0], 1);
  statusBar()->addPermanentWidget(m_statusPanels[1]);
  statusBar()->setSizeGripEnabled(true);

  m_search = new FolderSearch(this);
  m_infoLoader = new SelectionInfoLoader({InfoPanel::kPreviewWidth, InfoPanel::kPreviewHeight}, this);
  m_viewWindow = new TfrmView(this);
  m_statusWindow = new TfrmStatus(this);
  m_previewWindow = new TFormConversionPreview(this);
  // The run reports through the status window, whose lines later decide whether Show Log is
  // enabled.
  m_run = new ConversionRun(m_vars, *m_statusWindow, *this, m_setup.soundPath);
  // Made after the presets gallery exists, since it fills that gallery.
  m_presets = new PresetCommands(m_vars, *m_presetGallery, *this);
  BuildContextMenus();
}

// Both menus hold the same actions, so their enabled states follow UpdateActions with no extra
// work.
void TFormMain::BuildContextMenus() {
  const TMainActions& a = m_actions;
  m_radialMenu = new RadialMenu(this);
  for (QAction* action : {a.acAddFiles, a.actPaste, a.acRemove, a.acRemoveAll, a.acOpenSelectFileFolder,
                          a.acOpenOutputFolder, a.acOptions})
    m_radialMenu->AddAction(action);

  m_miniToolBarMenu = new MiniToolBarMenu(this);
  // Five commands form the button row; the menu below repeats them with the folder commands and a
  // sort submenu.
  for (QAction* action : {a.acAddFiles, a.actPaste, a.acRemove, a.acRemoveAll, a.acOptions})
    m_miniToolBarMenu->AddToolBarAction(action);
  m_miniToolBarMenu->addActions({a.acAddFiles, a.actPaste});
  m_miniToolBarMenu->addSeparator();
  m_miniToolBarMenu->addActions({a.acRemove, a.acRemoveAll});
  m_miniToolBarMenu->addSeparator();
  m_miniToolBarMenu->addActions({a.acOpenSelectFileFolder, a.acOpenOutputFolder});
  m_miniToolBarMenu->addSeparator();
  QMenu* sort = m_miniToolBarMenu->addMenu(CommandIcon("sort"), "&Sort");
  sort->addActions({a.acSortByName, a.acSortByFolder, a.acSortBySize, a.acSortByDate, a.acSortByType});
  m_miniToolBarMenu->addSeparator();
  m_miniToolBarMenu->addAction(a.acOptions);
}

// Needs every object from BuildLayout; runs after ApplyAppearance so the checks set there do not
// fire these handlers.
void TFormMain::ConnectActions() {
  const TMainActions& a = m_actions;
  connect(a.acAddFiles, &QAction::triggered, this, &TFormMain::acAddFilesExecute);
  connect(a.acAddFolder, &QAction::triggered, this, &TFormMain::acAddFolderExecute);
  connect(a.actPaste, &QAction::triggered, this, &TFormMain::PasteFromClipboard);
  connect(a.acRemove, &QAction::triggered, this, &TFormMain::acRemoveExecute);
  connect(a.acRemoveAll, &QAction::triggered, this, &TFormMain::acRemoveAllExecute);
  connect(a.acMoveUp, &QAction::triggered, this, &TFormMain::acMoveUpExecute);
  connect(a.acMoveDown, &QAction::triggered, this, &TFormMain::acMoveDownExecute);
  const std::pair<QAction*, InputSortKey> sorts[] = {
      {a.acSortByName, InputSortKey::Name}, {a.acSortByFolder, InputSortKey::Folder},
      {a.acSortBySize, InputSortKey::Size}, {a.acSortByDate, InputSortKey::Date},
      {a.acSortByType, InputSortKey::Type}};
  // key = key copies the binding into the lambda, since a structured binding cannot be captured by
  // name before C++20.
  for (const auto& [action, key] : sorts)
    connect(action, &QAction::triggered, this, [this, key = key] { SortList(key); });
  connect(a.actShowLog, &QAction::triggered, this, [this] {
    // Sizing first lets CentreOver use the window's real size.
    m_statusWindow->adjustSize();
    CentreOver(*m_statusWindow, *this);
    m_statusWindow->ShowLastLog();
  });
  connect(a.acOpenSelectFileFolder, &QAction::triggered, this, &TFormMain::acOpenSelectFileFolderExecute);
  connect(a.acOpenOutputFolder, &QAction::triggered, this, &TFormMain::acOpenOutputFolderExecute);
  connect(a.actEffects, &QAction::triggered, this, [this] {
    ShowEffectsDialog(*this, m_vars, [this](const std::function<bool()>& store) {
      // The preview gets the current list, the first selected row and the settings, with the
      // dialog's store callback passed through.
      m_previewWindow->RunPreview(m_model->List(), SelectedRow(), m_vars, store);
    });
  });
  connect(a.actEncoderSettings, &QAction::triggered, this, [this] { ShowEncoderSettingsDialog(*this, m_vars); });
  connect(a.acOptions, &QAction::triggered, this, [this] {
    ShowOptionsDialog(*this, m_vars);
    // The options may change the pixel limit, so the loader reads it again once the dialog closes.
    m_thumbnails->SetPixelLimit(PixelLimitOf(m_vars));
  });
  connect(a.actSavePreset, &QAction::triggered, m_presets, &PresetCommands::SaveExecute);
  connect(a.actImportPreset, &QAction::triggered, m_presets, &PresetCommands::ImportExecute);
  connect(a.actExportPreset, &QAction::triggered, m_presets, &PresetCommands::ExportExecute);
  // A loaded preset replaces the settings behind the output panel and the loader, so both read
  // them again and the commands are re-evaluated.
  connect(m_presets, &PresetCommands::SettingsLoaded, this, [this] {
    m_outputPanel->LoadFromSettings();
    m_thumbnails->SetPixelLimit(PixelLimitOf(m_vars));
    UpdateActions();
  });
  // The ribbon refits its layout whenever the preset gallery's items change.
  connect(m_presetGallery, &RibbonGallery::ItemsChanged, m_ribbon, &RibbonBar::ScheduleFit);
  connect(a.actConvert, &QAction::triggered, this, &TFormMain::actConvertExecute);
  connect(a.actCheck, &QAction::triggered, this, &TFormMain::actCheckExecute);
  connect(a.acExit, &QAction::triggered, this, &QWidget::close);
  connect(a.actAbout, &QAction::triggered, this, &TFormMain::actAboutExecute);
  const std::pair<QAction*, std::string TGlobalVars::*> links[] = {
      {a.actHelpContent, &TGlobalVars::HelpContectLink},
      {a.actHomePage, &TGlobalVars::HelpHomePageLink},
      {a.actCheckforUpdates, &TGlobalVars::HelpCheckForUpdatesLink},
      {a.actContactSupport, &TGlobalVars::HelpSupportLink},
      {a.actMoreFreeTools, &TGlobalVars::HelpMoreFreeToolsLink},
  };
  // The link is read from m_vars when triggered, so a link changed after startup is the one
  // opened.
  for (const auto& [action, link] : links)
    connect(action, &QAction::triggered, this, [this, link] { OpenWithDesktop(m_vars.*link); });

  // toggled also fires on setChecked, so these follow checks set in code as well as clicks.
  connect(a.actRibbonForm, &QAction::toggled, m_ribbon, &RibbonBar::SetRibbonForm);
  connect(a.actApplicationButton, &QAction::toggled, m_ribbon, &RibbonBar::SetApplicationButtonVisible);
  // triggered fires only on user action, not on setChecked; ApplyAppearance therefore calls
  // actTouchModeExecute itself.
  connect(a.actTouchMode, &QAction::triggered, this, &TFormMain::actTouchModeExecute);
  connect(a.actThumbnails, &QAction::toggled, this, &TFormMain::actThumbnailsExecute);
  connect(a.actVisible, &QAction::toggled, m_ribbon, &RibbonBar::SetQuickAccessVisible);
  for (QAction* position : {a.acQATAboveRibbon, a.acQATBelowRibbon}) {
    // Only user clicks move the toolbar; the data set in BuildMainActions gives 0 for above.
    connect(position, &QAction::triggered, this, [this, position] {
      m_ribbon->SetQuickAccessPosition(position->data().toInt() == 0 ? RibbonBar::QuickAccessPosition::AboveRibbon
                                                                     : RibbonBar::QuickAccessPosition::BelowRibbon);
    });
  }
  // Keeps both checks matching whatever position the ribbon reports, including changes not made
  // through these actions.
  connect(m_ribbon, &RibbonBar::QuickAccessPositionChanged, this, [this](RibbonBar::QuickAccessPosition position) {
    const bool above = position == RibbonBar::QuickAccessPosition::AboveRibbon;
    m_actions.acQATAboveRibbon->setChecked(above);
    m_actions.acQATBelowRibbon->setChecked(!above);
  });
  // Picking a scheme goes gallery, ribbon, then through ColorSchemeNameChanged to ApplyLook, which
  // restyles the application.
  connect(m_skins, &RibbonGallery::CurrentNameChanged, m_ribbon, &RibbonBar::SetColorSchemeName);
  connect(m_ribbon, &RibbonBar::ColorSchemeNameChanged, this, &TFormMain::ApplyLook);

  // Any change of rows re-evaluates the commands, e.g. Convert turns on with the first row added.
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &TFormMain::UpdateActions);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TFormMain::UpdateActions);
  connect(m_model, &QAbstractItemModel::rowsMoved, this, &TFormMain::UpdateActions);
  connect(m_model, &QAbstractItemModel::modelReset, this, &TFormMain::UpdateActions);
  connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormMain::UpdateActions);
  connect(m_listView, &QListView::clicked, this, &TFormMain::ShowSelectionInfo);
  // With a mouse button down the clicked handler above makes the request, so a click is not loaded
  // twice.
  connect(m_listView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Keyboard moves show their row too; moving rows does not refresh.
            if (current.isValid() && QApplication::mouseButtons() == Qt::NoButton) ShowSelectionInfo();
          });
  connect(m_listView, &QListView::doubleClicked, this, &TFormMain::OpenFullView);
  connect(m_listView, &QListView::customContextMenuRequested, this, &TFormMain::ShowContextMenu);
  connect(m_infoPanel, &InfoPanel::PreviewDoubleClicked, this, &TFormMain::OpenFullView);
  // The info loader answers through Loaded, which goes straight to the panel.
  connect(m_infoLoader, &SelectionInfoLoader::Loaded, m_infoPanel, &InfoPanel::Show);

  connect(m_search, &FolderSearch::FolderStarted, this, &TFormMain::SearchStarted);
  connect(m_search, &FolderSearch::Found, this, [this](const std::vector<std::string>& paths, const QString& root) {
    // Each batch found is appended in order, along with the root folder it was found under.
    m_model->AddFiles(paths, root.toStdString());
  });
  connect(m_search, &FolderSearch::Finished, this, &TFormMain::SearchEnded);
  // m_running is set in actConvertExecute and cleared only here.
  connect(m_run, &ConversionRun::Finished, this, [this] {
    m_running = false;
    UpdateActions();
  });
}

void TFormMain::RestorePlacement() {
  // The window's own screen, or the primary one while it has none yet.
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  WindowPlacement current{x(), y(), width(), height(), false};
  // On a first start the centred rectangle is what LoadPlacement receives as its default.
  if (m_firstStart) current = CentredOnScreen(current, screen.width(), screen.height());
  const WindowPlacement placement = LoadPlacement(SettingsPath(), "Form", current, screen.width(), screen.height());
  setGeometry(placement.x, placement.y, placement.width, placement.height);
  // Maximizing after setGeometry keeps the restored rectangle as the normal geometry.
  if (placement.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormMain::ApplyAppearance() {
  // A hand-edited file may spell the scheme in another case.
  QString skin = QString::fromStdString(m_vars.ASkinName);
  // A known scheme is replaced by its own spelling; an unknown name is passed on unchanged.
  if (const int index = ColorSchemeIndex(skin); index >= 0) skin = ColorSchemes()[index].name;
  m_ribbon->SetColorSchemeName(skin);
  m_skins->SetCurrentName(skin);
  m_ribbon->SetRibbonForm(m_vars.RibbonForm);
  m_ribbon->SetApplicationButtonVisible(m_vars.ApplicationButton);
  m_ribbon->SetTouchMode(m_vars.TouchMode);
  m_ribbon->SetQuickAccessVisible(m_vars.Visible);
  auto ini = IniFile::Load(SettingsPath());
  // The position lives in the Ribbon section, not in m_vars; a missing file or key means above.
  const bool below = ini && ini->ReadInteger(kRibbonSection, kQuickAccessPositionKey, 0) == 1;
  m_ribbon->SetQuickAccessPosition(below ? RibbonBar::QuickAccessPosition::BelowRibbon
                                         : RibbonBar::QuickAccessPosition::AboveRibbon);
  // The check buttons show what the ribbon really does.
  m_actions.actRibbonForm->setChecked(m_ribbon->IsRibbonForm());
  m_actions.actApplicationButton->setChecked(m_ribbon->IsApplicationButtonVisible());
  m_actions.actTouchMode->setChecked(m_ribbon->IsTouchMode());
  m_actions.actVisible->setChecked(m_ribbon->IsQuickAccessVisible());
  const bool above = m_ribbon->QuickAccessPositionValue() == RibbonBar::QuickAccessPosition::AboveRibbon;
  m_actions.acQATAboveRibbon->setChecked(above);
  m_actions.acQATBelowRibbon->setChecked(!above);
  m_actions.actRadialMenu->setChecked(m_vars.RadialMenu);
  // The two context menu styles are one choice stored as one flag.
  m_actions.actMiniToolbar->setChecked(!m_vars.RadialMenu);
  m_actions.actThumbnails->setChecked(m_vars.Thumbnails);
  m_thumbnails->SetPixelLimit(PixelLimitOf(m_vars));
  // Called directly, since the toggled handler is not yet connected while the constructor runs
  // this.
  actThumbnailsExecute();
  // Touch mode reaches beyond the ribbon: the list's rows, the menus and
  // every dialog grow with it.
  if (m_actions.actTouchMode->isChecked()) actTouchModeExecute();
  // Last, so the scheme is applied with the touch mode just set.
  ApplyLook();
}

// Reads the check rather than a parameter, so the constructor and the user's click share it.
void TFormMain::actTouchModeExecute() {
  const bool on = m_actions.actTouchMode->isChecked();
  m_ribbon->SetTouchMode(on);
  m_cards->SetTouchMode(on);
  m_radialMenu->SetTouchMode(on);
  m_miniToolBarMenu->SetTouchMode(on);
  ApplyLook();
}

void TFormMain::actThumbnailsExecute() {
  m_thumbnails->SetEnabled(m_actions.actThumbnails->isChecked());
  // Repaints at once so cards gain or lose their thumbnails.
  m_listView->viewport()->update();
}

void TFormMain::ApplyLook() {
  // Applied to the whole application, so dialogs and menus take the scheme and touch size too.
  ApplyColorScheme(*qApp, m_ribbon->ColorSchemeName(), m_ribbon->IsTouchMode());
}

// Reads the live ribbon and check states back into m_vars just before they are saved.
void TFormMain::CopyAppearanceToSettings() {
  m_vars.ASkinName = m_ribbon->ColorSchemeName().toStdString();
  m_vars.RibbonForm = m_ribbon->IsRibbonForm();
  m_vars.ApplicationButton = m_ribbon->IsApplicationButtonVisible();
  m_vars.TouchMode = m_ribbon->IsTouchMode();
  m_vars.Visible = m_ribbon->IsQuickAccessVisible();
  m_vars.RadialMenu = m_actions.actRadialMenu->isChecked();
  m_vars.Thumbnails = m_actions.actThumbnails->isChecked();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // A run ends first: its status window offers Cancel.
  if (m_running) {
    // Ignoring keeps the window open until the run finishes or is cancelled.
    event->ignore();
    return;
  }
  // Aborted so the search stops adding rows while the window closes.
  StopSearch();
  CopyAppearanceToSettings();
  // When maximized, the normal rectangle is saved so the next start has a size to restore to.
  const QRect normal = isMaximized() ? normalGeometry() : geometry();
  const WindowPlacement placement{normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()};
  // Each save runs only if the one before succeeded, all into the same file; the first error is
  // shown, and the window closes anyway.
  Status saved = SaveSettings(m_vars, SettingsPath());
  if (saved) saved = SavePlacement(SettingsPath(), "Form", placement);
  if (saved) saved = SaveQuickAccessPosition();
  if (!saved)
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(saved.error().message));
  event->accept();
}

Status TFormMain::SaveQuickAccessPosition() const {
  // Reloads the file so the sections written just before are kept; an unreadable file starts a new
  // one holding only this key.
  auto loaded = IniFile::Load(SettingsPath());
  IniFile ini = loaded ? std::move(*loaded) : IniFile();
  const bool below = m_ribbon->QuickAccessPositionValue() == RibbonBar::QuickAccessPosition::BelowRibbon;
  ini.WriteInteger(kRibbonSection, kQuickAccessPositionKey, below ? 1 : 0);
  return ini.Save(SettingsPath());
}

// Called from the model and selection signals and after every flag change.
void TFormMain::UpdateActions() {
  TListState state;
  state.rows = m_model->rowCount();
  state.selected = SelectedRow();
  state.searching = m_searching;
  state.clipboardHasNoFiles = m_clipboardHasNoFiles;
  state.running = m_running;
  const std::vector<int> selected = SelectedRows();
  state.selectedCount = static_cast<int>(selected.size());
  state.lastSelected = selected.empty() ? -1 : selected.back();
  // A log counts as present once the status window holds any line.
  state.hasLog = !m_statusWindow->Lines().isEmpty();
  UpdateEnabledStates(m_actions, state);
  const QString count = ItemCountText(state.rows, state.selectedCount);
  // The panel grows with its text at once, so no digit is ever clipped.
  QLabel* panel = m_statusPanels[1];
  // Example: a text 180 px wide with no margin needs 188 px; the width only grows, so it does not
  // jump back as counts shrink.
  const int needed = panel->fontMetrics().horizontalAdvance(count) + 2 * panel->margin() + 8;
  if (panel->minimumWidth() < needed) panel->setMinimumWidth(needed);
  panel->setText(count);
}

int TFormMain::SelectedRow() const {
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> TFormMain::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : m_listView->selectionModel()->selectedRows()) rows.push_back(index.row());
  // selectedRows gives selection order, not row order; sorting makes front the first and back the
  // last row, as the moves and UpdateEnabledStates expect.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TFormMain::CurrentRow() const {
  const QModelIndex current = m_listView->selectionModel()->currentIndex();
  // Prefers the focused row while it is still selected, else the first selected one.
  if (current.isValid() && m_listView->selectionModel()->isSelected(current)) return current.row();
  return SelectedRow();
}

void TFormMain::SelectRows(const std::vector<int>& rows) {
  QItemSelectionModel* selection = m_listView->selectionModel();
  QItemSelection picked;
  // Rows outside the list are dropped.
  for (int row : rows)
    if (row >= 0 && row < m_model->rowCount()) picked.select(m_model->index(row), m_model->index(row));
  if (picked.isEmpty()) {
    selection->clearSelection();
    return;
  }
  const QModelIndex first = picked.indexes().first();
  // NoUpdate moves the focus to the first row passed without touching the selection, which
  // ClearAndSelect then replaces in one step.
  selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  selection->select(picked, QItemSelectionModel::ClearAndSelect);
  m_listView->scrollTo(first);
}

void TFormMain::SortList(InputSortKey key) {
  // Refused while a search adds rows or a run reads the list.
  if (m_running || m_searching) return;
  // The row the info panel shows stays selected where it lands.
  const int current = CurrentRow();
  // Remembered by path, since the row's index changes with the sort.
  const std::string path = current >= 0 ? m_model->List().Row(current).FullPath() : std::string();
  m_model->Sort(key);
  // RowOf gives -1 for a path no longer listed, which clears the selection.
  if (!path.empty()) SelectRow(m_model->RowOf(path));
  UpdateActions();
}

void TFormMain::SelectRow(int row) {
  QItemSelectionModel* selection = m_listView->selectionModel();
  if (row < 0 || row >= m_model->rowCount()) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = m_model->index(row);
  // ClearAndSelect makes the row both the current and the only selected row.
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  m_listView->scrollTo(index);
}

// ---- Adding files

void TFormMain::AddFiles(const std::vector<std::string>& paths) {
  // The wait cursor stays until the model has appended the rows and returns.
  BusyCursor busy;
  m_model->AddFiles(paths);
}

void TFormMain::SearchFolder(const std::string& folder) { AddEntries({folder}); }

void TFormMain::AddEntries(const std::vector<std::string>& paths) {
  std::vector<SearchEntry> entries;
  bool anyFolder = false;
  for (const std::string& path : paths) {
    const bool folder = IsFolder(path);
    anyFolder = anyFolder || folder;
    entries.push_back({path, folder});
  }
  // Files alone are added at once, unless a search is under way: they then
  // queue behind it so that the order holds.
  if (!anyFolder && !m_search->Running()) {
    AddFiles(paths);
    return;
  }
  // Raised before enqueueing so the commands are disabled at once; SearchEnded lowers it.
  if (!m_searching) {
    m_searching = true;
    UpdateActions();
  }
  // Files go into the queue too, in their place: [a.jpg, Photos] adds a.jpg, then what Photos
  // holds.
  m_search->Enqueue(std::move(entries));
}

void TFormMain::DropPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> ordered;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (IsFolder(path))
      ordered.push_back(path);
    else if (IsSupportedImageExt(path))
      files.push_back(path);
  }
  // Folders are searched first, then the dropped files follow; a path that is neither a folder nor
  // a supported image is left out. Example: [x.png, Photos] becomes [Photos, x.png] when .png is
  // supported.
  ordered.insert(ordered.end(), files.begin(), files.end());
  BusyCursor busy;
  AddEntries(ordered);
}

void TFormMain::PasteFromClipboard() {
  const std::vector<std::string> paths = FilePathsOf(QGuiApplication::clipboard()->mimeData());
  // Unlike a drop, pasted paths keep their order and are not filtered here.
  if (!paths.empty()) AddEntries(paths);
}

void TFormMain::StopSearch() {
  // m_searching is cleared in SearchEnded, once the search reports Finished, not here.
  if (m_searching) m_search->Abort();
}

void TFormMain::SearchStarted(const QString& folder) {
  m_statusPanels[0]->setText("Searching path... - Press ESC to cancel (" + folder + ")");
}

void TFormMain::SearchEnded() {
  m_statusPanels[0]->setText("Complete.");
  m_searching = false;
  UpdateActions();
  // Emitted after the flag is reset, so listeners see the finished state.
  emit SearchFinished();
}

void TFormMain::CheckClipboardFiles() {
  // Runs at every clipboard change; the result only gates Paste.
  m_clipboardHasNoFiles = !HasUsableFiles(FilePathsOf(QGuiApplication::clipboard()->mimeData()));
  UpdateActions();
}

void TFormMain::acAddFilesExecute() {
  ImageOpenDialog dialog(this, QString::fromStdString(m_vars.LastOpenDir));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList picked = dialog.selectedFiles();
  if (picked.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& path : picked) paths.push_back(path.toStdString());
  AddFiles(paths);
  // The next dialog opens in the folder of the first file picked.
  m_vars.LastOpenDir = FolderOf(paths.front());
}

void TFormMain::acAddFolderExecute() {
  std::optional<std::string> folder =
      BrowseForFolder(this, "Select the folder you want to add to the Convert List: ", m_vars.AddFolderPath);
  if (!folder) return;
  SearchFolder(*folder);
  // Stored only after a folder was chosen; Cancel keeps the old one.
  m_vars.AddFolderPath = *folder;
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without paths is not accepted, so it cannot be dropped.
  if (!FilePathsOf(event->mimeData()).empty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = FilePathsOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  DropPaths(paths);
}

bool TFormMain::event(QEvent* event) {
  // Command hints show as tooltips; the status bar's first panel keeps the
  // folder search's text.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  // Sees every event of the application; Escape is consumed only while a search runs, any other
  // key passes on.
  if (event->type() == QEvent::KeyPress && m_searching &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    StopSearch();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- List commands

bool TFormMain::ConfirmRemove() {
  // With the prompt turned off, removal goes ahead without asking.
  if (!m_vars.PromptRemove) return true;
  return QMessageBox::question(this, windowTitle(), "Are you sure?", QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TFormMain::acRemoveExecute() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || !ConfirmRemove()) return;
  // RemoveRows returns the row to select next, -1 once the list is empty.
  const int next = m_model->RemoveRows(rows);
  SelectRow(next);
  // An empty list clears the info panel; otherwise it shows the row now selected.
  if (next < 0) {
    ClearSelectionInfo();
  } else {
    ShowSelectionInfo();
  }
}

void TFormMain::acRemoveAllExecute() {
  if (!ConfirmRemove()) return;
  m_model->RemoveAll();
  ClearSelectionInfo();
}

void TFormMain::acMoveUpExecute() {
  const std::vector<int> rows = SelectedRows();
  // The model returns the new indexes, so the block stays selected after moving.
  if (!rows.empty()) SelectRows(m_model->MoveRowsUp(rows));
}

void TFormMain::acMoveDownExecute() {
  const std::vector<int> rows = SelectedRows();
  if (!rows.empty()) SelectRows(m_model->MoveRowsDown(rows));
}

void TFormMain::ShowContextMenu(const QPoint& position) {
  // Converts from viewport coordinates, which the context menu signal uses, to screen ones.
  const QPoint global = m_listView->viewport()->mapToGlobal(position);
  if (m_actions.actRadialMenu->isChecked()) {
    m_radialMenu->Popup(global);
  } else {
    m_miniToolBarMenu->popup(global);
  }
}

// ---- Selection info and the full view

void TFormMain::ShowSelectionInfo() {
  const int row = CurrentRow();
  if (row < 0) return;
  const InputRow& item = m_model->List().Row(row);
  // The answer arrives through Loaded; ClearSelectionInfo cancels a request still pending.
  m_infoLoader->Request(AddTrailingPathSeparator(item.folder) + item.fileName, item.fileName);
}

void TFormMain::ClearSelectionInfo() {
  m_infoLoader->Cancel();
  m_infoPanel->Clear();
}

void TFormMain::OpenFullView() {
  // The first selected row, so with several selected the first opens, whichever was
  // double-clicked.
  const int row = SelectedRow();
  if (row < 0) return;
  const InputRow& item = m_model->List().Row(row);
  const std::string path = AddTrailingPathSeparator(item.folder) + item.fileName;
  std::error_code ec;
  // A file gone from disk opens nothing, with no message.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  m_viewWindow->Load(QString::fromStdString(path));
  CentreOver(*m_viewWindow, *this);
  m_viewWindow->exec();
}

// ---- Folders, help, the run

void TFormMain::acOpenSelectFileFolderExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  BusyCursor busy;
  const InputRow& item = m_model->List().Row(row);
  ShowInFileManager(AddTrailingPathSeparator(item.folder) + item.fileName);
}

void TFormMain::acOpenOutputFolderExecute() {
  const int row = SelectedRow();
  if (row < 0) return;
  // With the output beside the input, the selected row's folder opens; otherwise the one output
  // folder, whatever the row.
  const std::string folder =
      m_vars.OutputSameAsInput ? AddTrailingPathSeparator(m_model->List().Row(row).folder) : m_vars.OutputFolder;
  BusyCursor busy;
  OpenWithDesktop(folder);
}

void TFormMain::actAboutExecute() {
  TFormAbout about(QString::fromStdString(m_setup.applicationTitle), m_vars, this);
  about.adjustSize();
  CentreOver(about, *this);
  about.exec();
}

void TFormMain::actConvertExecute() {
  // Same guards as the action's enabled state, since actCheckExecute also calls this.
  if (m_running || m_searching || m_model->rowCount() == 0) return;
  // Set before Start so the commands are disabled during the run; closing is refused until the
  // Finished handler clears it.
  m_running = true;
  UpdateActions();
  m_statusWindow->adjustSize();
  CentreOver(*m_statusWindow, *this);
  m_run->Start(m_model->List());
}

void TFormMain::actCheckExecute() {
  if (m_running || m_searching || m_model->rowCount() == 0) return;
  TFormCheck check(m_model->List(), m_vars, this);
  check.adjustSize();
  CentreOver(check, *this);
  // Accepting starts the conversion at once, through the same guards.
  if (check.exec() == QDialog::Accepted) actConvertExecute();
}

}  // namespace rasterra
