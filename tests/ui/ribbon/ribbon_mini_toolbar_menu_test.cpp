// The context menu with a mini toolbar: the strip sits above the items, its
// buttons follow their actions and run them after the menu closed.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/mini_toolbar_menu.h"
#include "ui/ribbon/ribbon_button.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// The owner is shown and exposed first so that the popup has a place on screen, and the actions
// are parented to it. Add, Paste and Remove go on the strip and into the item list, while Options
// is an item only.
TEST(MiniToolBarMenu, StripAboveItemsRunsItsCommands) {
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  auto* add = new QAction(CommandIcon("add-files"), "&Add File(s)", &owner);
  auto* paste = new QAction(CommandIcon("paste"), "&Paste", &owner);
  auto* remove = new QAction(CommandIcon("remove"), "&Remove", &owner);
  auto* options = new QAction(CommandIcon("options"), "Op&tions", &owner);
  MiniToolBarMenu menu(&owner);
  for (QAction* action : {add, paste, remove}) menu.AddToolBarAction(action);
  for (QAction* action : {add, paste, remove, options}) menu.addAction(action);
  // Paste is disabled only after it has been added, so the check below shows that the strip button
  // follows a later change to its action.
  paste->setEnabled(false);

  menu.popup(owner.mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  ASSERT_EQ(menu.ToolBarButtons().size(), 3);
  // The strip's bottom edge lies above the top of the first item's rectangle.
  EXPECT_LT(menu.ToolBar()->geometry().bottom(), menu.actionGeometry(add).top());  // above the items
  EXPECT_FALSE(menu.ToolBarButtons()[1]->isEnabled());

  QSignalSpy removed(remove, &QAction::triggered);
  bool closedFirst = false;
  // This runs while triggered is being emitted, so an invisible menu at that moment proves the
  // menu closed before the action ran.
  QObject::connect(remove, &QAction::triggered, [&] { closedFirst = !menu.isVisible(); });
  // Button 2 is Remove, because strip buttons follow the order of AddToolBarAction.
  menu.ToolBarButtons()[2]->click();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_TRUE(closedFirst);

  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  // The screenshot is taken only when RASTERRA_RIBBON_SHOTS names a folder; the popup is opened
  // again because clicking a strip button closed it.
  if (!folder.isEmpty()) {
    menu.popup(owner.mapToGlobal(QPoint(50, 50)));
    QApplication::processEvents();
    menu.grab().save(QDir(folder).filePath("mini-toolbar-menu.png"));
    menu.close();
  }
}

}  // namespace
}  // namespace rasterra

int main(int argc, char** argv) {
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
