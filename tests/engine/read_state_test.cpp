// What a run writes for a file does not depend on the files before it, and
// transparent areas flatten onto the conversion background whichever front
// end runs the conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/image_view.h"
#include "effects/text_object.h"
#include "engine/convert_driver.h"
#include "engine/engine_fixtures.h"
#include "engine/globals.h"
#include "engine/input_list.h"
#include "imaging/image_io.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Converts `inputs` in one run with fresh views, into `folder`.
void ConvertInto(const std::vector<std::string>& inputs, TGlobalVars vars, const std::string& folder) {
  fs::create_directories(folder);
  vars.OutputSameAsInput = false;
  vars.OutputFolder = folder;
  InputList list;
  for (const std::string& input : inputs) ASSERT_TRUE(list.AddFile(input)) << input;
  TImgView source;
  TImageVect dest;
  test::RecordingLog log;
  test::RecordingProgress progress;
  ConvertStats stats = ConvertFiles(list, vars, {source, dest}, log, progress);
  EXPECT_EQ(stats.converted, static_cast<int>(inputs.size()));
}

// A mixed batch: a transparent image, an opaque one with black pixels, files
// with and without a resolution. Each output must equal the output of the
// same file converted alone, for every output format.
TEST(ReadState, EachOutputOfABatchEqualsTheFileConvertedAlone) {
  test::TempDir dir;
  std::vector<std::string> inputs;
  {
    TImgBitmap transparent;
    test::MakeGradient(transparent, 12, 8);
    TImgBitmap& alpha = transparent.AlphaChannel();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) alpha.ScanLine(y)[x] = x < 6 ? 0 : 255;
    TImgIO io(&transparent);
    io.Params.DpiX = io.Params.DpiY = 72;
    inputs.push_back(dir.File("transparent.png"));
    ASSERT_TRUE(io.SaveImageFile(inputs.back()));
  }
  {
    TImgBitmap opaque;
    test::MakeChecker(opaque, 10, 10, 2, TRGB{0, 0, 0}, TRGB{40, 200, 90});
    TImgIO io(&opaque);
    io.Params.DpiX = io.Params.DpiY = 150;
    inputs.push_back(dir.File("black_and_green.tif"));
    ASSERT_TRUE(io.SaveImageFile(inputs.back()));
  }
  inputs.push_back(dir.File("no_resolution.ppm"));
  test::WriteFileBytes(inputs.back(), std::string("P6\n2 2\n255\n") + std::string(12, '\0'));
  {
    TImgBitmap again;
    test::MakeChecker(again, 6, 6, 3, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    TImgIO io(&again);
    inputs.push_back(dir.File("checker.bmp"));
    ASSERT_TRUE(io.SaveImageFile(inputs.back()));
  }

  TGlobalVars vars;
  SetStartupDefaults(vars, {"", dir.Path().string(), dir.Path().string()});
  for (int format = 0; format <= 6; ++format) {
    vars.OutputFormat = format;
    const std::string ext = OutputExtensionOf(format);
    const std::string batch = dir.File("batch" + ext);
    ConvertInto(inputs, vars, batch);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string alone = dir.File("alone" + std::to_string(i) + ext);
      ConvertInto({inputs[i]}, vars, alone);
      const std::string name = fs::path(inputs[i]).stem().string() + ext;
      const std::string batchBytes = FileBytes(batch + "/" + name);
      ASSERT_FALSE(batchBytes.empty()) << name;
      EXPECT_EQ(batchBytes, FileBytes(alone + "/" + name)) << name << " differs in the batch";
    }
  }
}

// Merging an image watermark flattens transparent areas onto RGB(115, 115,
// 115), the colour the engine gives the destination, not onto the white a
// view starts with.
TEST(ReadState, TransparentAreasFlattenOntoTheConversionBackground) {
  test::TempDir dir;
  TImgBitmap image;
  test::MakeGradient(image, 16, 16);
  TImgBitmap& alpha = image.AlphaChannel();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) alpha.ScanLine(y)[x] = 0;
  TImgIO io(&image);
  const std::string input = dir.File("clear.png");
  ASSERT_TRUE(io.SaveImageFile(input));
  TImgBitmap logo;
  test::MakeGradient(logo, 4, 4);
  TImgIO logoIo(&logo);
  const std::string logoPath = dir.File("logo.bmp");
  ASSERT_TRUE(logoIo.SaveImageFile(logoPath));

  TGlobalVars vars;
  SetStartupDefaults(vars, {"", dir.Path().string(), dir.Path().string()});
  vars.OutputFormat = 0;  // BMP
  vars.WatermarkImageEnabled = true;
  vars.WatermarkImageFile = logoPath;
  vars.WatermarkImageWidth = vars.WatermarkImageHeight = 4;
  vars.WatermarkImagePosition = 0;
  ConvertInto({input}, vars, dir.File("out"));
  TImgBitmap written;
  TImgIO reader(&written);
  ASSERT_TRUE(reader.LoadImageFile(dir.File("out/clear.bmp")));
  EXPECT_EQ(test::GetPixel24(written, 10, 10), kConversionBackground);
  EXPECT_EQ(test::GetPixel24(written, 15, 15), (TRGB{115, 115, 115}));
}

}  // namespace
}  // namespace rasterra
