#include "ui/run/check_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// The table shows what the command line's --dry-run prints: each file's
// output, the name one takes from the other, and what the format loses;
// nothing is written while it is worked out.
TEST(CheckDialog, ShowsTheRunBeforeItHappens) {
  test::TestApp();
  test::TempDir dir;
  fs::create_directories(dir.File("a"));
  fs::create_directories(dir.File("b"));
  InputList list;
  ASSERT_TRUE(list.AddFile(test::WriteImage(dir.File("a/x.bmp"))));
  ASSERT_TRUE(list.AddFile(test::WriteImage(dir.File("b/x.bmp"))));
  TGlobalVars vars;
  vars.OutputFormat = 4;  // GIF
  vars.OutputSameAsInput = false;
  vars.OutputFolder = dir.File("out");

  TFormCheck dialog(list, vars);
  QSignalSpy checked(&dialog, &TFormCheck::Checked);
  ASSERT_TRUE(checked.wait(10000));
  QTableWidget* table = dialog.Table();
  ASSERT_EQ(table->rowCount(), 2);
  const QString out = QString::fromStdString(dir.File("out/"));
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(dir.File("a/x.bmp")));
  EXPECT_EQ(table->item(0, 1)->text(), out + "x.gif");
  EXPECT_EQ(table->item(0, 2)->text(), "Convert");
  EXPECT_EQ(table->item(1, 1)->text(), out + "x(1).gif");
  EXPECT_EQ(table->item(1, 3)->text(),
            out + "x.gif is taken by the output of " + QString::fromStdString(dir.File("a/x.bmp")) + ", numbered");
  EXPECT_EQ(table->item(1, 4)->text(), "colours reduced to 256 colours");
  EXPECT_EQ(dialog.Summary()->text(), "2 to convert, 0 skipped, 0 failing");
  EXPECT_TRUE(dialog.ConvertButton()->isEnabled());
  EXPECT_FALSE(fs::exists(dir.File("out")));
}

}  // namespace
}  // namespace rasterra
