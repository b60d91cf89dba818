// "Ribbon Form": the window loses the platform's frame, the ribbon draws the
// caption, and presses on the edges and the caption resize and move the
// window through the platform (replaced by recorders here).
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ribbon/ribbon_window_button.h"
#include "ui/ribbon/ribbon_window_frame.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// A point in window coordinates and the edges that EdgesAt should report for it.
struct EdgeCase {
  QPoint pos;
  Qt::Edges edges;
};

// With a 200 by 100 size and a band of 6, x from 0 to 5 is the left edge while 6 is inside, and x
// from 194 (200 - 6) to 199 is the right edge. Corners combine two edges, and points outside the
// size, such as -1 or 200, report none.
TEST(RibbonWindowFrame, EdgesWithinTheBorderBand) {
  const QSize size(200, 100);
  const EdgeCase cases[] = {
      {{0, 50}, Qt::LeftEdge},
      {{5, 50}, Qt::LeftEdge},
      {{6, 50}, {}},
      {{199, 50}, Qt::RightEdge},
      {{194, 50}, Qt::RightEdge},
      {{100, 0}, Qt::TopEdge},
      {{100, 99}, Qt::BottomEdge},
      {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
      {{199, 99}, Qt::RightEdge | Qt::BottomEdge},
      {{199, 0}, Qt::RightEdge | Qt::TopEdge},
      {{100, 50}, {}},
      {{-1, 50}, {}},
      {{200, 50}, {}},
  };
  for (const EdgeCase& c : cases) {
    // On failure, the message names the point being checked.
    EXPECT_EQ(RibbonWindowFrame::EdgesAt(c.pos, size, 6), c.edges) << c.pos.x() << "," << c.pos.y();
  }
}

// Each test gets a titled 600 by 400 window at 100,100, with the ribbon on top and a body label
// below it that takes all extra height. The ribbon has one tab, one group and an Add action that
// also sits in the quick access toolbar.
class RibbonFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setWindowTitle("Rasterra");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ribbon = new RibbonBar(&window);
    layout->addWidget(ribbon);
    body = new QLabel("body");
    body->setMinimumHeight(200);
    layout->addWidget(body, 1);
    RibbonTab* home = ribbon->AddTab("Home", "H");
    auto* add = new QAction(CommandIcon("add-files"), "&Add File(s)", &window);
    home->AddGroup("File")->AddLargeButton(add);
    ribbon->QuickAccess()->AddAction(add);
    window.resize(600, 400);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Turns ribbon form on and waits for the window to be exposed again, since changing window flags
  // makes Qt re-create and re-show the native window. StartResize and StartMove are then replaced
  // by recorders that return true, so presses are counted instead of being handed to the platform.
  void EnableWithRecorders() {
    ribbon->SetRibbonForm(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RibbonWindowFrame* frame = ribbon->WindowFrame();
    ASSERT_NE(frame, nullptr);
    frame->StartResize = [this](Qt::Edges edges) {
      resizes.append(edges);
      return true;
    };
    frame->StartMove = [this] {
      ++moves;
      return true;
    };
  }

  QWidget window;
  RibbonBar* ribbon = nullptr;
  QLabel* body = nullptr;
  QList<Qt::Edges> resizes;
  int moves = 0;
};

// Turning ribbon form on emits RibbonFormChanged once, makes the window frameless but visible, and
// shows the caption row. Its title label follows later changes to the window title. Turning it off
// restores the frame, hides the caption row and takes the quick access toolbar back out while
// keeping it visible.
TEST_F(RibbonFormTest, DrawsTheCaptionOnAFramelessWindow) {
  QSignalSpy changed(ribbon, &RibbonBar::RibbonFormChanged);
  EXPECT_FALSE(ribbon->IsRibbonForm());
  EXPECT_FALSE(ribbon->CaptionRow()->isVisible());
  ribbon->SetRibbonForm(true);
  EXPECT_TRUE(ribbon->IsRibbonForm());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(ribbon->CaptionRow()->isVisible());
  auto* title = ribbon->CaptionRow()->findChild<QLabel*>("RibbonWindowTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Rasterra");
  window.setWindowTitle("Rasterra - 3 files");
  EXPECT_EQ(title->text(), "Rasterra - 3 files");
  // The quick access toolbar above the ribbon moves into the caption.
  EXPECT_TRUE(ribbon->CaptionRow()->isAncestorOf(ribbon->QuickAccess()));
  EXPECT_EQ(ribbon->CaptionRow()->findChildren<RibbonWindowButton*>().size(), 3);

  ribbon->SetRibbonForm(false);
  EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(ribbon->CaptionRow()->isVisible());
  EXPECT_FALSE(ribbon->CaptionRow()->isAncestorOf(ribbon->QuickAccess()));
  EXPECT_TRUE(ribbon->QuickAccess()->isVisible());
}

// Points are given in window coordinates and mapped into the body that receives the press. (2,300)
// lies 2 pixels from the left edge, and (598,398) lies 2 pixels from both the right and bottom
// edges of the 600 by 400 window.
TEST_F(RibbonFormTest, EdgesResizeAndTheCaptionMoves) {
  EnableWithRecorders();
  // Presses land on whatever child lies under the edge.
  QTest::mousePress(body, Qt::LeftButton, {}, body->mapFrom(&window, QPoint(2, 300)));
  QTest::mouseRelease(body, Qt::LeftButton, {}, body->mapFrom(&window, QPoint(2, 300)));
  QTest::mousePress(body, Qt::LeftButton, {}, body->mapFrom(&window, QPoint(598, 398)));
  QTest::mouseRelease(body, Qt::LeftButton, {}, body->mapFrom(&window, QPoint(598, 398)));
  ASSERT_EQ(resizes.size(), 2);
  EXPECT_EQ(resizes[0], Qt::LeftEdge);
  EXPECT_EQ(resizes[1], Qt::RightEdge | Qt::BottomEdge);
  EXPECT_EQ(moves, 0);

  // A press on the caption moves the window once the mouse travels.
  QWidget* caption = ribbon->CaptionRow();
  auto* title = caption->findChild<QLabel*>("RibbonWindowTitle");
  const QPoint onTitle = title->rect().center();
  // A press on its own starts no move.
  QTest::mousePress(title, Qt::LeftButton, {}, onTitle);
  EXPECT_EQ(moves, 0);
  // This move event is built by hand with the left button held and the pointer 20 pixels to the
  // right, and that drag alone makes StartMove run once.
  QMouseEvent drag(QEvent::MouseMove, onTitle + QPoint(20, 0), title->mapToGlobal(onTitle + QPoint(20, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(title, &drag);
  EXPECT_EQ(moves, 1);
  QTest::mouseRelease(title, Qt::LeftButton, {}, onTitle + QPoint(20, 0));

  // A press inside the window, away from the edges, is the child's own.
  QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
  EXPECT_EQ(resizes.size(), 2);
  EXPECT_EQ(moves, 1);
}

// A double-click on the title maximises the window, after which one of the window buttons shows
// the Restore glyph. A second double-click restores the window, and double-clicks never start a
// move.
TEST_F(RibbonFormTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
  EnableWithRecorders();
  auto* title = ribbon->CaptionRow()->findChild<QLabel*>("RibbonWindowTitle");
  QTest::mouseDClick(title, Qt::LeftButton, {}, title->rect().center());
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  auto buttons = ribbon->CaptionRow()->findChildren<RibbonWindowButton*>();
  const bool restoreShown = std::any_of(buttons.begin(), buttons.end(), [](RibbonWindowButton* b) {
    return b->GlyphValue() == RibbonWindowButton::Glyph::Restore;
  });
  EXPECT_TRUE(restoreShown);
  // A maximised window has no resize border.
  QTest::mouseClick(body, Qt::LeftButton, {}, body->mapFrom(&window, QPoint(1, 300)));
  EXPECT_TRUE(resizes.isEmpty());
  QTest::mouseDClick(title, Qt::LeftButton, {}, title->rect().center());
  EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(moves, 0);
}

// Buttons are found by glyph rather than by position. Maximize changes the window state without
// the caption starting a move, and Close hides the window.
TEST_F(RibbonFormTest, WindowButtonsActOnTheWindow) {
  EnableWithRecorders();
  auto buttons = ribbon->CaptionRow()->findChildren<RibbonWindowButton*>();
  RibbonWindowButton* close = nullptr;
  RibbonWindowButton* maximize = nullptr;
  for (RibbonWindowButton* b : buttons) {
    if (b->GlyphValue() == RibbonWindowButton::Glyph::Close) close = b;
    if (b->GlyphValue() == RibbonWindowButton::Glyph::Maximize) maximize = b;
  }
  ASSERT_NE(close, nullptr);
  ASSERT_NE(maximize, nullptr);
  QTest::mouseClick(maximize, Qt::LeftButton);
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(moves, 0);  // a button's press is its own, not the caption's
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());

  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  if (!folder.isEmpty()) {
    // Shots are taken only when RASTERRA_RIBBON_SHOTS names a folder. The window was closed while
    // maximised, so it is shown normally and resized before the grab.
    window.showNormal();
    window.resize(600, 300);
    QApplication::processEvents();
    window.grab().save(QDir(folder).filePath("ribbon-form.png"));
  }
}

}  // namespace
}  // namespace rasterra

int main(int argc, char** argv) {
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
