// Renders the desktop program's windows in a realistic state to PNG files:
// render_screenshots OUTPUT_FOLDER. Runs on the offscreen platform with a
// temporary home and generated images, so it needs no display and leaves
// nothing behind.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <latch>

#include "effects/image_view.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"
#include "ui/app/about_box.h"
#include "ui/app/app_title.h"
#include "ui/run/check_dialog.h"
#include "ui/run/completion_dialog.h"
#include "ui/run/conversion_run.h"
#include "ui/settings/effects_dialog.h"
#include "ui/settings/encoder_settings_dialog.h"
#include "ui/settings/options_dialog.h"
#include "ui/preview/preview_window.h"
#include "ui/run/status_window.h"
#include <QSignalSpy>
#include "ui/image_view/image_view_widget.h"
#include "ui/main_window/info_panel.h"
#include "ui/main_window/input_list_model.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preset_commands.h"
#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/mini_toolbar_menu.h"
#include "ui/ribbon/radial_menu.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ribbon/ribbon_gallery.h"
#include "ui/main_window/selection_info.h"
#include "ui/main_window/thumbnail_loader.h"
#include "ui/preview/view_window.h"

namespace fs = std::filesystem;
using namespace rasterra;

namespace {

// Runs the event loop while polling `condition`, for at most 20 seconds. A timeout returns false,
// and callers fold that into their result instead of stopping, so the remaining shots are still
// taken.
bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

// Pending events are processed first so that a resize, tab change or scheme change has been laid
// out and painted before the grab. A failed write is reported on stderr and returns false, and the
// caller carries on.
bool Save(QWidget& widget, const QString& folder, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  if (!widget.grab().save(path)) {
    std::cerr << "cannot write " << path.toStdString() << "\n";
    return false;
  }
  std::cout << path.toStdString() << "\n";
  return true;
}

// Photographs, scans and drawings of the sizes people convert.
std::vector<std::string> WriteSampleImages(const fs::path& root) {
  // Each sample is a path under `root`, a size, and a seed for the photo-like generator, so each
  // file shows a picture of its own.
  struct Sample {
    const char* path;
    int width, height;
    unsigned seed;
  };
  const Sample samples[] = {
      {"Pictures/Holiday 2026/harbour_at_sunset.jpg", 1600, 1200, 3},
      {"Pictures/Holiday 2026/old_town_market_square_in_the_morning_light_panorama.jpg", 2400, 900, 5},
      {"Pictures/Holiday 2026/lighthouse.png", 1024, 1280, 7},
      {"Documents/Scans/invoice_0042.tif", 1240, 1754, 11},
      {"Documents/Drawings/logo_draft.bmp", 640, 480, 13},
      {"Pictures/Family/garden_party.png", 1200, 800, 17},
  };
  // A sample that fails to save is left out, so the result can hold fewer paths than there are
  // samples.
  std::vector<std::string> paths;
  for (const Sample& sample : samples) {
    const fs::path path = root / sample.path;
    // Creates the nested folders, such as "Pictures/Holiday 2026", and does nothing for folders
    // that already exist.
    fs::create_directories(path.parent_path());
    TImgView view;
    test::MakePhotoLike(view.Bitmap(), sample.width, sample.height, sample.seed);
    if (view.IO.SaveImageFile(path.string())) paths.push_back(path.string());
  }
  return paths;
}

// The window with a popup over it, as the user sees them together.
bool SaveWithPopup(QWidget& window, QWidget& popup, const QString& folder, const QString& name) {
  // The popup is a top-level widget of its own, so `window.grab()` does not contain it and it has
  // to be painted onto the shot.
  QCoreApplication::processEvents();
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  // The popup's origin is mapped to global coordinates and then into the window's. For example, a
  // window at global (100, 100) and a popup at (400, 300) puts the popup's picture at (300, 200)
  // in the shot.
  painter.drawPixmap(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
  // Painting ends before the pixmap is saved, so the painter no longer holds it.
  painter.end();
  const QString path = QDir(folder).filePath(name);
  if (!shot.save(path)) {
    std::cerr << "cannot write " << path.toStdString() << "\n";
    return false;
  }
  std::cout << path.toStdString() << "\n";
  return true;
}

// The main window in each colour scheme, in touch mode, under the
// platform's frame and with both context menus; the dark schemes' dialogs.
bool RenderAppearance(TFormMain& window, const QString& output, const std::string& image) {
  // Every step writes `Save(...) && ok`, so the shot is taken first and a failure only clears
  // `ok`. Written as `ok && Save(...)`, one failure would skip every later shot.
  bool ok = true;
  // One file per scheme, named from the lower-cased scheme name, so "White" gives
  // scheme_white.png.
  for (const ColorSchemeInfo& scheme : ColorSchemes()) {
    window.SkinGallery()->SetCurrentName(scheme.name);
    ok = Save(window, output, "scheme_" + scheme.name.toLower() + ".png") && ok;
  }
  // White is restored so that the ribbon, touch and frame shots share one scheme.
  window.SkinGallery()->SetCurrentName("White");
  window.Ribbon()->SetCurrentTab(1);
  ok = Save(window, output, "ribbon_appearance_tab.png") && ok;
  // At the minimum size the ribbon has to refit its tabs. The window then returns to 1100 x 720 so
  // that later shots have the usual size.
  window.resize(window.minimumSize());
  QTest::qWait(50);  // the ribbon fits its tabs to the new width
  ok = Save(window, output, "ribbon_appearance_tab_narrow.png") && ok;
  window.resize(1100, 720);
  QTest::qWait(50);
  // Each mode action in this function is triggered once to enter its state and again after the
  // shots. The window is left as it started for the context menus and dark-scheme shots.
  window.Actions().actTouchMode->trigger();
  ok = Save(window, output, "ribbon_appearance_tab_touch.png") && ok;
  window.Ribbon()->SetCurrentTab(0);
  QTest::qWait(50);  // the page shown lays itself out for touch mode
  ok = Save(window, output, "main_window_touch.png") && ok;
  window.resize(window.minimumSize());
  QTest::qWait(50);
  ok = Save(window, output, "main_window_touch_narrow.png") && ok;
  window.resize(1100, 720);
  QTest::qWait(50);
  window.Actions().actTouchMode->trigger();
  window.Actions().actRibbonForm->trigger();
  ok = Save(window, output, "main_window_platform_frame.png") && ok;
  window.Actions().actRibbonForm->trigger();

  // A point inside the list, shifted left and down from the viewport's centre, where the context
  // menu opens.
  const QPoint inList = window.ListView()->viewport()->rect().center() + QPoint(-120, 40);
  window.ShowContextMenu(inList);
  ok = SaveWithPopup(window, *window.ListRadialMenu(), output, "context_radial_menu.png") && ok;
  window.ListRadialMenu()->close();
  // Switches the list's context menu to the mini toolbar for the next shot. The trigger at the end
  // of this block switches back to the radial menu.
  window.Actions().actMiniToolbar->trigger();
  window.ShowContextMenu(inList);
  ok = SaveWithPopup(window, *window.ListMiniToolBarMenu(), output, "context_mini_toolbar.png") && ok;
  window.ListMiniToolBarMenu()->close();
  window.Actions().actRadialMenu->trigger();

  // For each dark scheme the view window and the dialogs are rendered. Each dialog is a local of
  // this iteration, so it is destroyed before the next scheme is applied.
  for (const QString scheme : {"Black", "DarkGray"}) {
    window.SkinGallery()->SetCurrentName(scheme);
    const QString suffix = "_" + scheme.toLower() + ".png";
    TfrmView* view = window.ViewWindow();
    view->Load(QString::fromStdString(image));
    view->show();
    // The shot waits both for an image and for loading to finish, so it does not catch a
    // half-loaded view.
    ok = WaitFor([&] { return view->View()->HasImage() && !view->Loading(); }) && ok;
    ok = Save(*view, output, "view_window" + suffix) && ok;
    view->hide();
    TFormOptions options(window.Vars(), &window);
    options.Load();
    options.show();
    ok = Save(options, output, "options_dialog" + suffix) && ok;
    TFormFormatsettings encoder(window.Vars(), &window);
    encoder.Load();
    // Only one page of the encoder dialog is shown, and `adjustSize` shrinks the window to fit
    // that page.
    encoder.ShowOnlyPageOf(1);
    encoder.adjustSize();
    encoder.show();
    ok = Save(encoder, output, "encoder_settings" + suffix) && ok;
    // A copy, so the resize values shown in this dialog leave the window's own settings untouched.
    TGlobalVars effectsVars = window.Vars();
    effectsVars.ResizeEnabled = true;
    effectsVars.NewWidth = 1024;
    effectsVars.NewHeight = 768;
    TFormEffects effects(effectsVars, &window);
    effects.LoadFromSettings();
    effects.show();
    ok = Save(effects, output, "effects_dialog" + suffix) && ok;
    TFormAbout about("Rasterra", window.Vars(), &window);
    about.show();
    ok = Save(about, output, "about_box" + suffix) && ok;
  }
  window.SkinGallery()->SetCurrentName("White");
  return ok;
}

}  // namespace

// Exits with 2 on wrong usage, 1 if any shot or wait failed, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  // HOME and XDG_CONFIG_HOME are set before QApplication is created, so every settings and config
  // path the program resolves lies inside the temporary home.
  test::TempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() / ".config").c_str(), 1);
  QApplication app(argc, argv);
  // A relative OUTPUT_FOLDER is resolved against the current directory and created if it is
  // missing.
  const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(output);
  SetApplicationTitle("Rasterra");
  QApplication::setWindowIcon(CommandIcon("convert"));

  const std::vector<std::string> images = WriteSampleImages(home.Path());
  TMainWindowSetup setup{"Rasterra", std::string(RASTERRA_BIN_DIR) + "/ziZoru.dll",
                         std::string(RASTERRA_BIN_DIR) + "/done.wav"};
  TFormMain window(setup);
  window.resize(1100, 720);
  window.show();
  window.AddFiles(images);
  // Row 1 is the panorama whose name contains "old_town". The first wait confirms that the info
  // panel shows that file, and the others wait for the info loader and the thumbnails to settle,
  // so the first shot is complete.
  window.SelectRow(1);
  window.ListView()->setFocus();
  const bool shown = WaitFor([&] { return window.Info()->NameLabel()->toolTip().contains("old_town"); }) &&
                     WaitFor([&] { return !window.InfoLoader()->Busy(); }) &&
                     WaitFor([&] { return window.Thumbnails()->Decodes() > 0 && window.Thumbnails()->Idle(); });
  // If any wait timed out, main_window.png is skipped and `ok` starts false.
  bool ok = shown && Save(window, output, "main_window.png");

  // Several rows picked at once, and a list with nothing in it yet.
  window.SelectRows({0, 2, 3});
  ok = WaitFor([&] { return !window.InfoLoader()->Busy(); }) && ok;
  ok = Save(window, output, "main_window_selection.png") && ok;
  // Row 1 is selected again so the later shots show the single-file state.
  window.SelectRow(1);
  {
    // The empty window lives only in this block, so it is destroyed before the shots of the main
    // window go on.
    TFormMain empty(setup);
    empty.resize(1100, 720);
    empty.show();
    ok = Save(empty, output, "main_window_empty.png") && ok;
  }
  // Saved presets in the Home tab's gallery, at the usual width and at the
  // narrowest, where the gallery folds into columns.
  {
    const PresetStore store = window.Presets()->Store();
    const char* const names[] = {"Web 1600", "Print TIFF", "Archive PNG", "Thumbnails"};
    // The store's result is converted to bool, so a preset that fails to save clears `ok`.
    for (const char* name : names) ok = static_cast<bool>(store.Save(name, window.Vars())) && ok;
    // The gallery shows the new presets only after Refresh. The presets are removed and refreshed
    // again at the end, so later shots show an empty gallery.
    window.Presets()->Refresh();
    QTest::qWait(50);  // the ribbon fits its tabs to the gallery
    ok = Save(window, output, "main_window_presets.png") && ok;
    window.resize(window.minimumSize());
    QTest::qWait(50);
    ok = Save(window, output, "main_window_presets_narrow.png") && ok;
    window.resize(1100, 720);
    for (const char* name : names) (void)store.Remove(name);
    window.Presets()->Refresh();
    QTest::qWait(50);
  }

  TfrmView* view = window.ViewWindow();
  view->Load(QString::fromStdString(images[2]));
  view->show();
  ok = WaitFor([&] { return view->View()->HasImage(); }) && ok;
  ok = Save(*view, output, "view_window.png") && ok;
  view->hide();

  TFormAbout about("Rasterra", window.Vars(), &window);
  about.show();
  ok = Save(about, output, "about_box.png") && ok;
  about.hide();

  // A run into a folder of its own, then the status window as it stood at
  // the end, and the completion dialog.
  TGlobalVars& vars = window.Vars();
  // `vars` is a reference to the window's own settings, so the Convert action uses them. The
  // open-output prompt and the sound are off so that nothing blocks the run.
  vars.OutputFormat = 2;
  vars.OutputSameAsInput = false;
  vars.OutputFolder = (home.Path() / "Converted").string() + "/";
  vars.PromptOpenOuput = false;
  vars.PlayASoundWhenFinished = false;
  // The spy is attached before Convert is triggered, so a quick Finished signal is not missed.
  QSignalSpy finished(window.Run(), &ConversionRun::Finished);
  window.Actions().actConvert->trigger();
  ok = finished.wait(120000) && ok;
  TfrmStatus* status = window.StatusWindow();
  // The status window is shown with every sample counted as done.
  status->SetRowsDone(static_cast<int>(images.size()));
  status->show();
  ok = Save(*status, output, "status_window.png") && ok;
  status->hide();

  // A run where files fail: the window stays with the counts.
  {
    // The two broken files are placed beside the first sample.
    const std::filesystem::path folder = std::filesystem::path(images.front()).parent_path();
    const std::string damaged = (folder / "damaged.png").string();
    const std::string truncated = (folder / "truncated.jpg").string();
    test::WriteFileBytes(damaged, std::string("\x89PNG\r\n\x1a\n broken", 16));
    // The length argument keeps the embedded zero byte, which a string built from a plain C
    // literal would cut off.
    test::WriteFileBytes(truncated, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 11));
    window.AddFiles({damaged, truncated});
    QSignalSpy failedRun(window.Run(), &ConversionRun::Finished);
    window.Actions().actConvert->trigger();
    ok = failedRun.wait(120000) && ok;
    ok = Save(*status, output, "status_window_failed.png") && ok;
    status->OkButton()->click();
    // The last two rows are the files added above, so removing them leaves the list with the
    // samples only.
    window.Model()->RemoveRows({window.Model()->rowCount() - 2, window.Model()->rowCount() - 1});
  }
  status->show();
  status->hide();

  vars.PromptOpenOuput = true;
  // With PromptOpenOuput now true, the completion dialog is shown in the state the user would see.
  TFormOpenOutputConfirmation completion(vars, "Conversion is complete.", &window);
  completion.show();
  ok = Save(completion, output, "completion_dialog.png") && ok;

  // "Check" before a second run into the same folder: every name is taken.
  {
    // A separate list holding the same samples is checked against `vars`, whose output folder
    // already holds the first run's results.
    InputList list;
    list.AddFiles(images);
    TFormCheck check(list, vars, &window);
    // The shot is taken only after Checked, so it shows the finished results of the check.
    QSignalSpy checked(&check, &TFormCheck::Checked);
    check.show();
    ok = checked.wait(60000) && ok;
    check.adjustSize();
    ok = Save(check, output, "check_dialog.png") && ok;
  }

  // The settings dialogs, one picture per page.
  {
    TFormOptions options(vars, &window);
    options.Load();
    options.show();
    // One file per page, numbered from 1.
    for (int page = 0; page < options.Pages()->count(); ++page) {
      options.Pages()->setCurrentIndex(page);
      ok = Save(options, output, QString("options_dialog_%1.png").arg(page + 1)) && ok;
    }
    TFormFormatsettings encoder(vars, &window);
    encoder.Load();
    for (int format = 0; format < TFormFormatsettings::kPageCount; ++format) {
      encoder.ShowOnlyPageOf(format);
      encoder.adjustSize();
      encoder.show();
      ok = Save(encoder, output, QString("encoder_settings_%1.png").arg(format + 1)) && ok;
    }
    // Library pages follow the encoder's own pages. Their file numbers are the output format index
    // plus 1, in the same way as the first loop.
    for (int page = 0; page < LibraryFormatPages::kPageCount; ++page) {
      encoder.ShowOnlyPageOf(LibraryFormatPages::kFirstOutputFormat + page);
      encoder.adjustSize();
      ok = Save(encoder, output, QString("encoder_settings_%1.png").arg(LibraryFormatPages::kFirstOutputFormat + page + 1)) &&
           ok;
    }
    TGlobalVars effectsVars = vars;
    // Every effect is enabled so that each tab shows its controls rather than hidden ones.
    effectsVars.ResizeEnabled = effectsVars.FlipEnabled = effectsVars.RotateEnabled = true;
    effectsVars.WatermarkImageEnabled = effectsVars.WatermarkTextEnabled = true;
    effectsVars.NewWidth = 1024;
    effectsVars.NewHeight = 768;
    effectsVars.Rotate90 = true;
    effectsVars.WatermarkImageFile = std::string(RASTERRA_BIN_DIR) + "/logo.png";
    effectsVars.WatermarkImagePosition = 4;
    effectsVars.TextBackground = true;  // the box and both colour buttons show
    TFormEffects effects(effectsVars, &window);
    effects.LoadFromSettings();
    effects.show();
    for (int page = 0; page < TFormEffects::kPageCount; ++page) {
      effects.Pages()->setCurrentIndex(page);
      ok = Save(effects, output, QString("effects_dialog_%1.png").arg(page + 1)) && ok;
    }

    // The harbour photo halved, watermarked, as a 16-colour GIF: the effects, then the file's own pixels.
    effectsVars.FlipEnabled = effectsVars.RotateEnabled = false;
    effectsVars.ResizeInPixels = false;
    effectsVars.ResizeInPercentage = true;
    effectsVars.ResizePercentage = 50;
    effectsVars.WatermarkImagePosition = 8;
    effectsVars.OutputFormat = 4;
    effectsVars.GIFColorIndex = 4;
    TFormConversionPreview* preview = window.PreviewWindow();
    // The spy is created before Preview and serves both previews, since each `wait` waits for a
    // new emission.
    QSignalSpy previewShown(preview, &TFormConversionPreview::PreviewShown);
    preview->Preview(images[0], effectsVars);
    ok = previewShown.wait(60000) && ok;
    preview->showNormal();
    preview->resize(1280, 720);
    // Fit is clicked after the resize, so the image is scaled to the 1280 x 720 window.
    preview->ButtonFit->click();
    ok = Save(*preview, output, "preview_window.png") && ok;
    preview->CheckBoxShowEncoded->setChecked(true);
    ok = Save(*preview, output, "preview_window_encoded.png") && ok;
    // The next preview held before it reads: the bar over the last result.
    std::latch hold(1);
    preview->SetJobStartHook([&hold] { hold.wait(); });
    preview->Preview(images[2], effectsVars);
    preview->showNormal();
    preview->resize(800, 480);
    ok = Save(*preview, output, "preview_window_running.png") && ok;
    hold.count_down();
    ok = previewShown.wait(60000) && ok;
    // The hook captures the latch by reference, so it is cleared before the latch goes out of
    // scope, and later previews are not held.
    preview->SetJobStartHook({});
  }
  // The appearance shots come last and reuse the window in the state left above.
  ok = RenderAppearance(window, output, images[2]) && ok;
  return ok ? 0 : 1;
}
