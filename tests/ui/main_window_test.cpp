/*
 * Drives the whole main window through its actions, widgets and input events against a fresh home
 * folder. The checks cover the settings file, the input list, the info and output panels,
 * clipboard paste, drag and drop, and folder search. Each test builds a TFormMain through the
 * fixture's Open, writes its images under m_home, and reads results back through accessors such as
 * Model, Actions, StatusPanel and Info. Folder search, info loading and clipboard checks finish
 * later, so tests wait on them with WAIT_FOR. Persistence is tested by closing one window and
 * opening another on the same home folder.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <thread>

#include "engine/ini_file.h"
#include "engine/settings_file.h"
#include "ui/info_panel.h"
#include "ui/input_list_model.h"
#include "ui/output_panel.h"
#include "ui/ribbon/ribbon_gallery.h"
#include "ui/selection_info.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// Each test gets its own FreshHome, so the settings file and images of one test never reach
// another.
class MainWindow : public ::testing::Test {
 protected:
  // The window is not shown here; tests that need geometry, focus or delivered events call show
  // themselves.
  std::unique_ptr<TFormMain> Open() { return std::make_unique<TFormMain>(test::TestSetup()); }

  // File names of the model's rows, in list order, for whole-list comparisons.
  std::vector<std::string> Names(const TFormMain& window) const {
    std::vector<std::string> names;
    for (const InputRow& row : window.Model()->List().Rows()) names.push_back(row.fileName);
    return names;
  }

  // Writes a test image at a path relative to the fresh home and returns the full path.
  std::string Image(const std::string& relative) { return test::WriteImage(m_home.File(relative)); }

  // Answers the next message box with `button` once it shows.
  void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    // A zero-delay single shot runs once the event loop turns, which happens inside the message
    // box's modal loop. The answer must therefore be scheduled before the action that opens the
    // box. ASSERT_NE here leaves only the lambda.
    QTimer::singleShot(0, [button, text] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      if (text) *text = box->text();
      box->button(button)->click();
    });
  }

  test::FreshHome m_home;
};

TEST_F(MainWindow, FirstStartWritesTheDefaultsAndCentres) {
  auto window = Open();
  EXPECT_TRUE(window->FirstStart());
  const std::string settings = m_home.File(".config/Rasterra/rasterraSystem.dat");
  EXPECT_EQ(window->SettingsPath(), settings);
  ASSERT_TRUE(fs::exists(settings));
  auto ini = IniFile::Load(settings);
  ASSERT_TRUE(ini);
  // An empty default makes a missing key fail instead of silently matching.
  EXPECT_EQ(ini->ReadString("System", "OutputSameAsInput", ""), "1");
  EXPECT_EQ(ini->ReadString("System", "OutputFormat", ""), "1");
  EXPECT_EQ(ini->ReadString("System", "JPGQualityIndex", ""), "22");
  EXPECT_EQ(ini->ReadString("System", "ASkinName", ""), "White");
  EXPECT_EQ(ini->ReadString("System", "RadialMenu", ""), "1");

  const QRect screen = window->screen()->availableGeometry();
  // The default 820 x 600 window is centred: on a 1920 x 1080 available area it sits at (1100 / 2,
  // 480 / 2) = (550, 240).
  EXPECT_EQ(window->geometry(), QRect((screen.width() - 820) / 2, (screen.height() - 600) / 2, 820, 600));
  EXPECT_EQ(window->windowTitle(), "Rasterra");
  EXPECT_EQ(window->Output()->FormatBox()->currentIndex(), 1);
  EXPECT_EQ(window->Output()->FolderBox()->currentText(), kSameAsSourceImage);
  EXPECT_EQ(window->Ribbon()->ColorSchemeName(), "White");
  EXPECT_TRUE(window->Actions().actRibbonForm->isChecked());
  EXPECT_TRUE(window->Actions().actApplicationButton->isChecked());
  EXPECT_TRUE(window->Actions().actVisible->isChecked());
  EXPECT_TRUE(window->Actions().actRadialMenu->isChecked());
  // Panel 1 counts the list and the selection; panel 0, the progress text, starts empty.
  EXPECT_EQ(window->StatusPanel(1)->text(), "0 items, 0 items currently selected");
  EXPECT_TRUE(window->StatusPanel(0)->text().isEmpty());
}

TEST_F(MainWindow, SettingsAndPlacementSurviveARestart) {
  {
    auto window = Open();
    window->show();
    window->setGeometry(100, 120, 900, 700);
    window->Actions().actTouchMode->trigger();
    window->Actions().actMiniToolbar->trigger();
    window->Actions().actApplicationButton->trigger();
    window->SkinGallery()->SetCurrentName("Black");
    window->Output()->FormatBox()->setCurrentIndex(5);
    window->close();
  }
  auto window = Open();
  EXPECT_FALSE(window->FirstStart());
  EXPECT_EQ(window->geometry(), QRect(100, 120, 900, 700));
  EXPECT_TRUE(window->Ribbon()->IsTouchMode());
  EXPECT_TRUE(window->Actions().actTouchMode->isChecked());
  EXPECT_TRUE(window->Actions().actMiniToolbar->isChecked());
  // The radial menu is checked on a first start, but after turning the mini toolbar on and
  // restarting it reads unchecked.
  EXPECT_FALSE(window->Actions().actRadialMenu->isChecked());
  EXPECT_FALSE(window->Ribbon()->IsApplicationButtonVisible());
  EXPECT_EQ(window->Ribbon()->ColorSchemeName(), "Black");
  EXPECT_EQ(window->SkinGallery()->CurrentName(), "Black");
  EXPECT_EQ(window->Output()->FormatBox()->currentIndex(), 5);
  // Format index 5 lies outside the first five formats, so the restored choice also leaves encoder
  // settings disabled.
  EXPECT_FALSE(window->Actions().actEncoderSettings->isEnabled());
}

TEST_F(MainWindow, PlacementIsClampedToTheScreen) {
  const std::string settings = m_home.File(".config/Rasterra/rasterraSystem.dat");
  fs::create_directories(fs::path(settings).parent_path());
  // The stored x of 1900 with width 900 runs past the right edge, and y of -40 lies above the top.
  // Both are pulled back inside, so on a 1920-wide area x becomes 1020 and y becomes 0.
  std::ofstream(settings) << "[Form]\nx=1900\ny=-40\nheight=700\nwidth=900\nmaximized=0\n";
  auto window = Open();
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_EQ(window->geometry(), QRect(screen.width() - 900, 0, 900, 700));
}

TEST_F(MainWindow, AddKeepsOrderAndSkipsDuplicatesAndUnsupportedFiles) {
  auto window = Open();
  const std::string a = Image("in/a.png");
  const std::string b = Image("in/b.bmp");
  std::ofstream(m_home.File("in/notes.txt")) << "text";
  // The duplicate a.png, the text file and the nonexistent file are all dropped, and the rest keep
  // the order given, b before a.
  window->AddFiles({b, a, a, m_home.File("in/notes.txt"), m_home.File("in/missing.png")});
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"b.bmp", "a.png"}));
  // The same file under another spelling of its folder is listed again.
  window->AddFiles({m_home.File("in/./a.png")});
  // Duplicates are matched on the path as written, so "in/./a.png" is not recognised as a.png
  // already listed.
  EXPECT_EQ(window->Model()->rowCount(), 3);
  window->SelectRow(1);
  window->UpdateActions();
  EXPECT_EQ(window->StatusPanel(1)->text(), "3 items, 1 items currently selected");
}

TEST_F(MainWindow, RemoveSelectsTheNextRowAndEmptiesThePanelWithTheList) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png"), Image("c.png")});
  window->SelectRow(2);
  window->Actions().acRemove->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(window->SelectedRow(), 1);
  // The info panel fills in after an asynchronous load, so the label is polled rather than read at
  // once.
  EXPECT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text().toStdString() == "File Name: b.png")) << window->Info()->NameLabel()->text().toStdString();

  window->SelectRow(0);
  window->Actions().acRemove->trigger();
  // Removing row 0 selects the row that moves into its place; removing the only row leaves no
  // selection, -1.
  EXPECT_EQ(window->SelectedRow(), 0);
  window->Actions().acRemove->trigger();
  EXPECT_EQ(window->Model()->rowCount(), 0);
  EXPECT_EQ(window->SelectedRow(), -1);
  // Waiting until the loader is idle keeps a late result from refilling the label after it has
  // been checked.
  ASSERT_TRUE(WAIT_FOR(!window->InfoLoader()->Busy()));
  EXPECT_TRUE(window->Info()->NameLabel()->text().isEmpty());
  EXPECT_FALSE(window->Actions().acRemoveAll->isEnabled());
}

TEST_F(MainWindow, RemoveAsksWhenThePromptIsOn) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png")});
  window->Vars().PromptRemove = true;
  window->SelectRow(0);
  QString asked;
  // Answering No must leave both rows in place; the question text is captured for the check below.
  AnswerNextMessageBox(QMessageBox::No, &asked);
  window->Actions().acRemove->trigger();
  EXPECT_EQ(asked, "Are you sure?");
  EXPECT_EQ(window->Model()->rowCount(), 2);
  AnswerNextMessageBox(QMessageBox::Yes);
  window->Actions().acRemoveAll->trigger();
  EXPECT_EQ(window->Model()->rowCount(), 0);
}

TEST_F(MainWindow, MoveUpAndDownKeepTheSelectionOnTheFile) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png"), Image("c.png")});
  window->SelectRow(0);
  // Move Up is disabled on the first row and Move Down on the last, as checked after the second
  // move.
  EXPECT_FALSE(window->Actions().acMoveUp->isEnabled());
  window->Actions().acMoveDown->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
  EXPECT_EQ(window->SelectedRow(), 1);
  window->Actions().acMoveDown->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
  EXPECT_FALSE(window->Actions().acMoveDown->isEnabled());
  window->Actions().acMoveUp->trigger();
  window->Actions().acMoveUp->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(window->SelectedRow(), 0);
}

TEST_F(MainWindow, DroppedFoldersComeBeforeDroppedFiles) {
  auto window = Open();
  const std::string one = Image("drop/one.png");
  const std::string two = Image("drop/two.jpg");
  Image("folder/inner.png");
  Image("folder/sub/deeper.PNG");
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(two)),
                 QUrl::fromLocalFile(QString::fromStdString(m_home.File("folder"))),
                 QUrl::fromLocalFile(QString::fromStdString(one))});
  window->show();
  // The drag must be accepted on entry, or the drop that follows would not be delivered as a drop.
  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  std::vector<std::string> names = Names(*window);
  ASSERT_EQ(names.size(), 4u);
  // The folder's own order is the file system's; the files follow in drop order.
  std::sort(names.begin(), names.begin() + 2);
  // The folder is searched recursively, sub included, and the upper-case .PNG extension is
  // accepted. Its files come first, followed by two.jpg and one.png in drop order.
  EXPECT_EQ(names, (std::vector<std::string>{"deeper.PNG", "inner.png", "two.jpg", "one.png"}));
  EXPECT_EQ(window->StatusPanel(0)->text(), "Complete.");
}

TEST_F(MainWindow, PasteIsEnabledByTheClipboardsFiles) {
  auto window = Open();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("just text");
  ASSERT_TRUE(WAIT_FOR(!window->Actions().actPaste->isEnabled()));

  std::ofstream(m_home.File("notes.txt")) << "x";
  auto unsupported = new QMimeData;
  unsupported->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_home.File("notes.txt")))});
  // The clipboard takes ownership of the QMimeData, which is why it is created with new and never
  // deleted here.
  clipboard->setMimeData(unsupported);
  ASSERT_TRUE(WAIT_FOR(window->ClipboardHasNoFiles()));
  EXPECT_FALSE(window->Actions().actPaste->isEnabled());

  fs::create_directories(m_home.File("empty"));
  auto folder = new QMimeData;
  folder->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_home.File("empty")))});
  clipboard->setMimeData(folder);
  // A folder enables Paste even when it holds no images, and pasting it adds nothing.
  ASSERT_TRUE(WAIT_FOR(window->Actions().actPaste->isEnabled()));
  window->Actions().actPaste->trigger();
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  EXPECT_EQ(window->Model()->rowCount(), 0);

  // A file manager's copy: the first line says copy or cut.
  const std::string image = Image("copied/a.png");
  auto gnome = new QMimeData;
  // The first line of this format names the operation and each later line holds one encoded file
  // URL.
  gnome->setData("x-special/gnome-copied-files",
                 "copy\n" + QUrl::fromLocalFile(QString::fromStdString(image)).toEncoded());
  clipboard->setMimeData(gnome);
  ASSERT_TRUE(WAIT_FOR(window->Actions().actPaste->isEnabled()));
  window->Actions().actPaste->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png"}));
}

TEST_F(MainWindow, OutputFolderBoxWritesTheSettings) {
  auto window = Open();
  TGlobalVars& vars = window->Vars();
  QComboBox* box = window->Output()->FolderBox();
  ASSERT_EQ(box->count(), 2);
  EXPECT_TRUE(vars.OutputSameAsInput);
  box->lineEdit()->selectAll();
  // Every keystroke in the editable box updates the settings: the typed "/" turns off
  // same-as-source at once.
  QTest::keyClick(box->lineEdit(), Qt::Key_Slash);
  EXPECT_FALSE(vars.OutputSameAsInput);
  EXPECT_EQ(vars.OutputFolder, "/");
  QTest::keyClicks(box->lineEdit(), "tmp/out");
  EXPECT_EQ(vars.OutputFolder, "/tmp/out");
  // Item 0 is the same-as-source entry, and choosing it turns that setting back on.
  box->setCurrentIndex(0);
  EXPECT_TRUE(vars.OutputSameAsInput);

  window->Output()->SetFolderChooser([&](QWidget*, const QString& title, const std::string&) {
    EXPECT_EQ(title, "Please select a folder");
    return std::optional<std::string>(m_home.File("chosen"));
  });
  window->Output()->Browse();
  // A chosen folder gets a trailing slash and replaces the edit text without adding an item, so
  // the count stays 2.
  EXPECT_EQ(box->currentText().toStdString(), m_home.File("chosen") + "/");
  EXPECT_EQ(vars.OutputFolder, m_home.File("chosen") + "/");
  EXPECT_FALSE(vars.OutputSameAsInput);
  EXPECT_EQ(box->count(), 2);

  window->Output()->SetFolderChooser([](QWidget*, const QString&, const std::string&) { return std::nullopt; });
  // A cancelled chooser returns nullopt and leaves the previous folder untouched.
  window->Output()->Browse();
  EXPECT_EQ(vars.OutputFolder, m_home.File("chosen") + "/");
}

TEST_F(MainWindow, FormatBoxEnablesEncoderSettingsForTheFirstFive) {
  auto window = Open();
  QComboBox* formats = window->Output()->FormatBox();
  ASSERT_EQ(formats->count(), 7);
  EXPECT_EQ(formats->itemText(3), "TIF Files (*.tif)");
  for (int index = 0; index < 7; ++index) {
    formats->setCurrentIndex(index);
    EXPECT_EQ(window->Vars().OutputFormat, index);
    // Only indices 0 to 4 have encoder settings; 5 and 6 disable the action.
    EXPECT_EQ(window->Actions().actEncoderSettings->isEnabled(), index < 5) << index;
  }
}

TEST_F(MainWindow, EscapeStopsASearchOfALargeTree) {
  auto window = Open();
  constexpr int kFolders = 40;
  constexpr int kFilesPerFolder = 50;
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path dir = m_home.Path() / "tree" / ("d" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < kFilesPerFolder; ++file)
      std::ofstream(dir / ("f" + std::to_string(file) + ".png")) << "x";
  }
  // Each entry takes a little while, as on a slow disk.
  window->findChild<FolderSearch*>()->SetEntryHook([] { std::this_thread::sleep_for(std::chrono::microseconds(500)); });
  window->show();
  window->Model()->RemoveAll();
  window->AddFiles({Image("first.png")});
  // A selected row would normally enable Remove, so its being disabled below is due to the search.
  window->SelectRow(0);
  window->SearchFolder(m_home.File("tree"));
  EXPECT_TRUE(window->Searching());
  EXPECT_TRUE(WAIT_FOR(window->StatusPanel(0)->text() ==
                       "Searching path... - Press ESC to cancel (" + QString::fromStdString(m_home.File("tree")) + ")"));
  // Everything the search could disturb is locked while it runs.
  for (QAction* locked : {window->Actions().acAddFiles, window->Actions().acAddFolder, window->Actions().acRemove,
                          window->Actions().acRemoveAll, window->Actions().actConvert, window->Actions().acOptions})
    EXPECT_FALSE(locked->isEnabled()) << locked->text().toStdString();
  // Waiting for at least one found file ensures Escape arrives while the search is producing
  // results.
  ASSERT_TRUE(WAIT_FOR(window->Model()->rowCount() > 1));
  QTest::keyClick(window->ListView(), Qt::Key_Escape);
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  const int found = window->Model()->rowCount();
  // All 2000 files plus first.png would make 2001 rows; fewer rows shows the search stopped early.
  EXPECT_LT(found, kFolders * kFilesPerFolder + 1);
  EXPECT_EQ(window->StatusPanel(0)->text(), "Complete.");
  EXPECT_TRUE(window->Actions().acAddFiles->isEnabled());
}

TEST_F(MainWindow, CommandLineFilesAndFoldersAreListed) {
  auto window = Open();
  Image("args/x.png");
  // Files are listed at once, while the folder is searched afterwards, so x.png follows
  // single.bmp.
  window->AddEntries({Image("single.bmp"), m_home.File("args")});
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"single.bmp", "x.png"}));
}

TEST_F(MainWindow, ClickShowsTheFilesOwnValues) {
  auto window = Open();
  window->show();
  const std::string big = test::WriteImage(m_home.File("big.jpg"), 2400, 1800);
  window->AddFiles({big});
  const QRect rect = window->ListView()->visualRect(window->Model()->index(0));
  QTest::mouseClick(window->ListView()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text().toStdString() == "File Name: big.jpg")) << window->Info()->NameLabel()->text().toStdString();
  EXPECT_EQ(window->Info()->DimensionsLabel()->text(), "Dimensions: 2400 x 1800 Pixels");
  EXPECT_EQ(window->Info()->ColorLabel()->text(), "Color: 16 Million Colors");
  // Eight-bit samples in three channels give the 16 million colour text, and this JPEG carries no
  // colour map, so the count is 0.
  EXPECT_EQ(window->Info()->ColorMapLabel()->text(), "Color Map Count: 0");
  EXPECT_TRUE(window->Info()->TypeLabel()->text().startsWith("File Type: JPEG"));
}

}  // namespace
}  // namespace rasterra
