/*
 * Tests the main window's preset gallery: saving the current settings as a named preset, loading
 * one by clicking its item, renaming and deleting, folding many presets into one menu, and
 * importing and exporting job files. The fixture replaces every dialog hook of PresetCommands with
 * a lambda over its own members. A test scripts the user's replies by filling m_names, m_answer or
 * m_path before it triggers an action. Afterwards it inspects m_questions and m_problems to see
 * what would have been shown. Preset files are looked up under paths that m_home builds.
 */
#include "ui/main_window/preset_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "engine/globals.h"
#include "engine/ini_file.h"
#include "engine/job_file.h"
#include "ui/main_window/main_actions.h"
#include "ui/main_window/output_panel.h"
#include "ui/ribbon/ribbon_button.h"
#include "ui/ribbon/ribbon_gallery.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

class PresetGallery : public ::testing::Test {
 protected:
  PresetGallery() {
    m_window = std::make_unique<TFormMain>(test::TestSetup());
    PresetCommands& presets = *m_window->Presets();
    // Each call takes the next queued name, so a retry after a rejected name gets the following
    // entry. Once the queue is empty it returns an empty string.
    presets.AskName = [this](const QString&, const QString&, const QString&) {
      return m_names.empty() ? QString() : m_names.takeFirst();
    };
    presets.Confirm = [this](const QString& question) {
      m_questions << question;
      return m_answer;
    };
    presets.ShowProblem = [this](const QString& message) { m_problems << message; };
    // Both path prompts ignore their arguments and return m_path, so one member drives both import
    // and export.
    presets.AskOpenPath = [this](const QString&) { return m_path; };
    presets.AskSavePath = [this](const QString&, const QString&) { return m_path; };
    // The window is shown because ItemButton and the empty-gallery label checks rely on isVisible,
    // which stays false for widgets of a hidden window.
    m_window->show();
  }

  // The gallery's visible button of a preset.
  RibbonButton* ItemButton(const QString& name) const {
    // Buttons are matched by the text of their default action, and hidden ones are skipped.
    // Returns nullptr when no visible button has that name.
    for (RibbonButton* button : m_window->PresetGallery()->findChildren<RibbonButton*>())
      if (button->isVisible() && button->defaultAction() && button->defaultAction()->text() == name) return button;
    return nullptr;
  }

  std::string PresetFile(const std::string& name) const {
    return m_home.File(".config/Rasterra/presets/" + name + ".job");
  }

  // Goes through the output panel's combo box rather than setting Vars directly. The assert checks
  // that the combo is wired to OutputFormat; it ends only this helper on failure.
  void ChooseFormat(int format) {
    m_window->Output()->FormatBox()->setCurrentIndex(format);
    ASSERT_EQ(m_window->Vars().OutputFormat, format);
  }

  test::FreshHome m_home;
  std::unique_ptr<TFormMain> m_window;
  QStringList m_names;
  QStringList m_questions;
  QStringList m_problems;
  // True by default, so confirmations pass unless a test sets it to false.
  bool m_answer = true;
  QString m_path;
};

TEST_F(PresetGallery, SavedPresetAppearsAndItsClickLoadsIt) {
  RibbonGallery* gallery = m_window->PresetGallery();
  EXPECT_TRUE(gallery->Names().isEmpty());
  EXPECT_TRUE(gallery->findChild<QLabel*>("RibbonGalleryEmpty")->isVisible());

  TGlobalVars& vars = m_window->Vars();
  ChooseFormat(1);  // JPEG
  vars.JPGQualityIndex = 3;
  vars.ResizeEnabled = true;
  vars.OneSidePixels = 1200;
  vars.MetadataMode = 2;
  vars.OutputNameTemplate = "{name}_web";
  m_names = {"Web"};
  // The save reads its name from m_names, and the resulting file is checked key by key below.
  m_window->Actions().actSavePreset->trigger();
  EXPECT_EQ(gallery->Names(), QStringList{"Web"});
  EXPECT_FALSE(gallery->findChild<QLabel*>("RibbonGalleryEmpty")->isVisible());
  auto ini = IniFile::Load(PresetFile("Web"));
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->Get("Job", "OutputFormat"), "1");
  EXPECT_EQ(ini->Get("Job", "MetadataMode"), "2");
  EXPECT_EQ(ini->Get("Effects", "OneSidePixels"), "1200");

  // These settings differ from the saved ones, so the click's effect on each of them is
  // observable.
  ChooseFormat(2);  // PNG
  vars.ResizeEnabled = false;
  vars.MetadataMode = 0;
  vars.OutputNameTemplate.clear();
  RibbonButton* item = ItemButton("Web");
  ASSERT_NE(item, nullptr);
  item->click();
  EXPECT_EQ(vars.OutputFormat, 1);
  EXPECT_EQ(m_window->Output()->FormatBox()->currentIndex(), 1);  // the panel shows it
  EXPECT_EQ(vars.JPGQualityIndex, 3);
  EXPECT_TRUE(vars.ResizeEnabled);
  EXPECT_EQ(vars.MetadataMode, 2);
  EXPECT_EQ(vars.OutputNameTemplate, "{name}_web");
  EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join('\n').toStdString();

  // Saving under a taken name asks first; "No" keeps the preset.
  ChooseFormat(2);
  m_answer = false;
  m_names = {"Web"};
  m_window->Actions().actSavePreset->trigger();
  ASSERT_EQ(m_questions.size(), 1);
  EXPECT_TRUE(m_questions[0].contains("\"Web\" exists already"));
  // Answering no leaves the file with the earlier format 1.
  EXPECT_EQ(IniFile::Load(PresetFile("Web"))->Get("Job", "OutputFormat"), "1");
  m_answer = true;
  m_names = {"Web"};
  m_window->Actions().actSavePreset->trigger();
  EXPECT_EQ(IniFile::Load(PresetFile("Web"))->Get("Job", "OutputFormat"), "2");

  // A name that cannot be is named and asked again.
  m_names = {"a/b", "Print"};
  m_window->Actions().actSavePreset->trigger();
  ASSERT_EQ(m_problems.size(), 1);
  EXPECT_TRUE(m_problems[0].contains("\"/\""));
  EXPECT_EQ(gallery->Names(), (QStringList{"Print", "Web"}));
}

TEST_F(PresetGallery, ContextMenuRenamesAndDeletes) {
  m_names = {"Web"};
  m_window->Actions().actSavePreset->trigger();
  PresetCommands& presets = *m_window->Presets();
  m_names = {"Web small"};
  // Rename asks for the new name through AskName and removes the old file.
  presets.Rename("Web");
  EXPECT_EQ(m_window->PresetGallery()->Names(), QStringList{"Web small"});
  EXPECT_FALSE(std::filesystem::exists(PresetFile("Web")));

  // "Delete" from the item's own context menu: the gallery empties while
  // the menu's button is still on the stack.
  RibbonButton* item = nullptr;
  ASSERT_TRUE(WAIT_FOR(item = ItemButton("Web small")));
  // A zero-delay timer runs once the context menu's own event loop is active. It picks Delete and
  // closes the menu, so the emit below returns.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      if (action->text() == "&Delete") action->trigger();
    menu->close();
  });
  emit item->customContextMenuRequested(QPoint(4, 4));
  // Delete confirms first, and m_answer is still true.
  EXPECT_EQ(m_questions, QStringList{"Delete the preset \"Web small\"?"});
  EXPECT_TRUE(m_window->PresetGallery()->Names().isEmpty());
  EXPECT_TRUE(WAIT_FOR(ItemButton("Web small") == nullptr));
  EXPECT_FALSE(std::filesystem::exists(PresetFile("Web small")));
}

// Past two columns the gallery keeps its width: the last item lists every
// preset in a menu, and one the gallery does not show loads from there.
TEST_F(PresetGallery, ManyPresetsFoldIntoOneMenu) {
  PresetCommands& presets = *m_window->Presets();
  // Saving through the store skips the gallery, so Refresh is needed before the gallery lists
  // these presets.
  const PresetStore store = presets.Store();
  TGlobalVars vars = m_window->Vars();
  QStringList names;
  for (int i = 1; i <= 8; ++i) {
    // Each preset gets a distinct OutputFormat, so format 8 after loading proves that "Preset 8"
    // was the one loaded.
    vars.OutputFormat = i;
    names << QString("Preset %1").arg(i);
    ASSERT_TRUE(store.Save(names.back().toStdString(), vars));
  }
  presets.Refresh();
  const QStringList shown = m_window->PresetGallery()->Names();
  // With eight presets, only the first five are shown, followed by the all-presets item as the
  // sixth.
  EXPECT_EQ(shown, (names.mid(0, 5) << PresetCommands::kAllPresetsItem));
  QMenu menu;
  presets.FillAllPresetsMenu(menu);
  QStringList listed;
  QAction* last = nullptr;
  for (QAction* action : menu.actions()) {
    // Preset entries come before the first separator; anything after it is not a preset.
    if (action->isSeparator()) break;
    listed << action->text();
    last = action;
  }
  EXPECT_EQ(listed, names);
  ASSERT_NE(last, nullptr);
  // "Preset 8" is not among the gallery's items, so this load can only come from the menu.
  last->trigger();
  EXPECT_EQ(m_window->Vars().OutputFormat, 8);
}

TEST_F(PresetGallery, ImportChecksTheFileAndExportWritesOneTheCommandLineReads) {
  // A broken job file is refused with its problem, and no preset appears.
  m_path = QString::fromStdString(m_home.File("broken.job"));
  // The non-numeric OutputFormat must surface as a problem message.
  test::WriteFileBytes(m_path.toStdString(), "[Job]\nOutputFormat=jpeg\n");
  m_window->Actions().actImportPreset->trigger();
  ASSERT_EQ(m_problems.size(), 1);
  EXPECT_TRUE(m_problems[0].contains("OutputFormat=jpeg is not a number")) << m_problems[0].toStdString();
  EXPECT_TRUE(m_window->PresetGallery()->Names().isEmpty());

  // The preset takes its name from the file stem, and an ".ini" file is accepted too.
  m_path = QString::fromStdString(m_home.File("Print 300.ini"));
  test::WriteFileBytes(m_path.toStdString(), "[Job]\nOutputFormat=3\n[Effects]\nResizeEnabled=1\n");
  m_window->Actions().actImportPreset->trigger();
  EXPECT_EQ(m_window->PresetGallery()->Names(), QStringList{"Print 300"});
  ASSERT_NE(ItemButton("Print 300"), nullptr);
  ItemButton("Print 300")->click();
  EXPECT_EQ(m_window->Vars().OutputFormat, 3);

  // Export writes the current settings: format 7 plus ResizeEnabled, which the click on "Print
  // 300" loaded.
  ChooseFormat(7);
  m_path = QString::fromStdString(m_home.File("exported.job"));
  m_window->Actions().actExportPreset->trigger();
  // The exported file must pass the same CheckJob and LoadJob that read job files elsewhere.
  EXPECT_TRUE(CheckJob(m_path.toStdString()));
  TGlobalVars read;
  std::vector<std::string> warnings;
  ASSERT_TRUE(LoadJob(read, m_path.toStdString(), warnings));
  EXPECT_EQ(read.OutputFormat, 7);
  EXPECT_TRUE(read.ResizeEnabled);
}

}  // namespace
}  // namespace rasterra
