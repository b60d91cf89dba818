#include "ui/main_window/thumbnail_loader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QListView>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "engine/ini_file.h"
#include "ui/main_window/input_card_delegate.h"
#include "ui/main_window/input_list_model.h"
#include "ui/main_window/main_actions.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// A one-colour picture written by Qt's own encoders, not ours; the
// extension picks the format.
std::string WriteSolid(const std::string& path, QColor colour, QSize size = {60, 40}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  return path;
}

class Thumbnails : public ::testing::Test {
 protected:
  std::unique_ptr<TFormMain> Open() {
    auto window = std::make_unique<TFormMain>(test::TestSetup());
    window->show();
    return window;
  }

  // The middle of the picture on row `row`'s card, as the screen shows it.
  static QColor PictureColour(TFormMain& window, int row) {
    return window.ListView()->viewport()->grab().toImage().pixelColor(PictureBox(window, row).center());
  }

  static QImage PictureShot(TFormMain& window, int row) {
    return window.ListView()->viewport()->grab(PictureBox(window, row)).toImage();
  }

  static QRect PictureBox(TFormMain& window, int row) {
    auto* cards = static_cast<InputCardDelegate*>(window.ListView()->itemDelegate());
    return cards->PictureBox(window.ListView()->visualRect(window.Model()->index(row)));
  }

  test::FreshHome m_home;
};

TEST_F(Thumbnails, AReadableFileShowsItsPictureInPlaceOfTheGlyph) {
  auto window = Open();
  const std::string red = WriteSolid(m_home.File("red.png"), Qt::red);
  window->AddFiles({red});
  ASSERT_TRUE(WAIT_FOR(!window->Thumbnails()->Thumbnail(QString::fromStdString(red)).isNull()));
  EXPECT_TRUE(WAIT_FOR(PictureColour(*window, 0) == QColor(Qt::red)));
  // Kept whole: 60 x 40 fits the box as it is.
  EXPECT_EQ(window->Thumbnails()->Thumbnail(QString::fromStdString(red)).size(), QSize(60, 40));
}

// An unreadable file and one above the pixel limit keep the glyph, and once
// they failed they are not decoded again however often their cards are painted.
TEST_F(Thumbnails, AnUnreadableFileKeepsTheGlyphAndIsNotDecodedAgain) {
  auto window = Open();
  ThumbnailLoader& thumbnails = *window->Thumbnails();
  thumbnails.SetPixelLimit(5000);
  test::WriteFileBytes(m_home.File("damaged.png"), std::string("\x89PNG\r\n\x1a\n broken", 16));
  const std::string huge = WriteSolid(m_home.File("huge.png"), Qt::red, {100, 100});
  const std::string good = WriteSolid(m_home.File("good.png"), Qt::blue);
  window->AddFiles({m_home.File("damaged.png"), huge, good});
  ASSERT_TRUE(WAIT_FOR(thumbnails.Decodes() == 3 && thumbnails.Idle()));
  EXPECT_TRUE(thumbnails.Thumbnail(QString::fromStdString(m_home.File("damaged.png"))).isNull());
  EXPECT_TRUE(thumbnails.Thumbnail(QString::fromStdString(huge)).isNull());
  EXPECT_FALSE(thumbnails.Thumbnail(QString::fromStdString(good)).isNull());
  for (int i = 0; i < 5; ++i) {
    window->ListView()->viewport()->repaint();
    QTest::qWait(20);
  }
  EXPECT_TRUE(WAIT_FOR(thumbnails.Idle()));
  EXPECT_EQ(thumbnails.Decodes(), 3);
  // The card of the damaged file looks as it does without thumbnails.
  const QImage withThumbnails = PictureShot(*window, 0);
  window->Actions().actThumbnails->trigger();
  EXPECT_EQ(PictureShot(*window, 0), withThumbnails);
}

// Off: the glyph on every card and no file is decoded; the choice is the
// next start's.
TEST_F(Thumbnails, OffDrawsGlyphsStartsNoDecodeAndSurvivesARestart) {
  const std::string red = WriteSolid(m_home.File("red.png"), Qt::red);
  {
    auto window = Open();
    ASSERT_TRUE(window->Actions().actThumbnails->isChecked());
    window->Actions().actThumbnails->trigger();
    window->close();
  }
  auto ini = IniFile::Load(m_home.File(".config/Rasterra/rasterraSystem.dat"));
  ASSERT_TRUE(ini);
  EXPECT_FALSE(ini->ReadBool("System", "Thumbnails", true));

  auto window = Open();
  EXPECT_FALSE(window->Actions().actThumbnails->isChecked());
  window->AddFiles({red});
  window->ListView()->viewport()->repaint();
  QTest::qWait(200);
  EXPECT_EQ(window->Thumbnails()->Decodes(), 0);
  EXPECT_TRUE(window->Thumbnails()->Idle());
  EXPECT_NE(PictureColour(*window, 0), QColor(Qt::red));
  // On again: the picture comes.
  window->Actions().actThumbnails->trigger();
  EXPECT_TRUE(WAIT_FOR(PictureColour(*window, 0) == QColor(Qt::red)));
}

// A file rewritten in place with the same size (an uncompressed BMP) is
// told apart by its time.
TEST_F(Thumbnails, AFileWhoseModificationTimeChangedIsDecodedAgain) {
  auto window = Open();
  window->Thumbnails()->SetRecheckInterval(0);
  const std::string path = WriteSolid(m_home.File("photo.bmp"), Qt::red);
  window->AddFiles({path});
  ASSERT_TRUE(WAIT_FOR(PictureColour(*window, 0) == QColor(Qt::red)));
  const auto size = fs::file_size(path);
  const auto time = fs::last_write_time(path);
  WriteSolid(path, Qt::green);
  ASSERT_EQ(fs::file_size(path), size);
  fs::last_write_time(path, time + std::chrono::seconds(10));
  window->ListView()->viewport()->update();
  EXPECT_TRUE(WAIT_FOR(PictureColour(*window, 0) == QColor(Qt::green)));
  EXPECT_EQ(window->Thumbnails()->Decodes(), 2);
}

// The least recently used thumbnails go first once the budget is spent.
TEST(ThumbnailCache, DropsTheLeastRecentlyUsedBeyondItsBudget) {
  QImage picture(16, 16, QImage::Format_RGB32);  // 1 KB
  ThumbnailCache cache(3 * 1024 + 3 * 256);
  for (const char* name : {"a", "b", "c"}) cache.Store(name, {picture, {1, 1}, 0});
  ASSERT_NE(cache.Find("a"), nullptr);  // used: "b" is now the oldest
  cache.Store("d", {picture, {1, 1}, 0});
  EXPECT_EQ(cache.Find("b"), nullptr);
  for (const char* name : {"a", "c", "d"}) EXPECT_NE(cache.Find(name), nullptr) << name;
  EXPECT_LE(cache.Bytes(), std::size_t{3 * 1024 + 3 * 256});
  // Replacing an entry does not count it twice.
  cache.Store("d", {picture, {2, 2}, 0});
  EXPECT_EQ(cache.Count(), 3u);
}

}  // namespace
}  // namespace rasterra
