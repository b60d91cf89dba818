/*
 * Tests PrepareOutputFormat, which takes a processor wrapped around a bitmap, the writer's
 * TImgIOParams, an output extension and the global settings. For each format it may convert the
 * bitmap, fill that format's writer fields and log one conversion line. A parameter table drives
 * one test over BMP, GIF, TIFF, PNG, PCX and TGA. The other tests check the JPEG, TIFF and PNG
 * values and the later formats that take their settings as values. Every table case starts from
 * params holding 2 bits and 7 samples, so seeing that pair unchanged shows the call did not touch
 * them.
 */
#include "engine/format_prep.h"

#include <gtest/gtest.h>

#include "effects/image_processor.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "imaging/io_params.h"
#include "support/image_fixtures.h"

namespace rasterra {
namespace {

// One row of the table: the extension, the index written into every format's setting, the expected
// log line (nullptr for none), and the expected bits, samples and bitmap pixel format afterwards.
struct PrepCase {
  const char* name;
  const char* ext;
  int index;  // the setting that the extension reads
  const char* logLine;
  int bitsPerSample;
  int samplesPerPixel;
  TImgPixelFormat format;
};

class FormatPrep : public ::testing::TestWithParam<PrepCase> {};

TEST_P(FormatPrep, SetsParametersAndLogs) {
  const PrepCase& c = GetParam();
  TGlobalVars vars;
  // The same index goes into each format's setting, so whichever one the extension reads sees
  // c.index.
  vars.BMPColorIndex = vars.GIFColorIndex = vars.TIFFCompressionIndex = vars.JPGQualityIndex = c.index;
  vars.PNGCompressionIndex = c.index;
  TImgBitmap bitmap;
  test::MakePhotoLike(bitmap, 40, 30);
  TImgProcessor processor(&bitmap);
  TImgIOParams params;
  params.BitsPerSample = 2;  // left over from an earlier file
  params.SamplesPerPixel = 7;
  test::RecordingLog log;
  PrepareOutputFormat(processor, params, c.ext, vars, log);
  // A null logLine means the call must log nothing at all, not even an empty line.
  if (c.logLine)
    EXPECT_EQ(log.lines, std::vector<std::string>{c.logLine});
  else
    EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(params.BitsPerSample, c.bitsPerSample);
  EXPECT_EQ(params.SamplesPerPixel, c.samplesPerPixel);
  // Only the black and white conversions end as pf1g; the colour reductions still leave a pf24RGB
  // bitmap here.
  EXPECT_EQ(bitmap.PixelFormat(), c.format);
}

// Indexes past a format's list (BMP 5, GIF 8) log nothing and leave the leftover 2 bits and 7
// samples in place. TIFF index 4 sets 1 bit and 1 sample without converting the bitmap or logging,
// while PCX and TGA set 8 bits and 3 samples.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPrep,
    ::testing::Values(PrepCase{"bmp24", ".bmp", 0, "Converting to 24 bit  ...", 8, 3, pf24RGB},
                      PrepCase{"bmp65536", ".bmp", 1, "Converting to 65536 colors ...", 8, 3, pf24RGB},
                      PrepCase{"bmp256", ".bmp", 2, "Converting to 256 colors ...", 8, 1, pf24RGB},
                      PrepCase{"bmp16", ".bmp", 3, "Converting to 16 colors ...", 4, 1, pf24RGB},
                      PrepCase{"bmpbw", ".bmp", 4, "Converting to black & white ordered ...", 1, 1, pf1g},
                      PrepCase{"bmp_outside", ".bmp", 5, nullptr, 2, 7, pf24RGB},
                      PrepCase{"gif32", ".gif", 3, "Converting to 32 colors ...", 8, 1, pf24RGB},
                      PrepCase{"gifbw", ".gif", 7, "Converting to black & white ordered ...", 1, 1, pf1g},
                      PrepCase{"gif_outside", ".gif", 8, nullptr, 2, 7, pf24RGB},
                      PrepCase{"tif_none", ".tif", 0, nullptr, 8, 3, pf24RGB},
                      PrepCase{"tif_g4", ".tif", 4, nullptr, 1, 1, pf24RGB},
                      PrepCase{"tif_packbits", ".tif", 6, nullptr, 8, 3, pf24RGB},
                      PrepCase{"png", ".png", 9, nullptr, 8, 3, pf24RGB},
                      PrepCase{"pcx", ".pcx", 0, nullptr, 8, 3, pf24RGB},
                      PrepCase{"tga", ".tga", 0, nullptr, 8, 3, pf24RGB}),
    [](const ::testing::TestParamInfo<PrepCase>& info) { return std::string(info.param.name); });

// One params object is reused across calls, so a setting outside its list shows up as the value
// from the call before.
TEST(FormatPrepValues, EncoderChoices) {
  TGlobalVars vars;
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 4, 4);
  TImgProcessor processor(&bitmap);
  TImgIOParams params;
  test::RecordingLog log;

  vars.JPGQualityIndex = 22;
  PrepareOutputFormat(processor, params, ".jpg", vars, log);
  EXPECT_EQ(params.JPEG_Quality, 90);
  vars.JPGQualityIndex = 0;
  PrepareOutputFormat(processor, params, ".jpg", vars, log);
  EXPECT_EQ(params.JPEG_Quality, 0);
  // Index 22 gave 90 and index 0 gave 0, so after index 25 the quality is still the 0 from the
  // previous call.
  vars.JPGQualityIndex = 25;  // outside the list: unchanged
  PrepareOutputFormat(processor, params, ".jpg", vars, log);
  EXPECT_EQ(params.JPEG_Quality, 0);

  // TIFF index 6 maps to compression 8 while index 5 maps to 5, so the index is not simply the
  // stored value.
  vars.TIFFCompressionIndex = 6;
  PrepareOutputFormat(processor, params, ".tif", vars, log);
  EXPECT_EQ(params.TIFF_Compression, 8);
  vars.TIFFCompressionIndex = 5;
  PrepareOutputFormat(processor, params, ".tif", vars, log);
  EXPECT_EQ(params.TIFF_Compression, 5);

  // PNG_Filter starts at 3 to show that the call resets it to 0.
  params.PNG_Filter = 3;
  vars.PNGCompressionIndex = 4;
  TImgBitmap bilevel;
  // A 9 by 2 bilevel image: PNG output turns it into pf24RGB, and unlike the BMP and GIF
  // conversions it writes no log line.
  ASSERT_TRUE(bilevel.AllocateFilled(9, 2, pf1g, 0xF0));
  TImgProcessor bilevelProcessor(&bilevel);
  PrepareOutputFormat(bilevelProcessor, params, ".png", vars, log);
  EXPECT_EQ(params.PNG_Compression, 4);
  EXPECT_EQ(params.PNG_Filter, 0);
  EXPECT_EQ(bilevel.PixelFormat(), pf24RGB);
  EXPECT_TRUE(log.lines.empty());
}

// The later formats take their settings as values and keep the image as it
// is, alpha included: their writers store it.
TEST(FormatPrepValues, LaterFormatsPassTheirSettingsAndKeepAlpha) {
  TGlobalVars vars;
  vars.WebPQuality = 33;
  vars.WebPLossless = true;
  vars.WebPMethod = 6;
  vars.AVIFQuality = 44;
  vars.AVIFSpeed = 9;
  vars.AVIFDepth = 10;
  vars.AVIFChroma = 444;
  vars.JXLQuality = 90;
  vars.JXLEffort = 2;
  vars.JXLLossless = true;
  vars.HEICQuality = 77;
  TImgBitmap bitmap;
  test::MakeGradient(bitmap, 5, 3);
  bitmap.AlphaChannel().ScanLine(1)[2] = 17;
  TImgProcessor processor(&bitmap);
  TImgIOParams params;
  test::RecordingLog log;
  // All four formats are prepared on one params object, and the checks that follow show that later
  // calls leave the earlier formats' fields as they were set.
  for (const char* ext : {".webp", ".avif", ".jxl", ".heic"}) PrepareOutputFormat(processor, params, ext, vars, log);
  EXPECT_EQ(params.WEBP_Quality, 33);
  EXPECT_TRUE(params.WEBP_Lossless);
  EXPECT_EQ(params.WEBP_Method, 6);
  EXPECT_EQ(params.AVIF_Quality, 44);
  EXPECT_EQ(params.AVIF_Speed, 9);
  EXPECT_EQ(params.AVIF_Depth, 10);
  EXPECT_EQ(params.AVIF_Chroma, 444);
  EXPECT_DOUBLE_EQ(params.JXL_Distance, 1.0);  // quality 90
  EXPECT_EQ(params.JXL_Effort, 2);
  EXPECT_TRUE(params.JXL_Lossless);
  EXPECT_EQ(params.HEIC_Quality, 77);
  vars.JXLDistance = 2.5;  // a distance given on the command line wins
  PrepareOutputFormat(processor, params, ".jxl", vars, log);
  EXPECT_DOUBLE_EQ(params.JXL_Distance, 2.5);
  // None of these formats converts the image, and the alpha value 17 set earlier is still in
  // place.
  EXPECT_EQ(bitmap.PixelFormat(), pf24RGB);
  ASSERT_TRUE(bitmap.HasAlphaChannel());
  EXPECT_EQ(bitmap.AlphaChannel().ScanLine(1)[2], 17);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace rasterra
