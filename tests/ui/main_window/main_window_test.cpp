/*
 * Drives the main window end to end inside a fresh home folder. Each test opens a TFormMain
 * through the fixture, acts on it through its actions, list view, ribbon and panels, and checks
 * the list model, the selection, the status panels and the settings file. A restart is a window
 * closed and destroyed at the end of an inner block, followed by a new one opened over the same
 * home, so what the first wrote is what the second reads. Many checks use WAIT_FOR because
 * searches, row heights and the info panel change after the triggering call returns.
 */
#include "ui/main_window/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <thread>

#include "engine/ini_file.h"
#include "engine/settings_file.h"
#include "ui/main_window/info_panel.h"
#include "ui/main_window/input_list_model.h"
#include "ui/main_window/output_panel.h"
#include "ui/image_view/image_view_widget.h"
#include "ui/main_window/input_card_delegate.h"
#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/mini_toolbar_menu.h"
#include "ui/ribbon/radial_menu.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ribbon/ribbon_button.h"
#include "ui/ribbon/ribbon_gallery.h"
#include "ui/ribbon/ribbon_window_frame.h"
#include "ui/main_window/selection_info.h"
#include "ui/ui_test_support.h"
#include "ui/preview/view_window.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// The fixture's FreshHome stays alive across every window a test opens, so settings written on
// close are there for the next Open.
class MainWindow : public ::testing::Test {
 protected:
  std::unique_ptr<TFormMain> Open() { return std::make_unique<TFormMain>(test::TestSetup()); }

  std::vector<std::string> Names(const TFormMain& window) const {
    std::vector<std::string> names;
    // File names in list order, the form most tests compare against.
    for (const InputRow& row : window.Model()->List().Rows()) names.push_back(row.fileName);
    return names;
  }

  // Writes an image at `relative` under the fresh home and returns its path, ready for adding to
  // the list.
  std::string Image(const std::string& relative) { return test::WriteImage(m_home.File(relative)); }

  // Answers the next message box with `button` once it shows.
  void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    // A zero timer fires when events are next processed, by which time the message box the
    // triggered action opens is the active modal widget. The ASSERT inside can only return from
    // the lambda.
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
  // With nothing in the fresh home, the window reports a first start and writes the defaults at
  // once.
  EXPECT_TRUE(window->FirstStart());
  const std::string settings = m_home.File(".config/Rasterra/rasterraSystem.dat");
  EXPECT_EQ(window->SettingsPath(), settings);
  ASSERT_TRUE(fs::exists(settings));
  auto ini = IniFile::Load(settings);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadString("System", "OutputSameAsInput", ""), "1");
  EXPECT_EQ(ini->ReadString("System", "OutputFormat", ""), "1");
  EXPECT_EQ(ini->ReadString("System", "JPGQualityIndex", ""), "22");
  EXPECT_EQ(ini->ReadString("System", "ASkinName", ""), "White");
  EXPECT_EQ(ini->ReadString("System", "RadialMenu", ""), "1");

  const QRect screen = window->screen()->availableGeometry();
  // 820 x 600 centred on the available area. On 1920 x 1040 that gives ((1920 - 820) / 2, (1040 -
  // 600) / 2) = (550, 220).
  EXPECT_EQ(window->geometry(), QRect((screen.width() - 820) / 2, (screen.height() - 600) / 2, 820, 600));
  EXPECT_EQ(window->windowTitle(), "Rasterra");
  EXPECT_EQ(window->Output()->FormatBox()->currentIndex(), 1);
  EXPECT_EQ(window->Output()->FolderBox()->currentText(), kSameAsSourceImage);
  EXPECT_EQ(window->Ribbon()->ColorSchemeName(), "White");
  EXPECT_TRUE(window->Actions().actRibbonForm->isChecked());
  EXPECT_TRUE(window->Actions().actApplicationButton->isChecked());
  EXPECT_TRUE(window->Actions().actVisible->isChecked());
  EXPECT_TRUE(window->Actions().actRadialMenu->isChecked());
  EXPECT_EQ(window->StatusPanel(1)->text(), "0 items, 0 items currently selected");
  // Panel 0 holds search progress and stays empty until a search runs; panel 1 holds the item
  // count.
  EXPECT_TRUE(window->StatusPanel(0)->text().isEmpty());
}

TEST_F(MainWindow, SettingsAndPlacementSurviveARestart) {
  {
    auto window = Open();
    window->show();
    window->setGeometry(100, 120, 900, 700);
    window->Actions().actTouchMode->trigger();
    // Choosing the mini toolbar unchecks the radial menu, as the restart checks.
    window->Actions().actMiniToolbar->trigger();
    window->Actions().actApplicationButton->trigger();
    window->SkinGallery()->SetCurrentName("Black");
    // Index 5 is one of the two formats without encoder settings, so the restored window disables
    // that command.
    window->Output()->FormatBox()->setCurrentIndex(5);
    // The window closes, and is destroyed at the block's end, before the second Open reads the
    // settings.
    window->close();
  }
  auto window = Open();
  EXPECT_FALSE(window->FirstStart());
  EXPECT_EQ(window->geometry(), QRect(100, 120, 900, 700));
  EXPECT_TRUE(window->Ribbon()->IsTouchMode());
  EXPECT_TRUE(window->Actions().actTouchMode->isChecked());
  EXPECT_TRUE(window->Actions().actMiniToolbar->isChecked());
  EXPECT_FALSE(window->Actions().actRadialMenu->isChecked());
  EXPECT_FALSE(window->Ribbon()->IsApplicationButtonVisible());
  EXPECT_EQ(window->Ribbon()->ColorSchemeName(), "Black");
  EXPECT_EQ(window->SkinGallery()->CurrentName(), "Black");
  EXPECT_EQ(window->Output()->FormatBox()->currentIndex(), 5);
  EXPECT_FALSE(window->Actions().actEncoderSettings->isEnabled());
}

TEST_F(MainWindow, EveryLookIsTheLookOfTheNextStartThroughoutTheApplication) {
  QStringList names;
  // Colour schemes come first, then platform styles, and together they must match the gallery's
  // order exactly.
  for (const ColorSchemeInfo& look : ColorSchemes()) names.append(look.name);
  for (const ColorSchemeInfo& look : PlatformStyles()) names.append(look.name);
  ASSERT_EQ(names, Open()->SkinGallery()->Names());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    // The palette the scheme stands for, compared against what the running application shows.
    const QPalette expected = ColorSchemePalette(name);
    {
      auto window = Open();
      window->SkinGallery()->SetCurrentName(name);
      EXPECT_EQ(window->Ribbon()->ColorSchemeName(), name);
      // Choosing in the gallery changes the application palette at once, not only after a restart.
      EXPECT_EQ(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window));
      window->close();
    }
    auto ini = IniFile::Load(m_home.File(".config/Rasterra/rasterraSystem.dat"));
    ASSERT_TRUE(ini);
    // The choice is in the settings file before the next start reads it.
    EXPECT_EQ(ini->ReadString("System", "ASkinName", ""), name.toStdString());
    auto window = Open();
    EXPECT_EQ(window->Ribbon()->ColorSchemeName(), name);
    EXPECT_EQ(window->SkinGallery()->CurrentName(), name);
    // Not the ribbon alone: the list, the views and every dialog opened later.
    EXPECT_EQ(window->ListView()->palette().color(QPalette::Base), expected.color(QPalette::Base));
    EXPECT_EQ(window->ListView()->palette().color(QPalette::Text), expected.color(QPalette::Text));
    EXPECT_EQ(window->ViewWindow()->View()->BackgroundColor(), expected.color(QPalette::Window));
    // A dialog made after the start inherits the scheme, so later dialogs need no palette of their
    // own.
    QDialog dialog(window.get());
    EXPECT_EQ(dialog.palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
    // The info panel keeps its white text on dark grey whatever the scheme.
    window->show();
    EXPECT_EQ(window->Info()->NameLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(qApp->styleSheet(), RibbonStyleSheet(name, false));
  }
}

TEST_F(MainWindow, FrameOffAndQuickAccessBelowSurviveARestart) {
  {
    auto window = Open();
    window->show();
    // Waiting for exposure makes the window flags and caption visibility reflect a window that is
    // really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The first start draws its own frame.
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->Ribbon()->IsRibbonForm());
    EXPECT_TRUE(window->Ribbon()->CaptionRow()->isVisible());
    // Turning the ribbon form off brings back the platform frame and hides the caption row.
    // Changing window flags hides a Qt widget, so the window must also be shown again.
    window->Actions().actRibbonForm->trigger();
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->Ribbon()->CaptionRow()->isVisible());
    EXPECT_TRUE(window->isVisible());
    window->Actions().acQATBelowRibbon->trigger();
    EXPECT_EQ(window->Ribbon()->QuickAccessPositionValue(), RibbonBar::QuickAccessPosition::BelowRibbon);
    EXPECT_TRUE(window->Actions().acQATBelowRibbon->isChecked());
    EXPECT_FALSE(window->Actions().acQATAboveRibbon->isChecked());
    window->close();
  }
  {
    auto window = Open();
    window->show();
    EXPECT_FALSE(window->Actions().actRibbonForm->isChecked());
    EXPECT_FALSE(window->Ribbon()->IsRibbonForm());
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->Ribbon()->QuickAccessPositionValue(), RibbonBar::QuickAccessPosition::BelowRibbon);
    EXPECT_TRUE(window->Actions().acQATBelowRibbon->isChecked());
    EXPECT_FALSE(window->Actions().acQATAboveRibbon->isChecked());
    // Back above, with the frame drawn again, for the next start.
    window->Actions().acQATAboveRibbon->trigger();
    window->Actions().actRibbonForm->trigger();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    window->close();
  }
  auto window = Open();
  EXPECT_TRUE(window->Ribbon()->IsRibbonForm());
  EXPECT_TRUE(window->Actions().acQATAboveRibbon->isChecked());
  EXPECT_EQ(window->Ribbon()->QuickAccessPositionValue(), RibbonBar::QuickAccessPosition::AboveRibbon);
}

TEST_F(MainWindow, FramelessWindowMovesFromItsCaptionAndResizesFromItsEdges) {
  auto window = Open();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The frame handles the frameless window's edges and caption. Its StartResize and StartMove
  // hooks are replaced, so presses are recorded instead of reaching the window system, and each
  // hook returns true.
  RibbonWindowFrame* frame = window->Ribbon()->WindowFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->IsEnabled());
  QList<Qt::Edges> resizes;
  int moves = 0;
  frame->StartResize = [&](Qt::Edges edges) {
    resizes.append(edges);
    return true;
  };
  frame->StartMove = [&] {
    ++moves;
    return true;
  };
  // The bottom right corner lies on the status bar, the left edge on the list.
  QWidget* status = window->StatusPanel(1)->parentWidget();
  // Two pixels in from the window's bottom right corner, mapped into the status bar that lies
  // there.
  const QPoint corner = status->mapFrom(window.get(), QPoint(window->width() - 2, window->height() - 2));
  QTest::mousePress(status, Qt::LeftButton, {}, corner);
  QTest::mouseRelease(status, Qt::LeftButton, {}, corner);
  QWidget* list = window->ListView()->viewport();
  // One pixel from the window's left edge, at the height of the list's centre, mapped into the
  // list's viewport.
  const QPoint left = list->mapFrom(window.get(), QPoint(1, list->mapTo(window.get(), list->rect().center()).y()));
  QTest::mousePress(list, Qt::LeftButton, {}, left);
  QTest::mouseRelease(list, Qt::LeftButton, {}, left);
  // Each press on an edge asks for one resize, naming the edges it touches; releasing adds none.
  ASSERT_EQ(resizes.size(), 2);
  EXPECT_EQ(resizes[0], Qt::RightEdge | Qt::BottomEdge);
  EXPECT_EQ(resizes[1], Qt::LeftEdge);

  auto* title = window->Ribbon()->CaptionRow()->findChild<QLabel*>("RibbonWindowTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Rasterra");
  const QPoint onTitle = title->rect().center();
  QTest::mousePress(title, Qt::LeftButton, {}, onTitle);
  // A move of 30 pixels with the left button held turns the caption press into one window move.
  QMouseEvent drag(QEvent::MouseMove, onTitle + QPoint(30, 0), title->mapToGlobal(onTitle + QPoint(30, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(title, &drag);
  QTest::mouseRelease(title, Qt::LeftButton, {}, onTitle + QPoint(30, 0));
  EXPECT_EQ(moves, 1);
  // A double click on the caption maximises the window, and a second one restores it.
  QTest::mouseDClick(title, Qt::LeftButton, {}, onTitle);
  EXPECT_TRUE(window->isMaximized());
  QTest::mouseDClick(title, Qt::LeftButton, {}, onTitle);
  EXPECT_FALSE(window->isMaximized());

  // With the platform's frame back, the edges are the children's own.
  window->Actions().actRibbonForm->trigger();
  EXPECT_FALSE(frame->IsEnabled());
  // With the frame disabled, a press on the same point asks for no resize.
  QTest::mouseClick(list, Qt::LeftButton, {}, left);
  EXPECT_EQ(resizes.size(), 2);
}

TEST_F(MainWindow, TouchModeReachesTheListRowsAndTheDialogsAndSurvivesARestart) {
  const std::string image = Image("in/a.png");
  int normalButton = 0;
  {
    auto window = Open();
    window->show();
    // A plain button's height before touch mode, used to show that touch mode changes controls
    // across the application.
    normalButton = QPushButton("OK").sizeHint().height();
    window->AddFiles({image});
    const QModelIndex row = window->Model()->index(0);
    EXPECT_EQ(window->ListView()->visualRect(row).height(), InputCardDelegate::kCardHeight);
    window->Actions().actTouchMode->trigger();
    EXPECT_TRUE(window->Ribbon()->IsTouchMode());
    // Row heights change after the trigger returns, so the test waits for the taller touch card.
    EXPECT_TRUE(WAIT_FOR(window->ListView()->visualRect(row).height() == InputCardDelegate::kTouchCardHeight));
    EXPECT_GT(QPushButton("OK").sizeHint().height(), normalButton);
    window->close();
  }
  auto window = Open();
  window->show();
  EXPECT_TRUE(window->Actions().actTouchMode->isChecked());
  EXPECT_TRUE(window->Ribbon()->IsTouchMode());
  // After the restart, touch mode is back from the settings before any row exists, and new rows
  // get the touch height.
  window->AddFiles({image});
  EXPECT_TRUE(WAIT_FOR(window->ListView()->visualRect(window->Model()->index(0)).height() ==
                       InputCardDelegate::kTouchCardHeight));
  EXPECT_GT(QPushButton("OK").sizeHint().height(), normalButton);
  // Off again: every control back to its normal size.
  window->Actions().actTouchMode->trigger();
  EXPECT_EQ(QPushButton("OK").sizeHint().height(), normalButton);
}

TEST_F(MainWindow, EveryTabFitsTheSmallestWindowAlsoInTouchMode) {
  auto window = Open();
  window->show();
  RibbonBar* ribbon = window->Ribbon();
  RibbonGallery* gallery = window->SkinGallery();
  ribbon->SetCurrentTab(1);
  window->resize(window->minimumSize());
  // The compact layout is applied once the resize is handled, hence the wait before comparing the
  // tab's width with the ribbon's.
  ASSERT_TRUE(WAIT_FOR(gallery->IsCompact()));
  EXPECT_LE(ribbon->Tab(1)->sizeHint().width(), ribbon->width());
  window->resize(1600, 800);
  EXPECT_TRUE(WAIT_FOR(!gallery->IsCompact()));

  // A click in the compact columns chooses the scheme the full row shows.
  window->resize(window->minimumSize());
  ASSERT_TRUE(WAIT_FOR(gallery->IsCompact()));
  RibbonButton* darkGray = nullptr;
  // Takes the visible button captioned Dark Gray in the compact layout, which must be a small
  // button.
  for (RibbonButton* button : gallery->findChildren<RibbonButton*>()) {
    if (button->isVisibleTo(window.get()) && button->Caption() == "Dark Gray") darkGray = button;
  }
  ASSERT_NE(darkGray, nullptr);
  EXPECT_EQ(darkGray->ButtonKind(), RibbonButton::Kind::Small);
  QTest::mouseClick(darkGray, Qt::LeftButton);
  // The button's caption is spaced, but the scheme name is "DarkGray".
  EXPECT_EQ(ribbon->ColorSchemeName(), "DarkGray");
  window->resize(1600, 800);
  ASSERT_TRUE(WAIT_FOR(!gallery->IsCompact()));
  // Back in the full row, Dark Gray is the only visible button that is checked, so both layouts
  // show the same choice.
  for (RibbonButton* button : gallery->findChildren<RibbonButton*>()) {
    if (button->isVisibleTo(window.get())) EXPECT_EQ(button->isChecked(), button->Caption() == "Dark Gray");
  }

  // Touch mode's larger buttons still fit: small buttons show their icons alone.
  window->Actions().actTouchMode->trigger();
  window->resize(window->minimumSize());
  ribbon->SetCurrentTab(0);
  RibbonButton* remove = nullptr;
  // The Remove button is found through its action, because its caption may be hidden.
  for (RibbonButton* button : ribbon->Tab(0)->findChildren<RibbonButton*>()) {
    if (button->Action() == window->Actions().acRemove) remove = button;
  }
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(WAIT_FOR(!remove->IsCaptionShown()));
  // Every tab, not just the first, must fit the minimum width in touch mode.
  for (int tab = 0; tab < ribbon->TabCount(); ++tab) {
    ribbon->SetCurrentTab(tab);
    EXPECT_TRUE(WAIT_FOR(ribbon->Tab(tab)->sizeHint().width() <= ribbon->width())) << "tab " << tab;
  }
  ribbon->SetCurrentTab(0);
  window->resize(1600, 800);
  // Widening the window brings the captions back.
  EXPECT_TRUE(WAIT_FOR(remove->IsCaptionShown()));
}

TEST_F(MainWindow, RightClickPopsTheChosenContextMenu) {
  // The commands of both menus, in order, with their mnemonic ampersands.
  const QStringList captions{"&Add File(s)",       "&Paste", "&Remove", "R&emove All", "&Open Source Folder",
                             "O&pen Output Folder", "Op&tions"};
  // An empty clipboard keeps Paste disabled, so only Add Files and Options are enabled on the
  // empty list.
  QGuiApplication::clipboard()->clear();
  auto textsOf = [](const QList<QAction*>& actions) {
    // Separators and items without text are left out so the captions can be compared as a list.
    QStringList texts;
    for (QAction* action : actions) {
      if (!action->isSeparator() && !action->text().isEmpty()) texts.append(action->text());
    }
    return texts;
  };
  {
    auto window = Open();
    window->show();
    RadialMenu* radial = window->ListRadialMenu();
    MiniToolBarMenu* mini = window->ListMiniToolBarMenu();
    EXPECT_EQ(textsOf(radial->Items()), captions);
    // The mini toolbar menu adds the Sort submenu to the radial menu's commands.
    QStringList miniTexts = textsOf(mini->actions());
    // removeAll returns how many entries it took out, so there must be exactly one Sort, and the
    // rest must match the radial menu.
    EXPECT_EQ(miniTexts.removeAll("&Sort"), 1);
    EXPECT_EQ(miniTexts, captions);
    EXPECT_FALSE(mini->ToolBarButtons().isEmpty());

    window->ShowContextMenu({20, 20});
    ASSERT_TRUE(radial->isVisible());
    EXPECT_FALSE(mini->isVisible());
    // The keyboard walks round the enabled items (an empty list leaves
    // "&Add File(s)" and "Op&tions"); Esc closes without running anything.
    QTest::keyClick(radial, Qt::Key_Right);
    // From no current item, Right lands on item 0, then jumps over the disabled items 1 to 5 to
    // Options at 6.
    EXPECT_EQ(radial->CurrentIndex(), 0);
    QTest::keyClick(radial, Qt::Key_Right);
    EXPECT_EQ(radial->CurrentIndex(), 6);
    QTest::keyClick(radial, Qt::Key_Escape);
    EXPECT_FALSE(radial->isVisible());

    // The two menu styles are exclusive: checking the mini toolbar unchecks the radial menu, and
    // the choice survives the restart below.
    window->Actions().actMiniToolbar->trigger();
    EXPECT_FALSE(window->Actions().actRadialMenu->isChecked());
    window->ShowContextMenu({20, 20});
    EXPECT_TRUE(mini->isVisible());
    EXPECT_FALSE(radial->isVisible());
    mini->close();
    window->close();
  }
  auto window = Open();
  window->show();
  EXPECT_TRUE(window->Actions().actMiniToolbar->isChecked());
  const QPoint inList = window->ListView()->viewport()->rect().center();
  // Emitting the list's own signal takes the same path as a right click in the list.
  emit window->ListView()->customContextMenuRequested(inList);
  EXPECT_TRUE(window->ListMiniToolBarMenu()->isVisible());
  EXPECT_FALSE(window->ListRadialMenu()->isVisible());
  window->ListMiniToolBarMenu()->close();
}

TEST_F(MainWindow, PlacementIsClampedToTheScreen) {
  const std::string settings = m_home.File(".config/Rasterra/rasterraSystem.dat");
  fs::create_directories(fs::path(settings).parent_path());
  // A stored placement that lies partly off the right of the screen and above it.
  std::ofstream(settings) << "[Form]\nx=1900\ny=-40\nheight=700\nwidth=900\nmaximized=0\n";
  auto window = Open();
  const QRect screen = window->screen()->availableGeometry();
  // The window keeps its size and moves inside the screen. x becomes the screen width minus 900,
  // so its right edge meets the screen's, and y rises from -40 to 0.
  EXPECT_EQ(window->geometry(), QRect(screen.width() - 900, 0, 900, 700));
}

TEST_F(MainWindow, AddKeepsOrderAndSkipsDuplicatesAndUnsupportedFiles) {
  auto window = Open();
  const std::string a = Image("in/a.png");
  const std::string b = Image("in/b.bmp");
  std::ofstream(m_home.File("in/notes.txt")) << "text";
  // b keeps its place before a, the second a is a duplicate, notes.txt has an unsupported
  // extension and missing.png does not exist, so only two rows remain.
  window->AddFiles({b, a, a, m_home.File("in/notes.txt"), m_home.File("in/missing.png")});
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"b.bmp", "a.png"}));
  // The same file under another spelling of its folder is listed again.
  window->AddFiles({m_home.File("in/./a.png")});
  EXPECT_EQ(window->Model()->rowCount(), 3);
  window->SelectRow(1);
  // Called directly so the count in panel 1 follows the selection made in code.
  window->UpdateActions();
  EXPECT_EQ(window->StatusPanel(1)->text(), "3 items, 1 items currently selected");
}

TEST_F(MainWindow, RemoveSelectsTheNextRowAndEmptiesThePanelWithTheList) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png"), Image("c.png")});
  // Removing the last row selects the new last row, and the info panel follows it to b.png.
  window->SelectRow(2);
  window->Actions().acRemove->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(window->SelectedRow(), 1);
  EXPECT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text().toStdString() == "File Name: b.png")) << window->Info()->NameLabel()->text().toStdString();

  window->SelectRow(0);
  window->Actions().acRemove->trigger();
  // Removing the first row keeps the selection at index 0, on the file that moved up.
  EXPECT_EQ(window->SelectedRow(), 0);
  window->Actions().acRemove->trigger();
  EXPECT_EQ(window->Model()->rowCount(), 0);
  EXPECT_EQ(window->SelectedRow(), -1);
  // The panel is read only once the info loader is idle, so a load started for an earlier row
  // cannot refill it afterwards.
  ASSERT_TRUE(WAIT_FOR(!window->InfoLoader()->Busy()));
  EXPECT_TRUE(window->Info()->NameLabel()->text().isEmpty());
  EXPECT_FALSE(window->Actions().acRemoveAll->isEnabled());
}

TEST_F(MainWindow, RemoveAsksWhenThePromptIsOn) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png")});
  // Turned on directly in the variables. Remove and Remove All then both ask "Are you sure?", and
  // No leaves both rows.
  window->Vars().PromptRemove = true;
  window->SelectRow(0);
  QString asked;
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
  // The first row cannot move up. Each Move Down swaps the file with its neighbour, and the
  // selection follows it to row 1, then row 2.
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
  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  // Folder contents are found by a search that finishes after the drop event returns.
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  std::vector<std::string> names = Names(*window);
  ASSERT_EQ(names.size(), 4u);
  // The folder's own order is the file system's; the files follow in drop order.
  std::sort(names.begin(), names.begin() + 2);
  // deeper.PNG shows the search enters subfolders and accepts an upper case extension.
  EXPECT_EQ(names, (std::vector<std::string>{"deeper.PNG", "inner.png", "two.jpg", "one.png"}));
  EXPECT_EQ(window->StatusPanel(0)->text(), "Complete.");
}

TEST_F(MainWindow, PasteIsEnabledByTheClipboardsFiles) {
  auto window = Open();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("just text");
  // Plain text is not a list of files, so Paste turns off once the clipboard change has been
  // handled.
  ASSERT_TRUE(WAIT_FOR(!window->Actions().actPaste->isEnabled()));

  std::ofstream(m_home.File("notes.txt")) << "x";
  // QClipboard::setMimeData takes ownership, hence the bare new.
  auto unsupported = new QMimeData;
  unsupported->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_home.File("notes.txt")))});
  clipboard->setMimeData(unsupported);
  // A clipboard of files none of which are supported counts as no files, and Paste stays off.
  ASSERT_TRUE(WAIT_FOR(window->ClipboardHasNoFiles()));
  EXPECT_FALSE(window->Actions().actPaste->isEnabled());

  fs::create_directories(m_home.File("empty"));
  auto folder = new QMimeData;
  folder->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_home.File("empty")))});
  clipboard->setMimeData(folder);
  // A folder turns Paste on even when it holds no images; pasting searches it and adds nothing.
  ASSERT_TRUE(WAIT_FOR(window->Actions().actPaste->isEnabled()));
  window->Actions().actPaste->trigger();
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  EXPECT_EQ(window->Model()->rowCount(), 0);

  // A file manager's copy: the first line says copy or cut.
  const std::string image = Image("copied/a.png");
  auto gnome = new QMimeData;
  // The file's URL follows that first line, and pasting it lists a.png.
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
  // Selecting the text and typing "/" turns OutputSameAsInput off, and each further key updates
  // OutputFolder.
  box->lineEdit()->selectAll();
  QTest::keyClick(box->lineEdit(), Qt::Key_Slash);
  EXPECT_FALSE(vars.OutputSameAsInput);
  EXPECT_EQ(vars.OutputFolder, "/");
  QTest::keyClicks(box->lineEdit(), "tmp/out");
  EXPECT_EQ(vars.OutputFolder, "/tmp/out");
  // Choosing the first item goes back to the source folder.
  box->setCurrentIndex(0);
  EXPECT_TRUE(vars.OutputSameAsInput);

  // The chooser is replaced so Browse runs without a dialog. The chosen path gets a trailing slash
  // and takes the custom entry's place, leaving two items.
  window->Output()->SetFolderChooser([&](QWidget*, const QString& title, const std::string&) {
    EXPECT_EQ(title, "Please select a folder");
    return std::optional<std::string>(m_home.File("chosen"));
  });
  window->Output()->Browse();
  EXPECT_EQ(box->currentText().toStdString(), m_home.File("chosen") + "/");
  EXPECT_EQ(vars.OutputFolder, m_home.File("chosen") + "/");
  EXPECT_FALSE(vars.OutputSameAsInput);
  EXPECT_EQ(box->count(), 2);

  // A cancelled choice leaves the folder as it was.
  window->Output()->SetFolderChooser([](QWidget*, const QString&, const std::string&) { return std::nullopt; });
  window->Output()->Browse();
  EXPECT_EQ(vars.OutputFolder, m_home.File("chosen") + "/");
}

// Every format but PCX and Targa has encoder settings; the later four come
// after the first seven, so stored indices keep their meaning.
TEST_F(MainWindow, FormatBoxEnablesEncoderSettingsForAllButPcxAndTga) {
  auto window = Open();
  QComboBox* formats = window->Output()->FormatBox();
  ASSERT_EQ(formats->count(), 11);
  EXPECT_EQ(formats->itemText(3), "TIF Files (*.tif)");
  EXPECT_EQ(formats->itemText(6), "TGA Files (*.tga)");
  EXPECT_EQ(formats->itemText(7), "WebP Files (*.webp)");
  EXPECT_EQ(formats->itemText(10), "HEIC Files (*.heic)");
  // Each index is stored as it stands in OutputFormat, and indices 5 and 6 are the two without
  // encoder settings.
  for (int index = 0; index < 11; ++index) {
    formats->setCurrentIndex(index);
    EXPECT_EQ(window->Vars().OutputFormat, index);
    EXPECT_EQ(window->Actions().actEncoderSettings->isEnabled(), index != 5 && index != 6) << index;
  }
}

TEST_F(MainWindow, EscapeStopsASearchOfALargeTree) {
  auto window = Open();
  constexpr int kFolders = 40;
  // 40 folders of 50 files, 2000 entries in all.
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
  // The list is emptied first, so its only row before the search is first.png.
  window->Model()->RemoveAll();
  window->AddFiles({Image("first.png")});
  window->SelectRow(0);
  window->SearchFolder(m_home.File("tree"));
  EXPECT_TRUE(window->Searching());
  EXPECT_TRUE(WAIT_FOR(window->StatusPanel(0)->text() ==
                       "Searching path... - Press ESC to cancel (" + QString::fromStdString(m_home.File("tree")) + ")"));
  // Everything the search could disturb is locked while it runs.
  for (QAction* locked : {window->Actions().acAddFiles, window->Actions().acAddFolder, window->Actions().acRemove,
                          window->Actions().acRemoveAll, window->Actions().actConvert, window->Actions().acOptions})
    EXPECT_FALSE(locked->isEnabled()) << locked->text().toStdString();
  // At least one found file must be listed before Escape, so the search is stopped after it has
  // started adding rows.
  ASSERT_TRUE(WAIT_FOR(window->Model()->rowCount() > 1));
  QTest::keyClick(window->ListView(), Qt::Key_Escape);
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  const int found = window->Model()->rowCount();
  // Fewer rows than the 2000 tree files plus first.png means the search ended early. The panel
  // still says "Complete.", and the commands unlock.
  EXPECT_LT(found, kFolders * kFilesPerFolder + 1);
  EXPECT_EQ(window->StatusPanel(0)->text(), "Complete.");
  EXPECT_TRUE(window->Actions().acAddFiles->isEnabled());
}

TEST_F(MainWindow, CommandLineFilesAndFoldersAreListed) {
  auto window = Open();
  Image("args/x.png");
  // A file and a folder in one call: the file is listed, and the folder's image is found by a
  // search.
  window->AddEntries({Image("single.bmp"), m_home.File("args")});
  ASSERT_TRUE(WAIT_FOR(!window->Searching()));
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"single.bmp", "x.png"}));
}

TEST_F(MainWindow, ClickShowsTheFilesOwnValues) {
  auto window = Open();
  window->show();
  // A 2400 x 1800 JPEG, selected by a real click in the middle of its row.
  const std::string big = test::WriteImage(m_home.File("big.jpg"), 2400, 1800);
  window->AddFiles({big});
  const QRect rect = window->ListView()->visualRect(window->Model()->index(0));
  QTest::mouseClick(window->ListView()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text().toStdString() == "File Name: big.jpg")) << window->Info()->NameLabel()->text().toStdString();
  EXPECT_EQ(window->Info()->DimensionsLabel()->text(), "Dimensions: 2400 x 1800 Pixels");
  EXPECT_EQ(window->Info()->ColorLabel()->text(), "Color: 16 Million Colors");
  EXPECT_EQ(window->Info()->ColorMapLabel()->text(), "Color Map Count: 0");
  EXPECT_TRUE(window->Info()->TypeLabel()->text().startsWith("File Type: JPEG"));
}

// Several rows picked with Shift or Ctrl move and go as one; the count
// names them.
TEST_F(MainWindow, ASelectionOfSeveralRowsMovesAndIsRemovedTogether) {
  auto window = Open();
  window->AddFiles({Image("a.png"), Image("b.png"), Image("c.png"), Image("d.png"), Image("e.png")});
  window->SelectRow(1);
  // Ctrl adds row 3 to row 1's selection rather than replacing it.
  QTest::mouseClick(window->ListView()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    window->ListView()->visualRect(window->Model()->index(3)).center());
  EXPECT_EQ(window->SelectedRows(), (std::vector<int>{1, 3}));
  EXPECT_EQ(window->StatusPanel(1)->text(), "5 items, 2 items currently selected");
  // The info panel shows the row clicked last.
  EXPECT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text() == "File Name: d.png"));
  // Each selected file moves up one: [a b c d e] with rows 1 and 3 selected becomes [b a d c e]
  // with rows 0 and 2, and row 0 turns Move Up off; Move Down undoes the move.
  window->Actions().acMoveUp->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"b.png", "a.png", "d.png", "c.png", "e.png"}));
  EXPECT_EQ(window->SelectedRows(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(window->Actions().acMoveUp->isEnabled());
  window->Actions().acMoveDown->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "e.png"}));
  // Rows 3 and 4 include the last row, so Move Down is off. Removing them leaves the selection on
  // the new last row, 2.
  window->SelectRows({3, 4});
  EXPECT_FALSE(window->Actions().acMoveDown->isEnabled());
  window->Actions().acRemove->trigger();
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(window->SelectedRows(), (std::vector<int>{2}));
  // Ctrl+A takes every row.
  window->ListView()->setFocus();
  QTest::keyClick(window->ListView(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(window->SelectedRows(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MainWindow, SortCommandsOrderTheListAndKeepTheCurrentFile) {
  auto window = Open();
  // Added as img10, img2, IMG1, so row 1 is img2.png.
  window->AddFiles({test::WriteImage(m_home.File("img10.png"), 30, 30), test::WriteImage(m_home.File("img2.png"), 10, 10),
                    test::WriteImage(m_home.File("IMG1.bmp"), 20, 20)});
  window->SelectRow(1);
  window->Actions().acSortByName->trigger();
  // Names sort without regard to case and with numbers by value (1, 2, 10), and img2.png stays
  // selected, still at row 1.
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"IMG1.bmp", "img2.png", "img10.png"}));
  EXPECT_EQ(window->SelectedRow(), 1);
  window->Actions().acSortByType->trigger();
  // Sorting by type keeps the .bmp file ahead of the two .png files.
  EXPECT_EQ(Names(*window), (std::vector<std::string>{"IMG1.bmp", "img2.png", "img10.png"}));
  window->Actions().acSortBySize->trigger();
  // img2.png, the 10 x 10 image, comes first by size, and the selection follows it to row 0.
  EXPECT_EQ(Names(*window).front(), "img2.png");
  EXPECT_EQ(window->SelectedRow(), 0);
  // The mini toolbar menu offers the same commands.
  bool offered = false;
  for (QAction* action : window->ListMiniToolBarMenu()->actions())
    if (action->menu() && action->menu()->actions().contains(window->Actions().acSortByName)) offered = true;
  EXPECT_TRUE(offered);
}

// A ribbon command's hint must not take the place of the folder search's
// text in the status bar.
TEST_F(MainWindow, CommandHintsLeaveTheSearchTextInTheStatusBar) {
  auto window = Open();
  window->show();
  Image("in/a.png");
  QSignalSpy done(window.get(), &TFormMain::SearchFinished);
  window->SearchFolder(m_home.File("in"));
  // The search ends with a signal, and the test waits up to ten seconds for it.
  ASSERT_TRUE(done.wait(10000));
  ASSERT_EQ(window->StatusPanel(0)->text(), "Complete.");
  // A status-tip event like the one a hovered command raises.
  QStatusTipEvent hint(window->Actions().acAddFiles->statusTip());
  QApplication::sendEvent(window->Ribbon(), &hint);
  // The hint is not shown as a status bar message, the search panel stays visible, and the command
  // keeps its tooltip.
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(window->StatusPanel(0)->isVisible());
  EXPECT_FALSE(window->Actions().acAddFiles->toolTip().isEmpty());
}

TEST_F(MainWindow, TheItemCountIsNeverClipped) {
  auto window = Open();
  window->show();
  std::vector<std::string> files;
  // Twelve files are added one by one, so the count text grows through one and two digits.
  for (int i = 0; i < 12; ++i) files.push_back(Image("n" + std::to_string(i) + ".png"));
  for (std::size_t i = 0; i < files.size(); ++i) {
    window->AddFiles({files[i]});
    QApplication::processEvents();
    QLabel* count = window->StatusPanel(1);
    // After each add, the label's content width must hold the whole text.
    EXPECT_GE(count->contentsRect().width(), count->fontMetrics().horizontalAdvance(count->text()))
        << count->text().toStdString();
  }
}

// A file that cannot be decoded says so, and why, instead of a size of 0 x 0.
TEST_F(MainWindow, AnUnreadableFileShowsWhyInTheInfoPanel) {
  auto window = Open();
  // The PNG signature followed by a few bytes that form no valid chunk.
  test::WriteFileBytes(m_home.File("damaged.png"), std::string("\x89PNG\r\n\x1a\n broken", 16));
  window->AddFiles({m_home.File("damaged.png")});
  window->SelectRow(0);
  ASSERT_TRUE(WAIT_FOR(window->Info()->NameLabel()->text() == "File Name: damaged.png"));
  const QString why = window->Info()->DimensionsLabel()->text();
  // The dimensions label carries the reason after a fixed prefix, and the colour label stays
  // empty.
  EXPECT_TRUE(why.startsWith("This file cannot be read: ")) << why.toStdString();
  EXPECT_GT(why.size(), QString("This file cannot be read: ").size());
  EXPECT_TRUE(window->Info()->ColorLabel()->text().isEmpty());
}

// Transparent pixels of the source preview show the panel's grey.
TEST_F(MainWindow, ThePreviewShowsTransparencyOverThePanelsGrey) {
  auto window = Open();
  window->show();
  QImage clear(40, 30, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  // A fully transparent 40 x 30 image set straight into the panel's preview.
  window->Info()->Preview()->SetImage(clear);
  const QImage shot = window->Info()->Preview()->viewport()->grab().toImage();
  const QPoint middle(shot.width() / 2, shot.height() / 2);
  EXPECT_EQ(QColor(shot.pixel(middle)), QColor(115, 115, 115));
}

}  // namespace
}  // namespace rasterra
