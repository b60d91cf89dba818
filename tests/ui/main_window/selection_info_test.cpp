/*
 * Tests the code that turns an image file into the labelled texts and scaled preview shown for a
 * selected file, along with the preview window and the about box. SelectionInfoTexts is checked as
 * a pure function of a TImgIOParams. LoadSelectionInfo runs on real files written into a temporary
 * folder, so decoding, orientation and metadata all take part. SelectionInfoLoader is observed
 * only through its Loaded signal. Tests that load files or build widgets call test::TestApp()
 * first.
 */
#include "ui/main_window/selection_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QSignalSpy>
#include <QTest>

#include "imaging/io_params.h"
#include "ui/app/about_box.h"
#include <QDate>
#include <QLabel>
#include "ui/image_view/image_view_widget.h"
#include "ui/ui_test_support.h"
#include "ui/preview/view_window.h"

namespace rasterra {
namespace {

// The expected colour texts follow bits times samples: 4 x 1 gives 2^4 = 16 colours, 3 x 1 gives
// 8, 8 x 3 = 24 bits gives the 16 million text, and 16 x 3 = 48 bits expects Unknown.
TEST(SelectionInfo, LabelsCarryTheirPrefixes) {
  struct Case {
    int bits, samples;
    const char* color;
  };
  for (const Case& c : {Case{4, 1, "Color: 16 Colors"}, Case{3, 1, "Color: 8 Colors"},
                        Case{8, 3, "Color: 16 Million Colors"}, Case{16, 3, "Color: Unknown Colors"}}) {
    TImgIOParams params;
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.Width = 640;
    params.Height = 480;
    // The map holds 16 entries in every case, even the 24-bit ones, so the count label reports the
    // map's length rather than the colour depth.
    params.ColorMap.resize(16);
    const TSelectionInfo info = SelectionInfoTexts("photo.bmp", params);
    EXPECT_EQ(info.color.toStdString(), c.color);
    EXPECT_EQ(info.name, "File Name: photo.bmp");
    EXPECT_EQ(info.dimensions, "Dimensions: 640 x 480 Pixels");
    EXPECT_EQ(info.colorMapCount, "Color Map Count: 16");
  }
}

TEST(SelectionInfo, LargeJpegIsDecodedAtAnEighthWhileTheLabelsKeepItsSize) {
  test::TestApp();
  test::TempDir dir;
  const std::string path = test::WriteImage(dir.File("large.jpg"), 2400, 1800);
  // The third argument is the box the preview must fill. The expected 300 x 225 is 2400 x 1800
  // divided by 8; one step smaller, 1/16, would give 150 x 112, which no longer covers 260 x 195.
  const TSelectionInfo info = LoadSelectionInfo(path, "large.jpg", {260, 195});
  // 1/8 of 2400 x 1800 still covers the 260 x 195 box; 1/4 would not have been kept.
  EXPECT_EQ(info.preview.size(), QSize(300, 225));
  EXPECT_EQ(info.dimensions, "Dimensions: 2400 x 1800 Pixels");
}

TEST(SelectionInfo, ContentDecidesTheReader) {
  test::TestApp();
  test::TempDir dir;
  // A PNG named .bmp still previews (the labels keep to what the name says).
  const std::string png = test::WriteImage(dir.File("real.png"), 40, 30);
  std::filesystem::copy_file(png, dir.File("named.bmp"));
  const TSelectionInfo info = LoadSelectionInfo(dir.File("named.bmp"), "named.bmp", {260, 195});
  // 40 x 30 is the PNG's own size, so the bytes were decoded as PNG even though the name says BMP.
  EXPECT_EQ(info.preview.size(), QSize(40, 30));
}

// A photo held sideways shows upright, in the preview and in the sizes; what
// its metadata says is listed as exiftool reads it.
TEST(SelectionInfo, PhotosShowUprightWithWhatTheirMetadataSays) {
  test::TestApp();
  test::TempDir dir;
  const std::string path = test::WriteImage(dir.File("sideways.jpg"), 80, 40);
  // Needs exiftool on the PATH and its exit code 0. The numeric Orientation value 6 is the EXIF
  // 90-degree rotation, so the 80 x 40 file is expected as 40 x 80 in both the preview and the
  // label.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Orientation#=6 -Make=Canon '-Model=Canon EOS 5D' "
                         "'-DateTimeOriginal=2024:05:06 07:08:09' '" + path + "'").c_str()),
            0);
  const TSelectionInfo info = LoadSelectionInfo(path, "sideways.jpg", {260, 195});
  EXPECT_EQ(info.preview.size(), QSize(40, 80));
  EXPECT_EQ(info.dimensions, "Dimensions: 40 x 80 Pixels");
  EXPECT_EQ(info.photo, "Camera: Canon EOS 5D\nDate Taken: 2024:05:06 07:08:09\nGPS: none");
  // This TIFF carries an embedded colour profile and no camera tags, so the photo text is the
  // profile line alone.
  const TSelectionInfo profiled =
      LoadSelectionInfo(test::CorpusFile("pillow/hopper.iccprofile.tif"), "hopper.iccprofile.tif", {260, 195});
  EXPECT_EQ(profiled.photo, "Color Profile: sRGB IEC61966-2.1");
}

TEST(SelectionInfo, UnreadableFileLeavesTheTypeEmpty) {
  test::TestApp();
  test::TempDir dir;
  test::WriteFileBytes(dir.File("broken.png"), "not an image at all");
  const TSelectionInfo info = LoadSelectionInfo(dir.File("broken.png"), "broken.png", {260, 195});
  EXPECT_TRUE(info.preview.isNull());
  EXPECT_EQ(info.type, "File Type: ");
}

TEST(SelectionInfoLoader, TheLastRequestWins) {
  test::TestApp();
  test::TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) paths.push_back(test::WriteImage(dir.File(name), 1200, 900));
  SelectionInfoLoader loader({260, 195});
  QSignalSpy loaded(&loader, &SelectionInfoLoader::Loaded);
  for (const std::string& path : paths) loader.Request(path, std::filesystem::path(path).filename().string());
  ASSERT_TRUE(WAIT_FOR(!loader.Busy() && loaded.count() >= 1));
  const auto last = loaded.last().first().value<TSelectionInfo>();
  EXPECT_EQ(last.name, "File Name: d.jpg");
  // Only a.jpg and d.jpg may ever be reported: a.jpg may already be loading when the later
  // requests arrive, while b.jpg and c.jpg are replaced before any result for them is emitted.
  for (const QList<QVariant>& call : loaded) {
    const QString name = call.first().value<TSelectionInfo>().name;
    EXPECT_TRUE(name == "File Name: a.jpg" || name == "File Name: d.jpg") << name.toStdString();
  }
}

TEST(ViewWindow, LoadsTheWholeImage) {
  test::TestApp();
  test::TempDir dir;
  const std::string path = test::WriteImage(dir.File("full.png"), 900, 700);
  TfrmView view;
  EXPECT_EQ(view.windowTitle(), "View");
  EXPECT_EQ(view.size(), QSize(755, 528));
  view.Load(QString::fromStdString(path));
  // Load returns before decoding ends, so the image is polled for. The full 900 x 700 is kept even
  // though the window is only 755 x 528.
  ASSERT_TRUE(WAIT_FOR(view.View()->HasImage()));
  EXPECT_EQ(view.View()->Image().size(), QSize(900, 700));
}

TEST(AboutBox, ShowsTitleVersionAndThisYear) {
  test::TestApp();
  TGlobalVars vars;
  vars.Version = "2.1";
  vars.Copyright = "The Rasterra developers";
  vars.HelpHomePageLink = "https://example.org/";
  TFormAbout about("Rasterra", vars);
  EXPECT_EQ(about.windowTitle(), "About Rasterra");
  EXPECT_EQ(about.TitleLabel()->text(), "Rasterra");
  EXPECT_EQ(about.VersionLabel()->text(), "Version 2.1");
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_TRUE(about.CopyrightLabel()->text().contains(year + " The Rasterra developers"))
      << about.CopyrightLabel()->text().toStdString();
  EXPECT_TRUE(about.LinkLabel()->text().contains("https://example.org/"));
  // The end year is passed in directly, so this check of the range text does not depend on the
  // clock.
  EXPECT_EQ(CopyrightText("X", 2031), QString("Copyright \u00A9 2026-2031 X"));
}

}  // namespace
}  // namespace rasterra
