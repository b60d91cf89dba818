// The radial menu: items around the ring are found by position, the arrow
// keys walk round it skipping disabled items, Enter, a click or a letter
// runs an item after the menu closed, Esc closes without running anything.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/radial_menu.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// Each test starts with a shown owner, seven actions added in the order of the table, and the menu
// popped up at the owner's centre with no current item.
class RadialMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.resize(600, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The ampersand marks each item's letter: for example, "Op&tions" gives T, which the letters
    // test presses.
    const std::pair<const char*, const char*> items[] = {
        {"&Add File(s)", "add-files"},          {"&Paste", "paste"},
        {"&Remove", "remove"},                  {"R&emove All", "remove-all"},
        {"&Open Source Folder", "open-source-folder"}, {"O&pen Output Folder", "open-output-folder"},
        {"Op&tions", "options"}};
    menu = new RadialMenu(&owner);
    for (const auto& [text, icon] : items) {
      auto* action = new QAction(CommandIcon(icon), text, &owner);
      actions.append(action);
      menu->AddAction(action);
    }
    menu->Popup(owner.mapToGlobal(QPoint(300, 250)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  }

  QWidget owner;
  RadialMenu* menu = nullptr;
  QList<QAction*> actions;
};

TEST_F(RadialMenuTest, ItemsLieRoundTheRingStartingAtTheTop) {
  ASSERT_EQ(menu->Items().size(), 7);
  const QPoint centre = menu->rect().center();
  // Every item's centre maps back to that item's index, for all seven items.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(menu->ItemAt(menu->ItemCentre(i)), i) << i;
  // The first item lies more than 60 pixels above the centre, and its x coordinate is within 1
  // pixel of the centre.
  EXPECT_LT(menu->ItemCentre(0).y(), centre.y() - 60);  // the first at the top
  EXPECT_NEAR(menu->ItemCentre(0).x(), centre.x(), 1);
  EXPECT_GT(menu->ItemCentre(1).x(), centre.x());       // then clockwise
  EXPECT_EQ(menu->ItemAt(centre), -1);                  // the middle button
  EXPECT_EQ(menu->ItemAt(QPoint(0, 0)), -1);            // outside the ring
}

// Right and Down step forward and Left steps back. With item 2 disabled, Down from 1 lands on 3
// and Left from 3 returns to 1. From 1, two Lefts go to 0 and then wrap to 6. Home and End jump to
// the first and last items.
TEST_F(RadialMenuTest, ArrowKeysWalkRoundSkippingDisabledItems) {
  EXPECT_EQ(menu->CurrentIndex(), -1);
  QTest::keyClick(menu, Qt::Key_Right);
  EXPECT_EQ(menu->CurrentIndex(), 0);
  QTest::keyClick(menu, Qt::Key_Right);
  EXPECT_EQ(menu->CurrentIndex(), 1);
  // Item 2 is disabled while the menu is already open, and the very next step skips it.
  actions[2]->setEnabled(false);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->CurrentIndex(), 3);
  QTest::keyClick(menu, Qt::Key_Left);
  EXPECT_EQ(menu->CurrentIndex(), 1);
  QTest::keyClick(menu, Qt::Key_Left);
  QTest::keyClick(menu, Qt::Key_Left);
  EXPECT_EQ(menu->CurrentIndex(), 6);  // round past the top
  QTest::keyClick(menu, Qt::Key_Home);
  EXPECT_EQ(menu->CurrentIndex(), 0);
  QTest::keyClick(menu, Qt::Key_End);
  EXPECT_EQ(menu->CurrentIndex(), 6);
}

// From no current item, four Rights reach index 3 ("R&emove All"), which Return then runs. The
// lambda records whether the menu was already hidden when the action fired.
TEST_F(RadialMenuTest, EnterRunsTheItemAfterTheMenuClosed) {
  QSignalSpy removeAll(actions[3], &QAction::triggered);
  bool closedFirst = false;
  QObject::connect(actions[3], &QAction::triggered, [&] { closedFirst = !menu->isVisible(); });
  for (int i = 0; i < 4; ++i) QTest::keyClick(menu, Qt::Key_Right);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(removeAll.count(), 1);
  EXPECT_TRUE(closedFirst);
}

TEST_F(RadialMenuTest, EscClosesWithoutRunningAnything) {
  QList<QSignalSpy*> spies;
  // The spies are created on the heap so that one can watch each action, and they are freed at the
  // end of the test.
  for (QAction* action : actions) spies.append(new QSignalSpy(action, &QAction::triggered));
  QSignalSpy closed(menu, &RadialMenu::Closed);
  QTest::keyClick(menu, Qt::Key_Right);
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
  // Esc emits Closed exactly once, and none of the seven actions is triggered.
  EXPECT_EQ(closed.count(), 1);
  for (QSignalSpy* spy : spies) EXPECT_EQ(spy->count(), 0);
  qDeleteAll(spies);
}

// T is the letter of "Op&tions", and pressing it runs that item even though no item is current.
// Running an item closes the menu, so the menu is popped up again before each later part of the
// test.
TEST_F(RadialMenuTest, LettersAndClicksRunItems) {
  QSignalSpy options(actions[6], &QAction::triggered);
  QTest::keyClick(menu, Qt::Key_T);
  EXPECT_EQ(options.count(), 1);

  menu->Popup(owner.mapToGlobal(QPoint(300, 250)));
  QSignalSpy paste(actions[1], &QAction::triggered);
  // Hovering over an item makes it current before any click.
  QTest::mouseMove(menu, menu->ItemCentre(1));
  EXPECT_EQ(menu->CurrentIndex(), 1);  // hover highlights
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->ItemCentre(1));
  EXPECT_EQ(paste.count(), 1);

  menu->Popup(owner.mapToGlobal(QPoint(300, 250)));
  // Item 0 is disabled after the popup, and a click on its centre triggers nothing.
  actions[0]->setEnabled(false);
  QSignalSpy add(actions[0], &QAction::triggered);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->ItemCentre(0));
  EXPECT_EQ(add.count(), 0);  // disabled items do nothing
  // A click at the exact centre hits the middle button, which closes the menu.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
  EXPECT_FALSE(menu->isVisible());  // the middle button closes

  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  if (!folder.isEmpty()) {
    // With shots enabled, the menu is captured under White and under Black with item 4
    // highlighted, and the style sheet is cleared afterwards.
    for (const QString& scheme : {QStringLiteral("White"), QStringLiteral("Black")}) {
      ApplyColorScheme(*qApp, scheme, false);
      menu->Popup(owner.mapToGlobal(QPoint(300, 250)));
      menu->SetCurrentIndex(4);
      QApplication::processEvents();
      menu->grab().save(QDir(folder).filePath("radial-menu-" + scheme.toLower() + ".png"));
      menu->close();
    }
    qApp->setStyleSheet(QString());
  }
}

}  // namespace
}  // namespace rasterra

int main(int argc, char** argv) {
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
