// ToQImage against pixels worked out by hand, and the image view's geometry:
// fit and 1:1, zoom around a point, the scroll signal and its silent setter.
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

#include "ui/image_view/image_view_widget.h"

namespace rasterra {
namespace {

// Bytes of the bitmap's stored row `storedRow` (0 = first in memory, which
// is the bottom row of the image).
std::uint8_t* StoredRow(TImgBitmap& bitmap, int storedRow) { return bitmap.ScanLine(bitmap.Height() - 1 - storedRow); }

// Pixels are stored blue, green, red, and memory row 0 is the image's bottom row. So the bytes 01
// 02 03 of the first stored row come out as qRgb(0x03, 0x02, 0x01) at y = 1.
TEST(ToQImage, Pf24RgbIsBlueGreenRedAndBottomUp) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(3, 2, pf24RGB, 0));
  ASSERT_EQ(bitmap.RowLen(), 12u);  // 9 bytes padded to 32 bits
  // Memory row 0 is the image's bottom row.
  const std::uint8_t bottom[9] = {0x01, 0x02, 0x03, 0x10, 0x20, 0x30, 0xff, 0x00, 0x80};
  // Written in blue, green, red order, this top row reads red, green, blue from left to right.
  const std::uint8_t top[9] = {0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00};
  std::memcpy(StoredRow(bitmap, 0), bottom, 9);
  std::memcpy(StoredRow(bitmap, 1), top, 9);
  const QImage image = ToQImage(bitmap);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_EQ(image.pixel(0, 0), qRgb(0xff, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0xff, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0xff));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0x03, 0x02, 0x01));
  EXPECT_EQ(image.pixel(1, 1), qRgb(0x30, 0x20, 0x10));
  EXPECT_EQ(image.pixel(2, 1), qRgb(0x80, 0x00, 0xff));
}

TEST(ToQImage, Pf32RgbIgnoresTheFourthByte) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(2, 1, pf32RGB, 0));
  // Each pixel takes four bytes and the fourth is unused, so the 0x7f of the second pixel must not
  // become an alpha value.
  const std::uint8_t row[8] = {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x7f};
  // With one row, ScanLine(0) is also the first stored row.
  std::memcpy(bitmap.ScanLine(0), row, 8);
  const QImage image = ToQImage(bitmap);
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_EQ(image.pixel(0, 0), qRgb(0x33, 0x22, 0x11));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0x66, 0x55, 0x44));
}

// Bits are read from the high bit down, and rows bottom-up. 0b10100000 whitens pixels 0 and 2 of
// the bottom row, the second byte's 0b01000000 is pixel 8 + 1 = 9, and 0b00000001 in the top row
// is pixel 7.
TEST(ToQImage, Pf1gIsMostSignificantBitFirstAndOneIsWhite) {
  TImgBitmap bitmap;
  ASSERT_TRUE(bitmap.AllocateFilled(10, 2, pf1g, 0));
  StoredRow(bitmap, 0)[0] = 0b10100000;  // bottom: white, black, white, black ...
  StoredRow(bitmap, 0)[1] = 0b01000000;  // pixel 9 white
  StoredRow(bitmap, 1)[0] = 0b00000001;  // top: pixel 7 white
  const QImage image = ToQImage(bitmap);
  ASSERT_EQ(image.size(), QSize(10, 2));
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
  const QRgb top[10] = {black, black, black, black, black, black, black, white, black, black};
  const QRgb bottom[10] = {white, black, white, black, black, black, black, black, black, white};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(image.pixel(x, 0), top[x]) << x;
    EXPECT_EQ(image.pixel(x, 1), bottom[x]) << x;
  }
}

TEST(ToQImage, Pf8pUsesThePaletteAndPf8gIsGrey) {
  TImgBitmap indexed;
  ASSERT_TRUE(indexed.AllocateFilled(3, 1, pf8p, 0));
  // Palette entries are TRGB in blue, green, red order. Entries left as constructed are expected
  // to read black, as index 0 shows.
  std::vector<TRGB> palette(256);
  palette[1] = TRGB{0x0a, 0x0b, 0x0c};  // blue, green, red
  palette[255] = TRGB{0xff, 0x80, 0x00};
  indexed.SetPalette(palette);
  const std::uint8_t row[3] = {1, 255, 0};
  std::memcpy(indexed.ScanLine(0), row, 3);
  const QImage fromIndexed = ToQImage(indexed);
  EXPECT_EQ(fromIndexed.pixel(0, 0), qRgb(0x0c, 0x0b, 0x0a));
  EXPECT_EQ(fromIndexed.pixel(1, 0), qRgb(0x00, 0x80, 0xff));
  EXPECT_EQ(fromIndexed.pixel(2, 0), qRgb(0, 0, 0));

  TImgBitmap grey;
  ASSERT_TRUE(grey.AllocateFilled(2, 2, pf8g, 0));
  // Stored row 0 is image row 1, so this 200 lands at (0, 1), and the 17 of stored row 1 lands at
  // (1, 0).
  StoredRow(grey, 0)[0] = 200;
  StoredRow(grey, 1)[1] = 17;
  const QImage fromGrey = ToQImage(grey);
  EXPECT_EQ(fromGrey.pixel(0, 1), qRgb(200, 200, 200));
  EXPECT_EQ(fromGrey.pixel(1, 0), qRgb(17, 17, 17));
  EXPECT_EQ(fromGrey.pixel(0, 0), qRgb(0, 0, 0));
}

// Each format is filled with 0xff so every pixel reads white (pf8p through an all-white palette),
// which leaves the alpha channel as the only difference. Alpha values left untouched are expected
// to read 255.
TEST(ToQImage, AlphaChannelBecomesTransparencyInEveryFormat) {
  for (TImgPixelFormat format : {pf1g, pf8p, pf8g, pf24RGB, pf32RGB}) {
    SCOPED_TRACE(PixelFormatName(format));
    TImgBitmap bitmap;
    ASSERT_TRUE(bitmap.AllocateFilled(2, 2, format, 0xff));  // white everywhere
    if (format == pf8p) bitmap.SetPalette(std::vector<TRGB>(256, TRGB{255, 255, 255}));
    TImgBitmap& alpha = bitmap.AlphaChannel();
    StoredRow(alpha, 0)[0] = 0;    // bottom left transparent
    StoredRow(alpha, 1)[1] = 128;  // top right half
    // Alpha stored row 0, column 0 is image pixel (0, 1), and stored row 1, column 1 is (1, 0).
    const QImage image = ToQImage(bitmap);
    ASSERT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(0, 1), qRgba(255, 255, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgba(255, 255, 255, 128));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgba(255, 255, 255, 255));
  }
}

TEST(ToQImage, RefusesWhatAViewDoesNotHold) {
  TImgBitmap empty;
  EXPECT_TRUE(ToQImage(empty).isNull());
  TImgBitmap cmyk;
  ASSERT_TRUE(cmyk.Allocate(2, 2, pfCMYK));
  EXPECT_TRUE(ToQImage(cmyk).isNull());
}

// An opaque RGB32 test image whose channels wrap every 256 pixels, so any size can be built.
QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  return image;
}

// Each test gets a 400 x 300 view that is shown and exposed, so the viewport has its real size
// before any fit is worked out.
class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  ImageViewWidget view;
};

TEST_F(ImageViewTest, FitsWithoutUpscalingAndCentres) {
  view.SetImage(Gradient(800, 300));
  EXPECT_EQ(view.ZoomModeValue(), ImageViewWidget::ZoomMode::Fit);
  EXPECT_DOUBLE_EQ(view.Zoom(), 0.5);  // 400 / 800 is the tighter fit
  // Scaled to 400 x 150 and centred vertically: (300 - 150) / 2 = 75.
  EXPECT_EQ(view.ImageRect(), QRectF(0, 75, 400, 150));

  view.SetImage(Gradient(100, 50));  // smaller than the view: 1:1, centred
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
  // Centred at 1:1: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
  EXPECT_EQ(view.ImageRect(), QRectF(150, 125, 100, 50));
  view.SetFitUpscale(true);
  // With upscaling the fit is min(400 / 100, 300 / 50) = 4, giving 400 x 200 at a top of (300 -
  // 200) / 2 = 50.
  EXPECT_DOUBLE_EQ(view.Zoom(), 4.0);
  EXPECT_EQ(view.ImageRect(), QRectF(0, 50, 400, 200));

  // A fitted view refits when it is resized.
  view.resize(200, 300);
  // Now the fit is min(200 / 100, 300 / 50) = 2.
  EXPECT_DOUBLE_EQ(view.Zoom(), 2.0);
}

TEST_F(ImageViewTest, ActualSizeScrollsFromTheCentre) {
  view.SetImage(Gradient(1000, 800));
  // The spy is made after SetImage, so only the zoom change from ZoomActualSize is counted.
  QSignalSpy zoomed(&view, &ImageViewWidget::ZoomChanged);
  view.ZoomActualSize();
  EXPECT_EQ(view.ZoomModeValue(), ImageViewWidget::ZoomMode::Manual);
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
  ASSERT_EQ(zoomed.count(), 1);
  EXPECT_DOUBLE_EQ(zoomed[0][0].toDouble(), 1.0);
  // The image point at the centre stays at the centre: the image's centre.
  const QSize viewport = view.viewport()->size();
  const QPointF centre = view.MapToImage(QPointF(viewport.width() / 2.0, viewport.height() / 2.0));
  EXPECT_NEAR(centre.x(), 500, 1);
  EXPECT_NEAR(centre.y(), 400, 1);
  EXPECT_EQ(view.ImageRect().size(), QSizeF(1000, 800));
}

TEST_F(ImageViewTest, WheelZoomsAroundThePointer) {
  view.SetImage(Gradient(1000, 800));
  view.ZoomActualSize();
  const QPointF pointer(100, 80);
  const QPointF imagePoint = view.MapToImage(pointer);
  // An angle delta of (0, 120) is one wheel notch forward, sent straight to the viewport.
  QWheelEvent wheel(pointer, view.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.5);  // the next step
  // Mapping the remembered image point back must land under the pointer again, within one pixel.
  const QPointF after = view.MapFromImage(imagePoint);
  EXPECT_NEAR(after.x(), pointer.x(), 1.0);
  EXPECT_NEAR(after.y(), pointer.y(), 1.0);

  // Again from a zoomed state, at another point.
  const QPointF second(300, 200);
  const QPointF secondImage = view.MapToImage(second);
  // A jump of any size, here to 4.0, must keep the image point under the given viewport point in
  // the same way.
  view.SetZoomAround(4.0, second);
  EXPECT_NEAR(view.MapFromImage(secondImage).x(), second.x(), 1.0);
  EXPECT_NEAR(view.MapFromImage(secondImage).y(), second.y(), 1.0);
}

// From 1:1 the table's neighbours are 1.5 above and 2/3 below. 32 and 1/16 are its ends, where a
// further step leaves the zoom unchanged.
TEST_F(ImageViewTest, ZoomStepsWalkTheTable) {
  view.SetImage(Gradient(100, 100));
  view.ZoomActualSize();
  view.ZoomIn();
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.5);
  view.ZoomOut();
  view.ZoomOut();
  EXPECT_DOUBLE_EQ(view.Zoom(), 2.0 / 3.0);
  view.SetZoom(32);
  view.ZoomIn();
  EXPECT_DOUBLE_EQ(view.Zoom(), 32.0);
  view.SetZoom(1.0 / 16);
  view.ZoomOut();
  EXPECT_DOUBLE_EQ(view.Zoom(), 1.0 / 16);
}

// Dragging the pointer by (-30, -20) scrolls by (30, 20), so the image follows the pointer, and
// the last signal reports the final position.
TEST_F(ImageViewTest, DraggingPansAndSignalsButTheSetterIsSilent) {
  view.SetImage(Gradient(1000, 800));
  view.ZoomActualSize();
  const QPoint start = view.ScrollPosition();
  QSignalSpy scrolled(&view, &ImageViewWidget::ScrollChanged);
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(view.viewport(), QPoint(170, 130));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(170, 130));
  EXPECT_EQ(view.ScrollPosition(), start + QPoint(30, 20));
  ASSERT_GE(scrolled.count(), 1);
  EXPECT_EQ(scrolled.last()[0].toPoint(), start + QPoint(30, 20));

  scrolled.clear();
  // The setter moves the view without emitting ScrollChanged, and at 1:1 the image's top left is
  // the negated scroll position.
  view.SetScrollPosition(QPoint(10, 12));
  EXPECT_EQ(view.ScrollPosition(), QPoint(10, 12));
  EXPECT_EQ(scrolled.count(), 0);
  EXPECT_EQ(view.ImageRect().topLeft(), QPointF(-10, -12));
}

// A non-interactive view ignores drags and the wheel. With its scroll bars hidden, it still emits
// DoubleClicked.
TEST_F(ImageViewTest, PassiveViewOnlyReportsDoubleClicks) {
  view.SetImage(Gradient(1000, 800));
  view.ZoomActualSize();
  view.SetInteractive(false);
  view.SetScrollBarsVisible(false);
  const QPoint start = view.ScrollPosition();
  const double zoom = view.Zoom();
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(view.viewport(), QPoint(100, 100));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_EQ(view.ScrollPosition(), start);
  EXPECT_DOUBLE_EQ(view.Zoom(), zoom);
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());

  QSignalSpy doubleClicked(&view, &ImageViewWidget::DoubleClicked);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(doubleClicked.count(), 1);
}

// Samples the rendered view: the background, the chessboard under a
// transparent image, and the image's own pixels, scaled.
TEST_F(ImageViewTest, PaintsBackgroundChessboardAndScaledImage) {
  view.SetBackgroundColor(QColor(115, 115, 115));
  // A 200 x 100 image, transparent on the left half and opaque red on the right half, drawn over a
  // mid-grey background.
  QImage image(200, 100, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  for (int y = 0; y < 100; ++y)
    for (int x = 100; x < 200; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  view.SetImage(image);
  view.SetZoom(1.0);
  QImage shot = view.viewport()->grab().toImage();
  const QRect r = view.ImageRect().toRect();
  // At 1:1 the image is smaller than the viewport and centred, so (2, 2) lies on the background.
  EXPECT_EQ(shot.pixel(2, 2), qRgb(115, 115, 115));
  // The left half is transparent: chessboard squares of 6 px from the image's corner.
  EXPECT_EQ(shot.pixel(r.left() + 1, r.top() + 1), qRgb(255, 255, 255));
  // With 6-pixel squares, (1, 1) is in the first white square, (7, 1) is in its light grey
  // neighbour, and (7, 7) is diagonally back on white.
  EXPECT_EQ(shot.pixel(r.left() + 7, r.top() + 1), qRgb(0xcc, 0xcc, 0xcc));
  EXPECT_EQ(shot.pixel(r.left() + 7, r.top() + 7), qRgb(255, 255, 255));
  // (150, 50) lies in the red half.
  EXPECT_EQ(shot.pixel(r.left() + 150, r.top() + 50), qRgb(255, 0, 0));

  view.SetZoom(0.5);
  shot = view.viewport()->grab().toImage();
  const QRect half = view.ImageRect().toRect();
  EXPECT_EQ(half.size(), QSize(100, 50));
  // At half zoom the rect is 100 x 50, and (75, 25) maps back to image pixel (150, 50), which is
  // still red.
  EXPECT_EQ(shot.pixel(half.left() + 75, half.top() + 25), qRgb(255, 0, 0));

  // Only when RASTERRA_RIBBON_SHOTS names a folder are screenshots of a fitted photo and of the
  // alpha image at 2x saved there; nothing is checked.
  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  if (!folder.isEmpty()) {
    QImage photo = Gradient(640, 480);
    view.SetImage(photo);
    view.ZoomToFit();
    view.grab().save(QDir(folder).filePath("image-view-fit.png"));
    view.SetImage(image);
    view.SetZoom(2.0);
    view.grab().save(QDir(folder).filePath("image-view-alpha.png"));
  }
}

}  // namespace
}  // namespace rasterra

int main(int argc, char** argv) {
  // Called before the tests run, and every test builds widgets.
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
