/*
 * Gives the settings record its start-up values and turns its indexes and raw fields into what a
 * run and the encoders use: output extensions, JPEG qualities, the pixel limit and the camera-raw
 * preview size hook. Each table lookup checks its index first and answers an out-of-range index
 * with an empty string, -1 or false.
 */
#include "engine/globals.h"

#include <charconv>
#include <iterator>
#include <stdexcept>

#include "effects/effect_chain.h"

namespace rasterra {

void SetStartupDefaults(TGlobalVars& vars, const StartupFolders& folders) {
  vars.SettingsFolder = folders.settingsFolder;
  vars.OutputSameAsInput = true;
  vars.OutputFolder = folders.personalFolder;
  vars.OverwriteFile = false;
  vars.PromptRemove = false;
  vars.PromptOpenOuput = true;
  vars.PlayASoundWhenFinished = true;
  vars.OutputFormat = 1;
  vars.BMPColorIndex = 0;
  vars.JPGQualityIndex = 22;
  vars.PNGCompressionIndex = 9;
  vars.TIFFCompressionIndex = 0;
  vars.GIFColorIndex = 0;
  vars.WebPQuality = 80;
  vars.WebPLossless = false;
  vars.WebPMethod = 4;
  vars.AVIFQuality = 60;
  vars.AVIFSpeed = 6;
  vars.AVIFDepth = 8;
  vars.AVIFChroma = 420;
  vars.JXLQuality = 90;
  vars.JXLDistance = 0.0;
  vars.JXLEffort = 7;
  vars.JXLLossless = false;
  vars.HEICQuality = 50;
  vars.Jobs = 0;
  vars.MaxPixels = kDefaultMaxPixelsSetting;
  vars.MemoryLimit = 0;
  vars.AutoOrient = true;
  vars.MetadataMode = 0;
  vars.StripGPS = false;
  vars.ConvertToSRGB = false;
  vars.RibbonForm = true;
  vars.ApplicationButton = true;
  vars.TouchMode = false;
  vars.Visible = true;
  vars.ASkinName = "White";
  vars.RadialMenu = true;
  vars.Thumbnails = true;
  vars.AddFolderPath = folders.personalFolder;
  vars.LastOpenDir = folders.personalFolder;
  ResetEffectSettings(vars, folders.executableFolder);
}

std::string OutputExtensionOf(int outputFormat) {
  static const char* const kExtensions[] = {".bmp", ".jpg", ".png", ".tif", ".gif", ".pcx",
                                            ".tga", ".webp", ".avif", ".jxl", ".heic"};
  // Ties the table to the format count, so a format added without its extension does not compile.
  static_assert(std::size(kExtensions) == kOutputFormatCount);
  if (outputFormat < 0 || outputFormat >= kOutputFormatCount) return "";
  return kExtensions[outputFormat];
}

bool HasEncoderSettings(int outputFormat) {
  // Indexes 5 and 6 are PCX and Targa in the OutputFormat list.
  return outputFormat >= 0 && outputFormat < kOutputFormatCount && outputFormat != 5 && outputFormat != 6;
}

std::function<TImgSize(int, int)> RawPreviewWantedOf(const TGlobalVars& vars) {
  if (!vars.RawUseEmbeddedPreview) return {};
  // The effect part is copied now, so the returned function sizes images with the settings as they
  // were at this call, not with later edits.
  const TEffectSettings effects = vars;
  return [effects](int width, int height) {
    const TSourceSize size = ResizedSizeOf(effects, width, height);
    return TImgSize{size.width, size.height};
  };
}

std::uint64_t PixelLimitOf(const TGlobalVars& vars) {
  // A negative setting falls back to the 256-megapixel default; 0 stays 0, meaning no limit.
  return static_cast<std::uint64_t>(vars.MaxPixels >= 0 ? vars.MaxPixels : kDefaultMaxPixelsSetting);
}

int JpegQualityOfIndex(int index) {
  static const int kQualities[] = {0,  5,  6,  7,  8,  9,  10, 15, 20, 25, 30, 35, 40,
                                   45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
  // The start-up index 22 gives quality 90.
  if (index < 0 || index > 24) return -1;
  return kQualities[index];
}

int DialogTextToInt(const std::string& text) {
  std::string digits;
  // Commas are dropped wherever they stand, so "1,234" parses as 1234.
  for (char c : text)
    if (c != ',') digits += c;
  int value = 0;
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  // from_chars takes no plus sign, so one is skipped here; blanks are not skipped and make the
  // text fail.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Empty text, trailing characters and values out of int range all throw, naming the text as
  // typed.
  if (digits.empty() || ec != std::errc() || ptr != end)
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace rasterra
