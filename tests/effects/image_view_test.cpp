/*
 * Tests TImgView, which holds a bitmap with layers, I/O parameters, a background colour and a
 * resolution. CopyFrom must bring over pixels, alpha, background and resolution, keep the
 * destination's own I/O parameters and leave one layer. TakeOverFrom must move the raster out of
 * the source. The load tests write a small binary PPM, built by SmallPpm, into a temporary
 * directory. They then check which parameter record and which layer each load overload fills, and
 * that bad files fail. ClearToBackground must reset format, alpha and layers while keeping the
 * image size.
 */
#include "effects/image_view.h"

#include <gtest/gtest.h>

#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

using test::GetPixel24;

/// A binary PPM with pixel (x, y) = (x * 40, y * 60, 7).
std::string SmallPpm(int w, int h) {
  // The header is P6, width, height and maximum 255, followed by one RGB triple per pixel, row by
  // row. For pixel (2, 1) the bytes are 80, 60, 7, which the layer test expects back as TRGB{7,
  // 60, 80}.
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bytes += static_cast<char>(x * 40);
      bytes += static_cast<char>(y * 60);
      bytes += static_cast<char>(7);
    }
  return bytes;
}

TEST(ImageView, CopyTakesPixelsBackgroundAndResolutionButNoParameters) {
  TImgView source;
  test::MakeGradient(source.Bitmap(), 17, 5);
  source.Bitmap().AlphaChannel().Fill(99);
  source.BackgroundColor = TRGB{115, 115, 115};
  source.SetResolution(72, 96);
  source.IO.Params.FileName = "in.png";
  source.IO.Params.JPEG_Quality = 12;

  TImgView dest;
  dest.IO.Params.FileName = "out.jpg";
  dest.IO.Params.JPEG_Quality = 77;
  // The extra layer on the destination lets the layer count check show that the copy leaves a
  // single layer.
  ASSERT_TRUE(dest.AddLayer(4, 4, pf24RGB, 1, 1));
  ASSERT_TRUE(dest.CopyFrom(source));

  EXPECT_IMAGES_EQUAL(dest.Bitmap(), source.Bitmap(), 0);
  ASSERT_TRUE(dest.Bitmap().HasAlphaChannel());
  // (16, 4) is the last pixel of the 17 x 5 alpha channel that was filled with 99.
  EXPECT_EQ(dest.Bitmap().AlphaChannelIfAny()->ScanLine(4)[16], 99);
  EXPECT_EQ(dest.BackgroundColor, (TRGB{115, 115, 115}));
  EXPECT_EQ(dest.DpiX(), 72);
  EXPECT_EQ(dest.DpiY(), 96);
  EXPECT_EQ(dest.IO.Params.FileName, "out.jpg");
  EXPECT_EQ(dest.IO.Params.JPEG_Quality, 77);
  EXPECT_EQ(dest.Layers.Count(), 1);

  // A deep copy: changing the source afterwards leaves the copy alone.
  const TRGB before = GetPixel24(dest.Bitmap(), 3, 2);
  source.Bitmap().Fill(0);
  EXPECT_EQ(GetPixel24(dest.Bitmap(), 3, 2), before);
}

TEST(ImageView, TakeOverMovesTheRasterAndDropsAStaleAlphaChannel) {
  TImgView source;
  test::MakeGradient(source.Bitmap(), 6, 3);
  TImgBitmap expected;
  // The expected raster is copied first because the take-over leaves the source empty.
  ASSERT_TRUE(expected.Assign(source.Bitmap()));
  source.SetResolution(150, 150);

  TImgView dest;
  ASSERT_TRUE(dest.Bitmap().AllocateFilled(6, 3, pf24RGB, 0));
  // Gives the destination an alpha channel so the test can see the take-over drop it.
  dest.Bitmap().AlphaChannel().Fill(0);
  ASSERT_TRUE(dest.TakeOverFrom(source));
  EXPECT_IMAGES_EQUAL(dest.Bitmap(), expected, 0);
  EXPECT_FALSE(dest.Bitmap().HasAlphaChannel());
  EXPECT_TRUE(source.Bitmap().IsEmpty());
  EXPECT_EQ(dest.DpiX(), 150);
  // The processor and the I/O object still work on the view's own bitmap.
  dest.Processor.Flip(0);
  // With argument 0 the flip is expected to mirror left to right: x = 0 of the 6-wide result holds
  // x = 5 of the original.
  EXPECT_EQ(GetPixel24(dest.Bitmap(), 0, 0), GetPixel24(expected, 5, 0));
}

TEST(ImageView, LayerLoadWithItsOwnRecordLeavesTheViewsRecord) {
  test::TempDir dir;
  const std::string path = dir.File("mark.ppm");
  test::WriteFileBytes(path, SmallPpm(3, 2));

  TImgView view;
  ASSERT_TRUE(view.Bitmap().AllocateFilled(10, 10, pf24RGB, 0));
  view.IO.Params.FileName = "out.jpg";
  view.SetResolution(123, 124);
  // An empty layer at offset (2, 3) becomes current, so the next layer load fills it instead of
  // layer 0.
  ASSERT_TRUE(view.AddLayer(0, 0, pf24RGB, 2, 3));

  TImgIOParams markParams;
  Status status = view.LoadIntoCurrentLayer(path, markParams);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(markParams.FileName, path);
  EXPECT_EQ(view.IO.Params.FileName, "out.jpg");
  EXPECT_EQ(view.DpiX(), 123);
  const TImgBitmap& mark = *view.Layers.Current().Bitmap;
  ASSERT_EQ(mark.Width(), 3);
  EXPECT_EQ(GetPixel24(mark, 2, 1), (TRGB{7, 60, 80}));
  EXPECT_EQ(view.Bitmap().Width(), 10) << "layer 0 untouched";

  // Through the view's own record the file's parameters arrive there.
  ASSERT_TRUE(view.LoadIntoCurrentLayer(path));
  EXPECT_EQ(view.IO.Params.FileName, path);
  // Loading the image afterwards goes to layer 0 again.
  ASSERT_TRUE(view.LoadImageFile(path));
  EXPECT_EQ(view.Bitmap().Width(), 3);
}

TEST(ImageView, FailedLoadsReportAnError) {
  test::TempDir dir;
  const std::string garbage = dir.File("bad.ppm");
  // The header claims a width of 99999999, but only two data bytes follow.
  test::WriteFileBytes(garbage, "P6\n99999999 2\n255\nxx");
  TImgView view;
  EXPECT_FALSE(view.LoadImageFile(dir.File("missing.ppm")));
  EXPECT_FALSE(view.LoadImageFile(garbage));
  // The last path has an extension for which no reader is expected.
  EXPECT_FALSE(view.LoadImageFile(dir.File("no_reader.xyz")));
}

TEST(ImageView, ClearPaintsTheBackgroundAtTheSameSize) {
  TImgView view;
  test::MakeIndexed(view.Bitmap(), 5, 4, {TRGB{1, 2, 3}});
  // Calling AlphaChannel gives the view an alpha channel, which the clear must then drop.
  view.Bitmap().AlphaChannel();
  ASSERT_TRUE(view.AddLayer(2, 2, pf24RGB, 0, 0));
  view.BackgroundColor = TRGB{10, 20, 30};
  view.ClearToBackground();
  EXPECT_EQ(view.Layers.Count(), 1);
  EXPECT_EQ(view.Bitmap().PixelFormat(), pf24RGB);
  EXPECT_EQ(view.Bitmap().Width(), 5);
  EXPECT_FALSE(view.Bitmap().HasAlphaChannel());
  EXPECT_EQ(GetPixel24(view.Bitmap(), 4, 3), (TRGB{10, 20, 30}));
}

}  // namespace
}  // namespace rasterra
