/*
 * Checks that EncodeOutputPreview produces, byte for byte, the file a real ConvertFiles run writes
 * with the same settings, for each output format and option. The fixture sets up a resize, a
 * rotation, an image watermark and a text watermark. Preview follows the preview's own path: copy
 * the source, set a different background, apply the effect chain, then encode. Convert runs the
 * full conversion and reads back the written file. Further tests cover transparency under a
 * watermark, GIF colour reduction and an out-of-range format.
 */
#include "engine/output_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "effects/effect_chain.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/format_registry.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

// A 61 x 43 photo (odd sizes pad every row format), resized to 70 %,
// turned a quarter, with a half-transparent image watermark and a text.
class OutputPreview : public ::testing::Test {
 protected:
  OutputPreview() {
    // Every setting comes from the startup defaults first, so the assignments below override only
    // what this fixture needs.
    SetStartupDefaults(m_vars, {"", m_dir.Path().string(), m_dir.Path().string()});
    m_vars.OutputSameAsInput = false;
    m_vars.OutputFolder = m_dir.File("out") + "/";
    fs::create_directories(m_vars.OutputFolder);
    m_vars.Jobs = 1;
    m_vars.ResizeEnabled = true;
    m_vars.ResizeInPixels = false;
    m_vars.ResizeInPercentage = true;
    // 70 % of 61 x 43 is 42.7 x 30.1, and the checks below expect 42 x 30, so the fraction is
    // dropped rather than rounded.
    m_vars.ResizePercentage = 70;
    m_vars.RotateEnabled = true;
    m_vars.Rotate90 = true;
    m_vars.WatermarkImageEnabled = true;
    m_vars.WatermarkImageFile = WriteWatermark();
    m_vars.WatermarkImageWidth = 13;
    m_vars.WatermarkImageHeight = 9;
    m_vars.WatermarkImagePosition = 8;
    m_vars.WatermarkImageTransparency = 160;
    m_vars.WatermarkTextEnabled = true;
    m_vars.WatermarkText = "(c) 2026";
    m_vars.TextFontName = "DejaVu Sans";
    m_vars.TextFontSize = 8;
    m_vars.TextWidth = 40;
    m_vars.TextHeight = 14;
    m_vars.TextPosition = 6;
  }

  std::string WriteWatermark() {
    TImgView watermark;
    test::MakeChecker(watermark.Bitmap(), 13, 9, 3, {250, 250, 250}, {10, 20, 200});
    const std::string path = m_dir.File("mark.png");
    EXPECT_TRUE(watermark.IO.SaveImageFile(path));
    return path;
  }
  std::string WritePhoto(bool withAlpha) {
    TImgView photo;
    test::MakePhotoLike(photo.Bitmap(), 61, 43, 9);
    if (withAlpha) {
      TImgBitmap& alpha = photo.Bitmap().AlphaChannel();
      for (int y = 0; y < alpha.Height(); ++y)
        for (int x = 0; x < alpha.Width(); ++x) alpha.ScanLine(y)[x] = x < 10 ? 0 : 255;
    }
    const std::string path = m_dir.File(withAlpha ? "photo_alpha.png" : "photo.png");
    EXPECT_TRUE(photo.IO.SaveImageFile(path));
    return path;
  }

  // The file a real run writes for `input`.
  std::vector<std::uint8_t> Convert(const std::string& input) {
    InputList list;
    EXPECT_TRUE(list.AddFile(input));
    TImgView source;
    TImageVect dest;
    test::RecordingLog log;
    test::RecordingProgress progress;
    ConvertStats stats = ConvertFiles(list, m_vars, {source, dest, false}, log, progress);
    // On failure the log lines and details are printed to show why the row did not convert.
    EXPECT_EQ(stats.converted, 1) << ::testing::PrintToString(log.lines) << ::testing::PrintToString(log.details);
    const std::string written =
        m_vars.OutputFolder + fs::path(input).stem().string() + OutputExtensionOf(m_vars.OutputFormat);
    const std::string bytes = test::ReadFileBytes(written);
    return {bytes.begin(), bytes.end()};
  }

  // What the preview does: the chain over its own background, then the encoding.
  Status Preview(const std::string& input, TOutputPreview& preview) {
    TImgView before;
    EXPECT_TRUE(before.LoadImageFile(input));
    TImageVect after;
    EXPECT_TRUE(after.CopyFrom(before));
    // This background differs from the one a conversion uses, so matching bytes prove the encoding
    // does not depend on the preview's own background.
    after.BackgroundColor = {43, 48, 64};
    EXPECT_TRUE(ApplyEffectChain(after, before, m_vars));
    return EncodeOutputPreview(before, after, m_vars, preview);
  }

  test::TempDir m_dir;
  TGlobalVars m_vars;
};

struct OutputCase {
  const char* name;
  int outputFormat;
  std::function<void(TGlobalVars&)> choose;
  // Compared with BitsPerSample times SamplesPerPixel of the decoded preview, for example 4 for
  // Bmp16 and 1 for TifGroup4.
  int bitsPerPixel;  // of the file read back
};

class OutputPreviewFormats : public OutputPreview, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputPreviewFormats, BytesAreTheFileAConversionWrites) {
  const OutputCase& c = GetParam();
  m_vars.OutputFormat = c.outputFormat;
  c.choose(m_vars);
  const std::string input = WritePhoto(false);

  TOutputPreview preview;
  ASSERT_TRUE(Preview(input, preview));
  // Equal bytes mean the preview takes every encoder option from m_vars, just as the conversion
  // does.
  EXPECT_EQ(preview.bytes, Convert(input));
  // Resized to 42 x 30, then turned: 30 x 42.
  EXPECT_EQ(preview.decoded.Bitmap().Width(), 30);
  EXPECT_EQ(preview.decoded.Bitmap().Height(), 42);
  EXPECT_EQ(preview.decoded.IO.Params.BitsPerSample * preview.decoded.IO.Params.SamplesPerPixel, c.bitsPerPixel);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutputChoice, OutputPreviewFormats,
    ::testing::Values(
        OutputCase{"Bmp24", 0, [](TGlobalVars& v) { v.BMPColorIndex = 0; }, 24},
        OutputCase{"Bmp256", 0, [](TGlobalVars& v) { v.BMPColorIndex = 2; }, 8},
        OutputCase{"Bmp16", 0, [](TGlobalVars& v) { v.BMPColorIndex = 3; }, 4},
        OutputCase{"BmpBlackAndWhite", 0, [](TGlobalVars& v) { v.BMPColorIndex = 4; }, 1},
        OutputCase{"JpgQuality30", 1, [](TGlobalVars& v) { v.JPGQualityIndex = 10; }, 24},
        OutputCase{"PngBestCompression", 2, [](TGlobalVars& v) { v.PNGCompressionIndex = 9; }, 24},
        OutputCase{"TifLzw", 3, [](TGlobalVars& v) { v.TIFFCompressionIndex = 5; }, 24},
        OutputCase{"TifGroup4", 3, [](TGlobalVars& v) { v.TIFFCompressionIndex = 4; }, 1},
        OutputCase{"Gif16", 4, [](TGlobalVars& v) { v.GIFColorIndex = 4; }, 8},
        OutputCase{"GifBlackAndWhite", 4, [](TGlobalVars& v) { v.GIFColorIndex = 7; }, 1},
        OutputCase{"Pcx", 5, [](TGlobalVars&) {}, 24},
        OutputCase{"Tga", 6, [](TGlobalVars&) {}, 24}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(OutputPreview, AWatermarkOverTransparencyIsEncodedOverTheConversionBackground) {
  m_vars.OutputFormat = 0;
  m_vars.BMPColorIndex = 0;
  const std::string input = WritePhoto(true);
  TOutputPreview preview;
  ASSERT_TRUE(Preview(input, preview));
  EXPECT_EQ(preview.bytes, Convert(input));
  // The photo's transparent left edge is the top after the turn: a
  // conversion shows its grey there, not the preview's blue.
  EXPECT_EQ(test::GetPixel24(preview.decoded.Bitmap(), 0, 0), (TRGB{115, 115, 115}));
}

TEST_F(OutputPreview, GifReducesTheColoursAConversionWrites) {
  m_vars.OutputFormat = 4;
  m_vars.GIFColorIndex = 6;  // 4 colours
  TOutputPreview preview;
  ASSERT_TRUE(Preview(WritePhoto(false), preview));
  TImgBitmap& image = preview.decoded.Bitmap();
  // Converting to 24-bit lets every pixel be read the same way, whatever palette depth the GIF
  // decoded to.
  ASSERT_TRUE(image.ConvertToPixelFormat(pf24RGB));
  std::set<std::uint32_t> colours;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const TRGB c = test::GetPixel24(image, x, y);
      // Packs red, green and blue into one 24-bit key so that the set counts distinct colours.
      colours.insert(c.r << 16 | c.g << 8 | c.b);
    }
  EXPECT_LE(colours.size(), 4u);
}

TEST_F(OutputPreview, AnUnknownOutputFormatIsAnError) {
  // kOutputFormatCount is one past the last valid format index.
  m_vars.OutputFormat = kOutputFormatCount;
  TOutputPreview preview;
  EXPECT_FALSE(Preview(WritePhoto(false), preview));
  // A failed encoding leaves no partial bytes behind.
  EXPECT_TRUE(preview.bytes.empty());
}

}  // namespace
}  // namespace rasterra
