#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "effects/effect_settings.h"
#include "imaging/codec.h"

namespace rasterra {

/// The default of `MaxPixels`: 256 megapixels.
inline constexpr int kDefaultMaxPixelsSetting = 1 << 28;
/// The most rows a run converts at once (`Jobs`): more only adds threads
/// that wait.
inline constexpr int kMaxJobs = 256;

/// Every setting and per-run choice of the program. The effect fields come
/// from TEffectSettings; the rest are the output policy, encoder choices,
/// window appearance, remembered folders and the branding texts.
struct TGlobalVars : TEffectSettings {
  std::string SettingsFolder;
  std::string AddFolderPath;
  std::string LastOpenDir;
  bool OutputSameAsInput = false;
  std::string OutputFolder;
  bool OverwriteFile = false;
  bool PromptRemove = false;
  bool PromptOpenOuput = false;
  bool PlayASoundWhenFinished = false;
  int OutputFormat = 0;  // 0 BMP, 1 JPG, 2 PNG, 3 TIF, 4 GIF, 5 PCX, 6 TGA, 7 WEBP, 8 AVIF, 9 JXL, 10 HEIC
  int BMPColorIndex = 0;
  int JPGQualityIndex = 0;
  int PNGCompressionIndex = 0;
  int TIFFCompressionIndex = 0;
  int GIFColorIndex = 0;
  int WebPQuality = 0;   // 0..100
  bool WebPLossless = false;
  int WebPMethod = 0;    // effort, 0 fastest .. 6 smallest
  int AVIFQuality = 0;   // 0..100
  int AVIFSpeed = 0;     // 0 slowest .. 10 fastest
  int AVIFDepth = 0;     // 8 or 10 bits per sample
  int AVIFChroma = 0;    // 420 or 444
  int JXLQuality = 0;    // 0..100, turned into a distance
  /// Per run: a Butteraugli distance that replaces JXLQuality when above 0.
  double JXLDistance = 0.0;
  int JXLEffort = 0;     // 1 fastest .. 9 smallest
  bool JXLLossless = false;
  int HEICQuality = 0;   // 0..100
  /// Rows converted at once; 0 = one per processor core.
  int Jobs = 0;
  /// Per run: a row whose output is already there and not older than its
  /// input is skipped.
  bool SkipExisting = false;
  /// Most pixels an input image may have; 0 means no limit.
  int MaxPixels = kDefaultMaxPixelsSetting;
  /// PNG row filter: 0 none, 1 sub, 2 up, 3 average, 4 paeth, 5 adaptive
  /// (per row the type that suits it).
  int PNGFilterIndex = 0;
  /// Megabytes of rasters the rows converted at once may hold together; 0
  /// means a quarter of the physical memory. A larger file runs alone.
  int MemoryLimit = 0;
  /// Photos: turned upright by their EXIF orientation as they are read.
  bool AutoOrient = true;
  /// Metadata carried to the output: 0 all, 1 none, 2 colour profile and copyright.
  int MetadataMode = 0;
  /// GPS position left out of the carried metadata.
  bool StripGPS = false;
  /// Profiled images converted to sRGB for every output, not only for the
  /// outputs that cannot embed a colour profile.
  bool ConvertToSRGB = false;
  /// Camera raw inputs: read the embedded preview instead of developing the
  /// raw data when the preview is at least as large as the output asks.
  bool RawUseEmbeddedPreview = false;
  bool RibbonForm = false;
  bool ApplicationButton = false;
  bool TouchMode = false;
  bool Visible = false;
  std::string ASkinName;
  bool RadialMenu = false;
  /// The list's cards show a small picture of each file; off, the file glyph.
  bool Thumbnails = true;
  std::string Version;
  std::string Copyright;
  std::string HelpContectLink;
  std::string HelpHowTosTutorialVideosLink;
  std::string HelpHomePageLink;
  std::string HelpMoreFreeToolsLink;
  std::string HelpCheckForUpdatesLink;
  std::string HelpSupportLink;

  // Batch layout and conflict handling.
  /// With an output folder: each file goes into its folder relative to the
  /// folder it was found through, recreated below the output folder.
  bool KeepFolderTree = false;
  /// Output names from a template ("{name}_{n:4}", see NameTemplate); empty:
  /// the source's name.
  std::string OutputNameTemplate;
  /// A row whose output is already there is skipped, however old it is.
  bool SkipIfOutputExists = false;
  /// Each output takes its source's modification time.
  bool KeepFileDates = false;
};

/// Where the start-up defaults take their folders from.
struct StartupFolders {
  std::string settingsFolder;    // already computed from the application title
  std::string personalFolder;    // ShellFolderPath("Personal")
  std::string executableFolder;  // folder of the executable (for logo.png)
};

/// The start-up defaults, in their order, then the effect defaults.
void SetStartupDefaults(TGlobalVars& vars, const StartupFolders& folders);

/// Number of entries of the output format list.
inline constexpr int kOutputFormatCount = 11;

/// True when the output format of an `OutputFormat` index has encoder
/// settings: all but PCX and Targa.
bool HasEncoderSettings(int outputFormat);

/// The output extension of an `OutputFormat` index (".bmp" .. ".heic"); empty
/// for an index outside the list.
std::string OutputExtensionOf(int outputFormat);

/// The pixel limit a run reads with: `MaxPixels`, the default for a negative
/// value, 0 for none.
std::uint64_t PixelLimitOf(const TGlobalVars& vars);

/// What a run reads camera raw files with: with `RawUseEmbeddedPreview`, the
/// size each image is wanted at (the resize step's output for its full
/// size), so a preview at least that large is taken; otherwise empty.
std::function<TImgSize(int, int)> RawPreviewWantedOf(const TGlobalVars& vars);

/// The JPEG quality of a `JPGQualityIndex`, or -1 outside the list.
int JpegQualityOfIndex(int index);

/// An integer typed into a dialog: every "," is deleted and the rest parsed
/// as a decimal integer. Raises std::invalid_argument naming the text when
/// it does not parse.
int DialogTextToInt(const std::string& text);

}  // namespace rasterra
