/*
 * Checks the main window's command set. A parameterised table of list states is passed through
 * UpdateEnabledStates on freshly built actions, and each flag of a case covers a group of related
 * commands. Another test pins captions, shortcuts, tooltip hints and the item count text. A last
 * test checks the open dialog's filters against the input list's supported extensions.
 */
#include "ui/main_window/main_actions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QObject>

#include "engine/input_list.h"
#include "ui/main_window/image_open_dialog.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// Which commands each list state enables.
struct EnablingCase {
  const char* name;
  TListState state;
  // addFiles governs Add Files, Add Folder and Options; remove governs Remove and the two
  // open-folder commands; removeAll governs Remove All and Convert.
  bool addFiles, paste, remove, removeAll, moveUp, moveDown;
};

class EnablingTable : public ::testing::TestWithParam<EnablingCase> {};

// Each case is one list state, and the name generator of the instantiation gives each test the
// case's name.
TEST_P(EnablingTable, EveryCommandFollowsTheListState) {
  test::TestApp();
  // Actions are built anew under a local owner in each case, so no enabled state carries over from
  // an earlier case.
  QObject owner;
  const TMainActions a = BuildMainActions(&owner);
  const EnablingCase& c = GetParam();
  UpdateEnabledStates(a, c.state);
  EXPECT_EQ(a.acAddFiles->isEnabled(), c.addFiles);
  EXPECT_EQ(a.acAddFolder->isEnabled(), c.addFiles);
  EXPECT_EQ(a.acOptions->isEnabled(), c.addFiles);
  EXPECT_EQ(a.actPaste->isEnabled(), c.paste);
  EXPECT_EQ(a.acRemove->isEnabled(), c.remove);
  EXPECT_EQ(a.acOpenSelectFileFolder->isEnabled(), c.remove);
  EXPECT_EQ(a.acOpenOutputFolder->isEnabled(), c.remove);
  EXPECT_EQ(a.acRemoveAll->isEnabled(), c.removeAll);
  EXPECT_EQ(a.actConvert->isEnabled(), c.removeAll);
  EXPECT_EQ(a.acMoveUp->isEnabled(), c.moveUp);
  EXPECT_EQ(a.acMoveDown->isEnabled(), c.moveDown);
  // Links and the dialogs without a rule stay enabled.
  for (QAction* always : {a.actHelpContent, a.actHomePage, a.actContactSupport, a.actAbout, a.actEffects})
    EXPECT_TRUE(always->isEnabled());
}

//                                  rows sel search noFiles run   add  paste remove all  up    down
INSTANTIATE_TEST_SUITE_P(
    ListStates, EnablingTable,
    ::testing::Values(EnablingCase{"Empty", {0, -1, false, true, false}, true, false, false, false, false, false},
                      EnablingCase{"EmptyClipboardFiles", {0, -1, false, false, false}, true, true, false, false, false, false},
                      EnablingCase{"RowsNoSelection", {3, -1, false, true, false}, true, false, false, true, false, false},
                      EnablingCase{"FirstOfThree", {3, 0, false, true, false}, true, false, true, true, false, true},
                      EnablingCase{"MiddleOfThree", {3, 1, false, false, false}, true, true, true, true, true, true},
                      EnablingCase{"LastOfThree", {3, 2, false, true, false}, true, false, true, true, true, false},
                      EnablingCase{"OnlyRow", {1, 0, false, true, false}, true, false, true, true, false, false},
                      EnablingCase{"SearchEmpty", {0, -1, true, false, false}, false, false, false, false, false, false},
                      EnablingCase{"SearchMiddle", {3, 1, true, false, false}, false, false, false, false, false, false},
                      // Rows 1 to 3 of four selected: the block can go up, not down.
                      EnablingCase{"SelectionToTheEnd", {4, 1, false, true, false, 3, 3}, true, false, true, true, true, false},
                      EnablingCase{"RunMiddle", {3, 1, false, false, true}, false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The tooltip ends with the shortcut in parentheses, and ItemCountText keeps the plural "items"
// even for a count of one.
TEST(MainActions, HintsNameTheShortcuts) {
  test::TestApp();
  QObject owner;
  const TMainActions a = BuildMainActions(&owner);
  EXPECT_EQ(a.acAddFiles->text(), "&Add File(s)");
  EXPECT_EQ(a.acAddFiles->shortcut(), QKeySequence("Alt+A"));
  EXPECT_TRUE(a.acAddFiles->toolTip().endsWith("(Alt+A)")) << a.acAddFiles->toolTip().toStdString();
  EXPECT_EQ(a.acAddFolder->shortcut(), QKeySequence("Alt+D"));
  EXPECT_EQ(a.actPaste->shortcut(), QKeySequence("Ctrl+V"));
  EXPECT_EQ(a.acRemove->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(a.actConvert->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(a.actHelpContent->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(a.acExit->shortcut(), QKeySequence("Alt+F4"));
  EXPECT_FALSE(a.acAddFiles->icon().isNull());
  EXPECT_EQ(ItemCountText(3, 1), "3 items, 1 items currently selected");
}

}  // namespace
}  // namespace rasterra

namespace rasterra {
namespace {

// The fifteen classic filters first, then one per newer format; every
// extension a filter names is one the input list takes.
TEST(ImageOpenDialog, OffersTheClassicFiltersThenTheNewerFormats) {
  const QStringList filters = ImageFileFilters();
  // There are twenty filters and fifteen are classic, so the five newer formats sit at 15 to 19,
  // with WebP first and Camera RAW last.
  ASSERT_EQ(filters.size(), 20);
  EXPECT_TRUE(filters[0].startsWith("All graphics (*.tif *.TIF *.tiff *.TIFF *.fax"));
  // Every supported extension (GIF among them), in both cases, so Photo.JPG shows too.
  EXPECT_EQ(filters[0].count("*."), 2 * static_cast<int>(SupportedImageExts().size()));
  for (const QString& filter : filters)
    for (const QString& word : filter.section('(', -1).chopped(1).split(' '))
      EXPECT_TRUE(IsSupportedImageExt(("x" + word.mid(1)).toStdString())) << word.toStdString();
  EXPECT_EQ(filters[15], "WebP (WEBP) (*.webp *.WEBP)");
  EXPECT_TRUE(filters[19].startsWith("Camera RAW (DNG;CR2;CR3;NEF;ARW;RAF;ORF;RW2;PEF;SRW;RAW ...) (*.dng *.DNG"));
  EXPECT_TRUE(filters[0].contains("*.gif *.GIF"));
  EXPECT_EQ(filters[2], "JPEG Bitmap (JPG;JPEG;JPE) (*.jpg *.JPG *.jpeg *.JPEG *.jpe *.JPE)");
  EXPECT_EQ(filters[14], "Video for Windows (AVI) (*.avi *.AVI)");
}

}  // namespace
}  // namespace rasterra
