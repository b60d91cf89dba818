/*
 * Tests for the options dialog, which Load fills from TGlobalVars and Store writes back to the
 * same object, covering output folder policy, prompts, sound, job count, pixel and memory limits
 * and photo handling. Out-of-range record values are normalised on Load, so Store returns the
 * normalised value rather than the original. The Change button goes through an injectable folder
 * chooser and writes the chosen folder at once, outside Store. ShowOptionsDialog shows the dialog
 * modally, centred over its owner, and stores only when it is accepted; the tests drive it with a
 * zero-delay timer that runs inside the modal loop.
 */
#include "ui/settings/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "ui/app/dialog_placement.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// Builds a record from five flags plus a fixed output folder, so a test can walk every flag
// combination.
TGlobalVars Vars(bool sameAsInput, bool overwrite, bool promptRemove, bool promptOpen, bool sound) {
  TGlobalVars vars;
  vars.OutputSameAsInput = sameAsInput;
  vars.OutputFolder = "/home/user/Documents/";
  vars.OverwriteFile = overwrite;
  vars.PromptRemove = promptRemove;
  vars.PromptOpenOuput = promptOpen;
  vars.PlayASoundWhenFinished = sound;
  return vars;
}

// Every combination of the six fields survives Load then Store unchanged.
TEST(OptionsDialog, LoadThenStoreKeepsEveryField) {
  test::TestApp();
  // Five flags give 32 combinations; each masked bit becomes true when nonzero, so bits 5 sets
  // sameAsInput and promptRemove.
  for (int bits = 0; bits < 32; ++bits) {
    TGlobalVars vars = Vars(bits & 1, bits & 2, bits & 4, bits & 8, bits & 16);
    const TGlobalVars before = vars;
    TFormOptions dialog(vars);
    dialog.Load();
    // Each flag drives a pair of radio buttons, and exactly one of each pair is checked.
    EXPECT_EQ(dialog.OriginalDirectory()->isChecked(), before.OutputSameAsInput);
    EXPECT_EQ(dialog.SelectDirectory()->isChecked(), !before.OutputSameAsInput);
    EXPECT_EQ(dialog.OverwriteButton()->isChecked(), before.OverwriteFile);
    EXPECT_EQ(dialog.AppendButton()->isChecked(), !before.OverwriteFile);
    // Clearing the record means each comparison below sees only what Store wrote.
    vars = TGlobalVars{};
    dialog.Store();
    EXPECT_EQ(vars.OutputSameAsInput, before.OutputSameAsInput) << bits;
    EXPECT_EQ(vars.OutputFolder, before.OutputFolder);
    EXPECT_EQ(vars.OverwriteFile, before.OverwriteFile) << bits;
    EXPECT_EQ(vars.PromptRemove, before.PromptRemove) << bits;
    EXPECT_EQ(vars.PromptOpenOuput, before.PromptOpenOuput) << bits;
    EXPECT_EQ(vars.PlayASoundWhenFinished, before.PlayASoundWhenFinished) << bits;
  }
}

// The run's file count and pixel limit: each value shows in its box and comes
// back unchanged; a negative value in the record comes back as what the run
// makes of it (one file per core, the default limit).
TEST(OptionsDialog, JobsAndPixelLimitRoundTrip) {
  test::TestApp();
  struct Case {
    int jobs, maxPixels;
    QString jobsText, maxPixelsText;
    int storedJobs, storedMaxPixels;
  };
  // Zero jobs shows the per-core text and zero pixels shows "No limit". Negative values come back
  // as the defaults: -3 jobs stores 0, and -1 pixels stores kDefaultMaxPixelsSetting, not the 0
  // that means no limit.
  const Case cases[] = {
      {0, kDefaultMaxPixelsSetting, "One per processor core", "268,435,456 pixels", 0, kDefaultMaxPixelsSetting},
      {1, 0, "1", "No limit", 1, 0},
      {256, 2147483647, "256", "2,147,483,647 pixels", 256, 2147483647},
      {7, 1000, "7", "1,000 pixels", 7, 1000},
      {-3, -1, "One per processor core", "268,435,456 pixels", 0, kDefaultMaxPixelsSetting},
  };
  for (const Case& c : cases) {
    TGlobalVars vars = Vars(true, false, false, true, true);
    vars.Jobs = c.jobs;
    vars.MaxPixels = c.maxPixels;
    TFormOptions dialog(vars);
    dialog.Load();
    EXPECT_EQ(dialog.JobsBox()->text(), c.jobsText) << c.jobs;
    // Pixel counts are shown with thousands separators and a "pixels" suffix, for example 1000 as
    // "1,000 pixels".
    EXPECT_EQ(dialog.MaxPixelsBox()->text(), c.maxPixelsText) << c.maxPixels;
    vars = TGlobalVars{};
    dialog.Store();
    EXPECT_EQ(vars.Jobs, c.storedJobs) << c.jobs;
    EXPECT_EQ(vars.MaxPixels, c.storedMaxPixels) << c.maxPixels;
  }
}

// The memory limit for images converted at once: 0 (and a negative value
// from the settings file) shows and stores the automatic quarter of memory.
TEST(OptionsDialog, MemoryLimitRoundTrips) {
  test::TestApp();
  const struct {
    int limit;
    QString text;
    int stored;
  } cases[] = {{0, "A quarter of the memory", 0}, {2048, "2,048 MB", 2048}, {-5, "A quarter of the memory", 0}};
  for (const auto& c : cases) {
    TGlobalVars vars = Vars(true, false, false, true, true);
    vars.MemoryLimit = c.limit;
    TFormOptions dialog(vars);
    dialog.Load();
    EXPECT_EQ(dialog.MemoryLimitBox()->text(), c.text) << c.limit;
    vars = TGlobalVars{};
    dialog.Store();
    EXPECT_EQ(vars.MemoryLimit, c.stored) << c.limit;
  }
}

TEST(OptionsDialog, FolderBoxAndChangeFollowSelectDirectory) {
  test::TestApp();
  TGlobalVars vars = Vars(true, false, false, true, true);
  TFormOptions dialog(vars);
  dialog.Load();
  // With output beside the input selected, the folder box and Change button are disabled but the
  // folder text is still loaded.
  EXPECT_FALSE(dialog.FolderBox()->isEnabled());
  EXPECT_FALSE(dialog.ChangeButton()->isEnabled());
  EXPECT_EQ(dialog.FolderBox()->text(), "/home/user/Documents/");

  dialog.SelectDirectory()->click();
  EXPECT_TRUE(dialog.FolderBox()->isEnabled());
  EXPECT_TRUE(dialog.ChangeButton()->isEnabled());
  // Store after the click writes OutputSameAsInput false and keeps the loaded folder unchanged.
  dialog.Store();
  EXPECT_FALSE(vars.OutputSameAsInput);
  EXPECT_EQ(vars.OutputFolder, "/home/user/Documents/");

  dialog.OriginalDirectory()->click();
  EXPECT_FALSE(dialog.ChangeButton()->isEnabled());
}

// "&Change" writes the folder at once, with a trailing separator; a cancelled
// dialog keeps it and leaves the output policy alone; a cancelled browser
// changes nothing.
TEST(OptionsDialog, ChangeWritesTheFolderAtOnce) {
  test::TestApp();
  TGlobalVars vars = Vars(true, false, false, true, true);
  TFormOptions dialog(vars);
  QString title;
  std::string initial;
  // The injected chooser replaces the folder browser; it receives the owner, the title and the
  // current folder, and returns the chosen path or nothing when cancelled.
  dialog.SetFolderChooser([&](QWidget*, const QString& t, const std::string& i) -> std::optional<std::string> {
    title = t;
    initial = i;
    return std::string("/srv/out");
  });
  dialog.Load();
  dialog.SelectDirectory()->click();
  dialog.ChangeButton()->click();
  EXPECT_EQ(title, "Please select a folder");
  EXPECT_EQ(initial, "/home/user/Documents/");
  // A separator is appended to the chosen path, so "/srv/out" becomes "/srv/out/", and it is
  // written to vars immediately.
  EXPECT_EQ(dialog.FolderBox()->text(), "/srv/out/");
  EXPECT_EQ(vars.OutputFolder, "/srv/out/");
  dialog.reject();
  EXPECT_EQ(vars.OutputFolder, "/srv/out/");
  // Rejecting keeps the folder Change already wrote, but the Select Directory click only reaches
  // vars through Store, so OutputSameAsInput stays true.
  EXPECT_TRUE(vars.OutputSameAsInput);

  // A chooser returning nothing leaves both the box and the record at the last folder.
  dialog.SetFolderChooser([](QWidget*, const QString&, const std::string&) { return std::nullopt; });
  dialog.ChangeButton()->click();
  EXPECT_EQ(dialog.FolderBox()->text(), "/srv/out/");
  EXPECT_EQ(vars.OutputFolder, "/srv/out/");
}

// Orientation, metadata and colour settings come back as they were shown; a
// metadata choice outside the list shows and stores the first one.
TEST(OptionsDialog, PhotoSettingsRoundTrip) {
  test::TestApp();
  struct Case {
    bool autoOrient;
    int metadata;
    bool stripGps, toSrgb;
    int storedMetadata;
  };
  // Metadata values are clamped into the list: 7 shows and stores 2, the last item, and -1 shows
  // and stores 0.
  for (const Case& c : {Case{true, 0, false, false, 0}, Case{false, 1, true, true, 1}, Case{true, 2, true, false, 2},
                        Case{false, 7, false, true, 2}, Case{true, -1, false, false, 0}}) {
    TGlobalVars vars;
    vars.AutoOrient = c.autoOrient;
    vars.MetadataMode = c.metadata;
    vars.StripGPS = c.stripGps;
    vars.ConvertToSRGB = c.toSrgb;
    TFormOptions dialog(vars);
    dialog.Load();
    EXPECT_EQ(dialog.AutoOrientBox()->isChecked(), c.autoOrient);
    EXPECT_EQ(dialog.MetadataBox()->currentIndex(), c.storedMetadata);
    vars = TGlobalVars{};
    dialog.Store();
    EXPECT_EQ(vars.AutoOrient, c.autoOrient) << c.metadata;
    EXPECT_EQ(vars.MetadataMode, c.storedMetadata) << c.metadata;
    EXPECT_EQ(vars.StripGPS, c.stripGps) << c.metadata;
    EXPECT_EQ(vars.ConvertToSRGB, c.toSrgb) << c.metadata;
  }
}

// The captions are checked exactly as the dialog shows them, and the first of the four tabs opens
// selected.
TEST(OptionsDialog, CaptionsAndPagesAreTheProducts) {
  test::TestApp();
  TGlobalVars vars;
  TFormOptions dialog(vars);
  EXPECT_EQ(dialog.windowTitle(), "Options");
  ASSERT_EQ(dialog.Pages()->count(), 4);
  EXPECT_EQ(dialog.Pages()->tabText(0), "Conversions");
  EXPECT_EQ(dialog.Pages()->tabText(1), "Misc");
  EXPECT_EQ(dialog.Pages()->tabText(2), "Performance");
  EXPECT_EQ(dialog.Pages()->tabText(3), "Photos");
  EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
  EXPECT_EQ(dialog.OverwriteButton()->text(), "Overwirte the file");
  EXPECT_EQ(dialog.ChangeButton()->text(), "&Change");
}

// The command: OK stores, Cancel does not; the dialog sits centred over its owner.
TEST(OptionsDialog, ShowStoresOnlyOnOk) {
  test::TestApp();
  QWidget owner;
  owner.setGeometry(100, 80, 1000, 700);
  owner.show();
  // Each run starts from the same record, so the reject case shows the untouched values:
  // PromptRemove false, Jobs 0, the default pixel limit and RawUseEmbeddedPreview false.
  for (bool accept : {false, true}) {
    TGlobalVars vars = Vars(true, false, false, true, true);
    QPoint centre;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TFormOptions*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      const QRect frame = owner.frameGeometry();
      // The dialog's centre is taken relative to the owner frame's top-left corner, so it can be
      // compared with half the frame size.
      centre = dialog->pos() + QPoint(dialog->width() / 2, dialog->height() / 2) - frame.topLeft();
      dialog->PromptRemoveBox()->setChecked(true);
      dialog->JobsBox()->setValue(3);
      dialog->MaxPixelsBox()->setValue(5000);
      EXPECT_FALSE(dialog->RawPreviewBox()->isChecked());
      dialog->RawPreviewBox()->setChecked(true);
      accept ? dialog->accept() : dialog->reject();
    });
    // Blocks in the modal loop until the timer callback accepts or rejects the dialog.
    ShowOptionsDialog(owner, vars);
    EXPECT_EQ(vars.PromptRemove, accept);
    EXPECT_EQ(vars.Jobs, accept ? 3 : 0);
    EXPECT_EQ(vars.MaxPixels, accept ? 5000 : kDefaultMaxPixelsSetting);
    EXPECT_EQ(vars.RawUseEmbeddedPreview, accept);
    // Halving the width and height rounds down, so centring is allowed one pixel of slack.
    EXPECT_NEAR(centre.x(), owner.frameGeometry().width() / 2, 1);
    EXPECT_NEAR(centre.y(), owner.frameGeometry().height() / 2, 1);
  }
}

}  // namespace
}  // namespace rasterra
