/*
 * Checks that BusyCursor guards nest through one shared depth count. The first guard sets a busy
 * override cursor and an inner guard only raises the depth. The override goes away only when the
 * outermost guard leaves, and a LeaveBusyCursor with no matching entry keeps the depth at zero.
 */
#include "ui/run/busy_cursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

TEST(BusyCursor, NestsAndRestoresTheNormalCursorOnlyAtTheOutermostLeave) {
  test::TestApp();
  // The test needs a clean start, because any override left by earlier code would hide whether the
  // guards restore the cursor.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    BusyCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    {
      BusyCursor inner;
      EXPECT_EQ(BusyCursorDepth(), 2);
    }
    EXPECT_EQ(BusyCursorDepth(), 1);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(BusyCursorDepth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // A leave without an entry does nothing.
  LeaveBusyCursor();
  EXPECT_EQ(BusyCursorDepth(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace rasterra
