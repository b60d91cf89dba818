// The ribbon layer: buttons follow their actions, key tips run commands by
// letters, the quick access toolbar and application button obey their
// switches, touch mode enlarges the buttons, the gallery keeps one selection.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/key_tips.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ribbon/ribbon_button.h"

namespace rasterra {
namespace {

/// A window with the application's ribbon, built from plain actions.
struct DemoWindow {
  // Builds a three-tab ribbon from actions: Home (tip H), Appearance (A) and Help (E). It adds a
  // quick access toolbar of five commands and an application menu of four items and two footer
  // buttons. Every action goes through Add, so tests look it up by its exact text, ampersand
  // included. Two buttons get given key tips, "FD" and "EA", which take precedence over their
  // mnemonics.
  DemoWindow() {
    window.resize(900, 300);
    auto* layout = new QVBoxLayout(&window);
    // Zero margins and the trailing stretch keep the ribbon at the top at its own height, with the
    // spare window height below it.
    layout->setContentsMargins(0, 0, 0, 0);
    ribbon = new RibbonBar(&window);
    layout->addWidget(ribbon);
    layout->addStretch(1);

    RibbonTab* home = ribbon->AddTab("Home", "H");
    RibbonGroup* file = home->AddGroup("File");
    file->AddLargeButton(Add("&Add File(s)", "add-files"));
    file->AddLargeButton(Add("Add &Folder", "add-folder"));
    file->AddSeparator();
    file->AddLargeButton(Add("&Paste", "paste"));
    file->AddSeparator();
    file->AddSmallButton(Add("&Remove", "remove"));
    file->AddSmallButton(Add("R&emove All", "remove-all"));
    file->AddSeparator();
    file->AddSmallButton(Add("Move &Down", "move-down"));
    file->AddSmallButton(Add("Move &Up", "move-up"));
    RibbonGroup* options = home->AddGroup("Options");
    // The second argument is a given key tip. It wins over the mnemonic O, as the ResolveTips test
    // shows for the same captions.
    options->AddSmallButton(Add("&Open Source Folder", "open-source-folder"), "FD");
    options->AddSmallButton(Add("O&pen Output Folder", "open-output-folder"));
    options->AddSeparator();
    options->AddSmallButton(Add("Effects...", "effects"));
    options->AddSmallButton(Add("Encoder Settings...", "encoder-settings"));
    options->AddSmallButton(Add("Op&tions", "options"));
    home->AddGroup("Convert")->AddLargeButton(Add("Convert", "convert"), "EA");

    RibbonTab* appearance = ribbon->AddTab("Appearance", "A");
    RibbonGroup* ribbonOptions = appearance->AddGroup("Ribbon Options");
    // Checkable actions make toggle buttons whose checked state follows the action both ways.
    ribbonOptions->AddSmallButton(Add("Ribbon &Form", "ribbon-form", true));
    ribbonOptions->AddSmallButton(Add("&Application Button", "application-button", true));
    ribbonOptions->AddSmallButton(Add("Touch &Mode", "touch-mode", true));
    RibbonGroup* qat = appearance->AddGroup("Quick Access Toolbar");
    qat->AddSmallButton(Add("&Visible", "qat-visible", true));
    qat->AddSeparator();
    qat->AddSmallButton(Add("Ab&ove the Ribbon", "qat-above", true));
    qat->AddSmallButton(Add("B&elow the Ribbon", "qat-below", true));
    gallery = new RibbonGallery;
    // Each item gets a key, a caption with "Gray" split into " Gray", and an icon named from the
    // lower-cased key. For example, "DarkGray" gives the caption "Dark Gray" and the icon
    // "scheme-darkgray".
    for (const char* name : {"Blue", "Black", "Silver", "DarkGray", "LightGray", "White"})
      gallery->AddItem(name, QString(name).replace("Gray", " Gray"), CommandIcon(QStringLiteral("scheme-") + QString(name).toLower()));
    // "White" is selected before the gallery is placed in a group, and the gallery test relies on
    // it as the starting selection.
    gallery->SetCurrentName("White");
    appearance->AddGroup("Color Scheme")->AddWidget(gallery);
    RibbonGroup* menuStyle = appearance->AddGroup("Context Menu Style");
    menuStyle->AddLargeButton(Add("&Radial Menu", "radial-menu", true));
    menuStyle->AddLargeButton(Add("Mini &Toolbar", "mini-toolbar", true));

    RibbonTab* help = ribbon->AddTab("Help", "E");
    RibbonGroup* helpGroup = help->AddGroup("Help");
    helpGroup->AddLargeButton(Add("Help &Content", "help-content"));
    helpGroup->AddLargeButton(Add("A&bout", "about"));
    RibbonGroup* links = help->AddGroup("Links");
    links->AddLargeButton(Add("Home &Page", "home-page"));
    links->AddLargeButton(Add("Check for &Updates", "check-updates"));
    links->AddLargeButton(Add("Contact Technical &Support", "support"));
    links->AddLargeButton(Add("More &Tools", "more-tools"));

    // QMap::operator[] inserts a null entry for an unknown key, so a mistyped text here would add
    // a null action instead of failing.
    for (const char* text : {"&Add File(s)", "Add &Folder", "&Remove", "R&emove All", "Op&tions"})
      ribbon->QuickAccess()->AddAction(actions[text]);
    auto* menu = new RibbonApplicationMenu;
    for (const char* text : {"&Add File(s)", "Add &Folder", "Op&tions", "Convert"}) menu->AddAction(actions[text]);
    // Options appears both as a menu item and as a footer button. Exit is made here, so it exists
    // only in the menu's footer.
    menu->AddFooterAction(actions["Op&tions"]);
    menu->AddFooterAction(Add("E&xit", "exit"));
    ribbon->SetApplicationMenu(menu);
  }

  // Each action is owned by the window and stored under its text. A second action with the same
  // text replaces the first in the map.
  QAction* Add(const QString& text, const QString& icon, bool checkable = false) {
    auto* action = new QAction(CommandIcon(icon), text, &window);
    action->setCheckable(checkable);
    actions[text] = action;
    return action;
  }

  QWidget window;
  RibbonBar* ribbon = nullptr;
  RibbonGallery* gallery = nullptr;
  QMap<QString, QAction*> actions;
};

// Walks the tabs in order and each group's buttons, and returns the first button bound to action,
// or nullptr. Quick access and application-menu buttons are not searched.
RibbonButton* ButtonOf(RibbonBar* ribbon, QAction* action) {
  for (int t = 0; t < ribbon->TabCount(); ++t)
    for (RibbonGroup* group : ribbon->Tab(t)->Groups())
      for (RibbonButton* button : group->Buttons())
        if (button->Action() == action) return button;
  return nullptr;
}

TEST(RibbonButton, FollowsItsAction) {
  DemoWindow demo;
  QAction* remove = demo.actions["&Remove"];
  RibbonButton* button = ButtonOf(demo.ribbon, remove);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Caption(), "&Remove");
  // The caption keeps the ampersand, while MnemonicLetter gives the letter after it.
  EXPECT_EQ(button->MnemonicLetter(), "R");

  remove->setEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  remove->setEnabled(true);
  EXPECT_TRUE(button->isEnabled());

  // The size hint is read before renaming, so the growth below shows that the button measures its
  // new caption.
  const int before = button->sizeHint().width();
  remove->setText("&Remove the selected files");
  EXPECT_EQ(button->Caption(), "&Remove the selected files");
  EXPECT_GT(button->sizeHint().width(), before);

  // "..." stays part of the caption; QToolButton's own text would drop it.
  EXPECT_EQ(ButtonOf(demo.ribbon, demo.actions["Effects..."])->Caption(), "Effects...");

  QAction* touch = demo.actions["Touch &Mode"];
  RibbonButton* check = ButtonOf(demo.ribbon, touch);
  // The button takes its checkability from the action. Checking the action checks the button, and
  // clicking the button unchecks the action.
  EXPECT_TRUE(check->isCheckable());
  touch->setChecked(true);
  EXPECT_TRUE(check->isChecked());
  check->click();
  EXPECT_FALSE(touch->isChecked());
}

TEST(RibbonButton, ClickTriggersAction) {
  DemoWindow demo;
  QSignalSpy triggered(demo.actions["Convert"], &QAction::triggered);
  ButtonOf(demo.ribbon, demo.actions["Convert"])->click();
  EXPECT_EQ(triggered.count(), 1);
}

TEST(KeyTips, ResolvesConflictsSoNoTipIsAnothersPrefix) {
  // Given tips win; a mnemonic that clashes with one (F with FD, P twice)
  // gives way to another letter of its caption.
  const QStringList captions{"&Add File(s)", "Add &Folder", "&Paste", "&Open Source Folder", "O&pen Output Folder",
                             "Effects...", "Convert"};
  const QStringList given{"", "", "", "FD", "", "", "EA"};
  const QStringList mnemonics{"A", "F", "P", "O", "P", "", ""};
  // The lists are parallel by index, and an empty given tip or mnemonic means there is none.
  // Effects... and Convert have no mnemonic, so Effects... must get a letter from its caption.
  const QStringList tips = KeyTipController::ResolveTips(given, mnemonics, captions);
  ASSERT_EQ(tips.size(), captions.size());
  EXPECT_EQ(tips[0], "A");
  EXPECT_EQ(tips[2], "P");
  EXPECT_EQ(tips[3], "FD");
  EXPECT_EQ(tips[6], "EA");
  // Every ordered pair is tested, so two equal tips fail because each starts with the other. A tip
  // of "F" next to "FD" would fail the same way, which is why Add Folder loses its F.
  for (int i = 0; i < tips.size(); ++i) {
    EXPECT_FALSE(tips[i].isEmpty()) << captions[i].toStdString();
    for (int j = 0; j < tips.size(); ++j) {
      if (i != j) {
        EXPECT_FALSE(tips[j].startsWith(tips[i])) << tips[i].toStdString() << " / " << tips[j].toStdString();
      }
    }
  }
}

class KeyTipsTest : public ::testing::Test {
 protected:
  // The window must be exposed, active and focused before any key clicks, because the tests send
  // keys to it and expect the ribbon to see them. The ASSERT ends the test if the window never
  // appears.
  void SetUp() override {
    demo.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo.window));
    demo.window.activateWindow();
    demo.window.setFocus();
  }
  void Type(const QString& letters) {
    // Letters are sent one at a time as lower-case Latin-1 keys, so Type("HP") presses h, then p.
    for (QChar c : letters) QTest::keyClick(&demo.window, c.toLower().toLatin1());
  }
  DemoWindow demo;
};

TEST_F(KeyTipsTest, AltShowsTabTipsAndLettersRunAButton) {
  QTest::keyPress(&demo.window, Qt::Key_Alt);
  EXPECT_TRUE(demo.ribbon->IsKeyTipMode());  // shown while Alt is held
  QTest::keyRelease(&demo.window, Qt::Key_Alt);
  ASSERT_TRUE(demo.ribbon->IsKeyTipMode());  // and stay after it is released
  const QStringList tabTips = demo.ribbon->VisibleKeyTips();
  EXPECT_TRUE(tabTips.contains("H") && tabTips.contains("A") && tabTips.contains("E")) << tabTips.join(",").toStdString();
  EXPECT_TRUE(tabTips.contains("F"));  // the application button
  EXPECT_TRUE(tabTips.contains("1"));  // the quick access toolbar

  // Tab 2 is chosen first, so landing on tab 0 after "H" proves the tip changed the tab.
  demo.ribbon->SetCurrentTab(2);
  Type("H");
  EXPECT_EQ(demo.ribbon->CurrentTab(), 0);
  // Inside a tab, the buttons' tips replace the tab tips, including the given "FD".
  EXPECT_TRUE(demo.ribbon->VisibleKeyTips().contains("FD"));

  QSignalSpy paste(demo.actions["&Paste"], &QAction::triggered);
  Type("P");
  EXPECT_EQ(paste.count(), 1);
  // Running a command ends key-tip mode.
  EXPECT_FALSE(demo.ribbon->IsKeyTipMode());
}

TEST_F(KeyTipsTest, TwoLetterTipNarrowsThenRuns) {
  QSignalSpy source(demo.actions["&Open Source Folder"], &QAction::triggered);
  QSignalSpy addFolder(demo.actions["Add &Folder"], &QAction::triggered);
  // A single Alt click, a press and release with nothing in between, enters key-tip mode.
  QTest::keyClick(&demo.window, Qt::Key_Alt);
  Type("H");
  Type("F");
  EXPECT_EQ(source.count(), 0);
  // After F, only tips starting with F remain, and only "FD" is left, so Add Folder's tip must be
  // something else. F alone runs nothing.
  EXPECT_EQ(demo.ribbon->VisibleKeyTips(), QStringList{"FD"});
  Type("D");
  EXPECT_EQ(source.count(), 1);
  // D completes FD, which runs Open Source Folder once and leaves Add Folder untouched.
  EXPECT_EQ(addFolder.count(), 0);
}

TEST_F(KeyTipsTest, CheckButtonTogglesAndEscLeaves) {
  QAction* touch = demo.actions["Touch &Mode"];
  QTest::keyClick(&demo.window, Qt::Key_Alt);
  Type("A");
  EXPECT_EQ(demo.ribbon->CurrentTab(), 1);
  // M is Touch Mode's mnemonic. It toggles the checkable action on and leaves key-tip mode.
  Type("M");
  EXPECT_TRUE(touch->isChecked());

  QTest::keyClick(&demo.window, Qt::Key_Alt);
  Type("A");
  // Esc leaves key-tip mode from within a tab and clears every visible tip.
  QTest::keyClick(&demo.window, Qt::Key_Escape);
  EXPECT_FALSE(demo.ribbon->IsKeyTipMode());
  EXPECT_TRUE(demo.ribbon->VisibleKeyTips().isEmpty());
  // Letters are plain keys again.
  Type("M");
  // The action is still checked, so the second M did not reach the button.
  EXPECT_TRUE(touch->isChecked());
}

TEST_F(KeyTipsTest, AltWithAnotherKeyIsAShortcutNotKeyTips) {
  QAction* add = demo.actions["&Add File(s)"];
  // Alt+A is made a shortcut of Add File(s).
  add->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
  QSignalSpy triggered(add, &QAction::triggered);
  QTest::keyPress(&demo.window, Qt::Key_Alt);
  // A second key pressed while Alt is held makes the Alt part of a shortcut, so the later Alt
  // release must not enter key-tip mode.
  QTest::keyClick(&demo.window, Qt::Key_A, Qt::AltModifier);
  QTest::keyRelease(&demo.window, Qt::Key_Alt);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(demo.ribbon->IsKeyTipMode());
}

TEST_F(KeyTipsTest, DisabledButtonIsNotRun) {
  QAction* paste = demo.actions["&Paste"];
  paste->setEnabled(false);
  QSignalSpy triggered(paste, &QAction::triggered);
  QTest::keyClick(&demo.window, Qt::Key_Alt);
  // With Paste disabled, P runs nothing and the ribbon stays waiting in key-tip mode.
  Type("HP");
  EXPECT_EQ(triggered.count(), 0);
  EXPECT_TRUE(demo.ribbon->IsKeyTipMode());
}

TEST(RibbonBar, QuickAccessPositionAndVisibility) {
  DemoWindow demo;
  demo.window.show();
  RibbonBar* ribbon = demo.ribbon;
  QuickAccessToolBar* qat = ribbon->QuickAccess();
  QSignalSpy moved(ribbon, &RibbonBar::QuickAccessPositionChanged);
  EXPECT_EQ(ribbon->QuickAccessPositionValue(), RibbonBar::QuickAccessPosition::AboveRibbon);
  EXPECT_TRUE(qat->isVisible());
  // The position is taken relative to the ribbon, so it can be compared with the pages' geometry
  // below.
  const int aboveY = qat->mapTo(ribbon, QPoint(0, 0)).y();

  ribbon->SetQuickAccessPosition(RibbonBar::QuickAccessPosition::BelowRibbon);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(ribbon->QuickAccessPositionValue(), RibbonBar::QuickAccessPosition::BelowRibbon);
  // adjustSize and processEvents let the layout move the toolbar before its position is read.
  ribbon->adjustSize();
  QApplication::processEvents();
  EXPECT_TRUE(qat->isVisible());
  // The pages widget is found by object name. When below, the toolbar must sit at or under the
  // pages' bottom edge; when above, it was over their top edge.
  auto* pages = ribbon->findChild<QWidget*>("RibbonPages");
  EXPECT_GE(qat->mapTo(ribbon, QPoint(0, 0)).y(), pages->geometry().bottom());
  EXPECT_LT(aboveY, pages->geometry().top());

  QSignalSpy shown(ribbon, &RibbonBar::QuickAccessVisibleChanged);
  ribbon->SetQuickAccessVisible(false);
  EXPECT_FALSE(ribbon->IsQuickAccessVisible());
  EXPECT_FALSE(qat->isVisible());
  // Moving the toolbar while it is hidden keeps it hidden. The visibility signal fires only for
  // the hide and the show, hence a count of two.
  ribbon->SetQuickAccessPosition(RibbonBar::QuickAccessPosition::AboveRibbon);
  EXPECT_FALSE(qat->isVisible());  // moving it does not show it
  ribbon->SetQuickAccessVisible(true);
  EXPECT_TRUE(qat->isVisible());
  EXPECT_EQ(shown.count(), 2);
}

TEST(RibbonBar, ApplicationButtonVisibilityAndMenu) {
  DemoWindow demo;
  demo.window.show();
  RibbonBar* ribbon = demo.ribbon;
  EXPECT_TRUE(ribbon->IsApplicationButtonVisible());
  EXPECT_TRUE(ribbon->ApplicationButton()->isVisible());
  ribbon->SetApplicationButtonVisible(false);
  EXPECT_FALSE(ribbon->IsApplicationButtonVisible());
  EXPECT_FALSE(ribbon->ApplicationButton()->isVisible());
  ribbon->SetApplicationButtonVisible(true);
  EXPECT_TRUE(ribbon->ApplicationButton()->isVisible());

  RibbonApplicationMenu* menu = ribbon->ApplicationMenu();
  // Four items and two footer buttons, in the order DemoWindow added them.
  ASSERT_EQ(menu->Items().size(), 4);
  ASSERT_EQ(menu->FooterButtons().size(), 2);
  EXPECT_EQ(menu->FooterButtons()[0]->Caption(), "Op&tions");
  EXPECT_EQ(menu->FooterButtons()[1]->Caption(), "E&xit");

  // Clicking the application button pops up the menu.
  ribbon->ApplicationButton()->click();
  ASSERT_TRUE(menu->isVisible());
  QSignalSpy exit(demo.actions["E&xit"], &QAction::triggered);
  bool hiddenWhenRun = false;
  // The lambda is connected to the Exit action, so it records whether the menu was already hidden
  // when the command ran.
  QObject::connect(demo.actions["E&xit"], &QAction::triggered, [&] { hiddenWhenRun = !menu->isVisible(); });
  // X is the mnemonic of "E&xit", typed into the open menu.
  QTest::keyClick(menu, Qt::Key_X);
  EXPECT_EQ(exit.count(), 1);
  EXPECT_TRUE(hiddenWhenRun);  // the menu closes before its command runs
}

TEST(RibbonBar, TouchModeEnlargesButtons) {
  DemoWindow demo;
  RibbonButton* large = ButtonOf(demo.ribbon, demo.actions["Convert"]);
  RibbonButton* small = ButtonOf(demo.ribbon, demo.actions["&Remove"]);
  const QSize largeBefore = large->sizeHint();
  const QSize smallBefore = small->sizeHint();
  // Sizes are captured before switching so each can be compared both ways. Turning touch mode off
  // must restore exactly the old size hints.
  const int ribbonBefore = demo.ribbon->sizeHint().height();
  QSignalSpy changed(demo.ribbon, &RibbonBar::TouchModeChanged);

  demo.ribbon->SetTouchMode(true);
  EXPECT_TRUE(demo.ribbon->IsTouchMode());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_GT(large->sizeHint().height(), largeBefore.height());
  EXPECT_GT(small->sizeHint().height(), smallBefore.height());
  EXPECT_GT(small->sizeHint().width(), smallBefore.width());  // larger icon
  EXPECT_GT(demo.ribbon->sizeHint().height(), ribbonBefore);

  demo.ribbon->SetTouchMode(false);
  EXPECT_EQ(large->sizeHint(), largeBefore);
  EXPECT_EQ(small->sizeHint(), smallBefore);
}

TEST(RibbonBar, ColorSchemeNameIsStoredAndAnnounced) {
  // A bare RibbonBar with no tabs is enough here. The default scheme is "White", and setting a new
  // one emits its name once and leaves a style sheet in place.
  RibbonBar ribbon;
  EXPECT_EQ(ribbon.ColorSchemeName(), "White");
  QSignalSpy changed(&ribbon, &RibbonBar::ColorSchemeNameChanged);
  ribbon.SetColorSchemeName("DarkGray");
  EXPECT_EQ(ribbon.ColorSchemeName(), "DarkGray");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toString(), "DarkGray");
  EXPECT_FALSE(ribbon.styleSheet().isEmpty());
}

TEST(RibbonGallery, KeepsOneSelection) {
  DemoWindow demo;
  RibbonGallery* gallery = demo.gallery;
  EXPECT_EQ(gallery->Names(), (QStringList{"Blue", "Black", "Silver", "DarkGray", "LightGray", "White"}));
  EXPECT_EQ(gallery->CurrentName(), "White");
  QSignalSpy changed(gallery, &RibbonGallery::CurrentNameChanged);

  // Each item has a button in the full row and one in the compact columns.
  QList<RibbonButton*> buttons;
  QList<RibbonButton*> smallButtons;
  // Buttons are split by kind: GalleryItem buttons form the full row and the rest form the compact
  // columns, six of each.
  for (RibbonButton* button : gallery->findChildren<RibbonButton*>())
    (button->ButtonKind() == RibbonButton::Kind::GalleryItem ? buttons : smallButtons).append(button);
  ASSERT_EQ(buttons.size(), 6);
  ASSERT_EQ(smallButtons.size(), 6);
  // Index 3 is DarkGray, the fourth name added.
  buttons[3]->click();
  EXPECT_EQ(gallery->CurrentName(), "DarkGray");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toString(), "DarkGray");
  EXPECT_TRUE(buttons[3]->isChecked());
  EXPECT_FALSE(buttons[5]->isChecked());

  gallery->SetCurrentName("Blue");
  EXPECT_TRUE(buttons[0]->isChecked());
  EXPECT_FALSE(buttons[3]->isChecked());
  EXPECT_EQ(changed.count(), 2);
  buttons[0]->click();  // choosing the current one again changes nothing
  EXPECT_EQ(changed.count(), 2);
  // The compact button at index 2 selects Silver and checks the matching full-row button, so both
  // sets stay in step.
  smallButtons[2]->click();
  EXPECT_EQ(gallery->CurrentName(), "Silver");
  EXPECT_TRUE(buttons[2]->isChecked());
  EXPECT_FALSE(smallButtons[0]->isChecked());
}

TEST(CommandIcons, EveryCommandHasACrispIconThatDims) {
  const QStringList names{"add-files", "add-folder", "paste", "remove", "remove-all", "move-up", "move-down",
                          "open-source-folder", "open-output-folder", "effects", "encoder-settings", "options",
                          "convert", "exit", "help-content", "about", "home-page", "check-updates", "support",
                          "more-tools", "ribbon-form", "application-button", "touch-mode", "qat-visible",
                          "qat-above", "qat-below", "radial-menu", "mini-toolbar", "browse", "zoom-in", "zoom-out",
                          "zoom-fit", "zoom-actual", "image-file", "scheme-blue", "scheme-black", "scheme-silver",
                          "scheme-darkgray", "scheme-lightgray", "scheme-white"};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QIcon icon = CommandIcon(name);
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
      // Icons are requested at a device pixel ratio of 2, so a 16 px icon must come back 32 px
      // wide.
      const QImage image = icon.pixmap(QSize(size, size), 2.0).toImage();
      EXPECT_EQ(image.width(), 2 * size);  // drawn for the device pixels, not scaled up
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
      // More than a tenth of the pixels must be mostly opaque; at 16 px that means more than 102
      // of the 1024 pixels.
      EXPECT_GT(opaque, image.width() * image.height() / 10);
    }
    const QImage normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    // The disabled pixmap must differ from the normal one, which shows that a dimmed look is
    // drawn.
    EXPECT_NE(normal, disabled);
  }
  // An unknown name gives a null icon rather than a placeholder.
  EXPECT_TRUE(CommandIcon("no-such-icon").isNull());
}

// Writes the ribbon's tabs to PNG files for a person to look at, when
// RASTERRA_RIBBON_SHOTS names a folder.
TEST(RibbonLook, RendersEveryTab) {
  // Every tab is rendered in both normal and touch mode, and each grab is checked. Files are
  // written only when the variable names a folder.
  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  DemoWindow demo;
  demo.actions["O&pen Output Folder"]->setEnabled(false);
  demo.actions["&Radial Menu"]->setChecked(true);
  demo.actions["Ab&ove the Ribbon"]->setChecked(true);
  demo.actions["&Visible"]->setChecked(true);
  demo.actions["&Application Button"]->setChecked(true);
  demo.window.show();
  for (bool touch : {false, true}) {
    demo.ribbon->SetTouchMode(touch);
    for (int tab = 0; tab < demo.ribbon->TabCount(); ++tab) {
      demo.ribbon->SetCurrentTab(tab);
      // Touch mode and the tab both change the ribbon's hint, so the window is resized to that
      // hint plus a 120 × 40 margin for each shot.
      demo.window.resize(demo.ribbon->sizeHint().width() + 120, demo.ribbon->sizeHint().height() + 40);
      QApplication::processEvents();
      const QImage shot = demo.window.grab().toImage();
      EXPECT_FALSE(shot.isNull());
      if (!folder.isEmpty())
        shot.save(QDir(folder).filePath(QString("ribbon-%1%2.png").arg(tab).arg(touch ? "-touch" : "")));
    }
  }
  if (!folder.isEmpty()) {
    demo.ribbon->SetTouchMode(false);
    demo.ribbon->SetCurrentTab(0);
    demo.ribbon->SetQuickAccessPosition(RibbonBar::QuickAccessPosition::BelowRibbon);
    QApplication::processEvents();
    demo.window.grab().save(QDir(folder).filePath("ribbon-qat-below.png"));
    demo.ribbon->SetQuickAccessPosition(RibbonBar::QuickAccessPosition::AboveRibbon);
    // Key tips are shown by call. The 'h' click then selects Home and shows its tips for the next
    // shot.
    demo.ribbon->ShowKeyTips();
    QApplication::processEvents();
    demo.window.grab().save(QDir(folder).filePath("ribbon-keytips.png"));
    QTest::keyClick(&demo.window, 'h');
    QApplication::processEvents();
    demo.window.grab().save(QDir(folder).filePath("ribbon-keytips-home.png"));
    // Tips are hidden before the application menu pops up, and the menu is grabbed as a separate
    // widget.
    demo.ribbon->HideKeyTips();
    demo.ribbon->ApplicationMenu()->Popup(QPoint(0, 0));
    QApplication::processEvents();
    demo.ribbon->ApplicationMenu()->grab().save(QDir(folder).filePath("ribbon-application-menu.png"));

    // Every icon at 16, 32 and 48 px on white, one row each.
    const QStringList names = CommandIconNames();
    // Each icon gets a 56 px cell after an 8 px margin, in three rows at y = 8, 64 and 120. For 40
    // names the sheet would be 40 × 56 + 8 = 2248 px wide and 3 × 56 + 8 = 176 px high.
    QImage sheet(static_cast<int>(names.size()) * 56 + 8, 3 * 56 + 8, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i) {
      int y = 8;
      for (int size : {16, 32, 48}) {
        painter.drawPixmap(8 + i * 56, y, CommandIcon(names[i]).pixmap(size, size));
        y += 56;
      }
    }
    painter.end();
    sheet.save(QDir(folder).filePath("icons.png"));
  }
}

}  // namespace
}  // namespace rasterra

// TestApp is called before Google Test parses its arguments and runs the tests, so whatever it
// sets up comes first for every test in the binary.
int main(int argc, char** argv) {
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
