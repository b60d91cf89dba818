/*
 * Tests the settings file and the startup values around it. It covers defaults, resetting effects,
 * parsing dialog numbers, naming the settings file and folder, writing and reading the [System]
 * section, resetting values that are out of range, and window placement stored in the same file.
 * Defaults() builds a fixed TGlobalVars from three folders, so expected values stay stable.
 * SaveSettings and SavePlacement write to the same file, and one test shows that the placement
 * section survives a later settings save.
 */
#include "engine/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/globals.h"
#include "engine/ini_file.h"
#include "support/temp_dir.h"

namespace rasterra {
namespace {

// Reads in text mode, so the expected strings compare against plain "\n" line ends.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The three folders are the settings, documents and program folders. The checks below show
// OutputFolder coming from the second folder and logo.png from the third.
TGlobalVars Defaults() {
  TGlobalVars vars;
  SetStartupDefaults(vars, {"/cfg/Rasterra/", "/home/u/Documents", "/opt/rasterra/bin"});
  return vars;
}

TEST(Globals, StartupDefaults) {
  TGlobalVars vars = Defaults();
  EXPECT_EQ(vars.SettingsFolder, "/cfg/Rasterra/");
  EXPECT_TRUE(vars.OutputSameAsInput);
  EXPECT_EQ(vars.OutputFolder, "/home/u/Documents");
  EXPECT_FALSE(vars.OverwriteFile);
  EXPECT_TRUE(vars.PromptOpenOuput);
  EXPECT_TRUE(vars.PlayASoundWhenFinished);
  EXPECT_EQ(vars.OutputFormat, 1);
  // The stored value is an index. The default index, written as 22 in the file, maps to JPEG
  // quality 90.
  EXPECT_EQ(JpegQualityOfIndex(vars.JPGQualityIndex), 90);
  EXPECT_EQ(vars.PNGCompressionIndex, 9);
  EXPECT_EQ(vars.ASkinName, "White");
  EXPECT_EQ(vars.WatermarkImageFile, "/opt/rasterra/bin/logo.png");
  EXPECT_EQ(vars.TextBackgroundColor, "clRed");
  EXPECT_EQ(vars.TextFontColor, "clWhite");
  EXPECT_FALSE(vars.ResizeEnabled);
  // Format 1 maps to ".jpg", 7 to ".webp" and 10 to ".heic". Index 11, past the last format, gives
  // an empty extension.
  EXPECT_EQ(OutputExtensionOf(vars.OutputFormat), ".jpg");
  EXPECT_EQ(OutputExtensionOf(7), ".webp");
  EXPECT_EQ(OutputExtensionOf(10), ".heic");
  EXPECT_EQ(OutputExtensionOf(11), "");
}

// Effect values go back to their defaults, such as resize off and font size 15. The measured
// watermark width and height are kept, and the logo path is rebuilt from the folder passed in.
TEST(Globals, ResetEffectSettingsKeepsMeasuredWatermarkSize) {
  TGlobalVars vars = Defaults();
  vars.ResizeEnabled = true;
  vars.WatermarkImageWidth = 120;
  vars.WatermarkImageHeight = 40;
  vars.TextFontSize = 30;
  ResetEffectSettings(vars, "/x");
  EXPECT_FALSE(vars.ResizeEnabled);
  EXPECT_EQ(vars.TextFontSize, 15);
  EXPECT_EQ(vars.WatermarkImageWidth, 120);
  EXPECT_EQ(vars.WatermarkImageHeight, 40);
  EXPECT_EQ(vars.WatermarkImageFile, "/x/logo.png");
}

// Commas are dropped wherever they appear, so "1,024" gives 1024 and ",,7" gives 7. Empty text,
// only commas, trailing letters and values beyond the int range each throw invalid_argument.
TEST(Globals, DialogTextToInt) {
  EXPECT_EQ(DialogTextToInt("1,024"), 1024);
  EXPECT_EQ(DialogTextToInt("-5"), -5);
  EXPECT_EQ(DialogTextToInt(",,7"), 7);
  EXPECT_THROW(DialogTextToInt(""), std::invalid_argument);
  EXPECT_THROW(DialogTextToInt(","), std::invalid_argument);
  EXPECT_THROW(DialogTextToInt("12px"), std::invalid_argument);
  EXPECT_THROW(DialogTextToInt("99999999999"), std::invalid_argument);
}

// The title is lowercased, spaces and both kinds of slash are removed, and "System.dat" is
// appended.
TEST(SettingsFile, FileNameFromTitle) {
  EXPECT_EQ(SettingsFileName("Photo Tool/2"), "phototool2System.dat");
  EXPECT_EQ(SettingsFileName("Rasterra"), "rasterraSystem.dat");
  EXPECT_EQ(SettingsFileName("A\\B c"), "abcSystem.dat");
}

// When the title folder can be created, base plus title plus "/" is returned. Only one level is
// ever created, so a missing base folder falls back to base plus "/".
TEST(SettingsFile, FolderIsCreatedOneLevelWithFallback) {
  test::TempDir dir;
  EXPECT_EQ(ComputeSettingsFolder(dir.Path().string(), "Rasterra"), dir.Path().string() + "/Rasterra/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Rasterra"));
  // Two levels missing: only one is created, so the base folder serves.
  std::string missing = (dir.Path() / "absent").string();
  EXPECT_EQ(ComputeSettingsFolder(missing, "Rasterra"), missing + "/");
}

TEST(SettingsFile, FirstStartWritesDefaultsInOrder) {
  test::TempDir dir;
  TGlobalVars vars = Defaults();
  std::string path = dir.File("rasterraSystem.dat");
  // A missing file makes LoadSettings return false and write the current values as the file. The
  // keys come in a fixed order and the section ends with a blank line.
  EXPECT_FALSE(LoadSettings(vars, path));
  EXPECT_EQ(ReadText(path),
            "[System]\n"
            "OutputSameAsInput=1\n"
            "OutputFolder=/home/u/Documents\n"
            "OverwriteFile=0\n"
            "PromptRemove=0\n"
            "PromptOpenOuput=1\n"
            "PlayASoundWhenFinished=1\n"
            "OutputFormat=1\n"
            "BMPColorIndex=0\n"
            "JPGQualityIndex=22\n"
            "PNGCompressionIndex=9\n"
            "TIFFCompressionIndex=0\n"
            "GIFColorIndex=0\n"
            "Jobs=0\n"
            "RibbonForm=1\n"
            "ApplicationButton=1\n"
            "TouchMode=0\n"
            "Visible=1\n"
            "ASkinName=White\n"
            "RadialMenu=1\n"
            "AddFolderPath=/home/u/Documents\n"
            "LastOpenDir=/home/u/Documents\n"
            "MaxPixels=268435456\n"
            "PNGFilterIndex=0\n"
            "WebPQuality=80\n"
            "WebPLossless=0\n"
            "WebPMethod=4\n"
            "AVIFQuality=60\n"
            "AVIFSpeed=6\n"
            "AVIFDepth=8\n"
            "AVIFChroma=420\n"
            "JXLQuality=90\n"
            "JXLEffort=7\n"
            "JXLLossless=0\n"
            "HEICQuality=50\n"
            "MemoryLimit=0\n"
            "AutoOrient=1\n"
            "MetadataMode=0\n"
            "StripGPS=0\n"
            "ConvertToSRGB=0\n"
            "RawUseEmbeddedPreview=0\n"
            "KeepFolderTree=0\n"
            "OutputNameTemplate=\n"
            "SkipExisting=0\n"
            "SkipIfOutputExists=0\n"
            "KeepFileDates=0\n"
            "Thumbnails=1\n"
            "\n");
  // Effect settings are never persisted.
  EXPECT_EQ(ReadText(path).find("Resize"), std::string::npos);
}

TEST(SettingsFile, RoundTripAndTolerantReads) {
  test::TempDir dir;
  std::string path = dir.File("s.dat");
  TGlobalVars saved = Defaults();
  saved.OutputSameAsInput = false;
  saved.OutputFolder = "/out/put";
  saved.GIFColorIndex = 7;
  saved.ASkinName = "Black";
  saved.MemoryLimit = 3000;
  saved.RawUseEmbeddedPreview = true;
  ASSERT_TRUE(SaveSettings(saved, path));
  TGlobalVars loaded = Defaults();
  EXPECT_TRUE(LoadSettings(loaded, path));
  EXPECT_FALSE(loaded.OutputSameAsInput);
  EXPECT_EQ(loaded.OutputFolder, "/out/put");
  EXPECT_EQ(loaded.GIFColorIndex, 7);
  EXPECT_EQ(loaded.MemoryLimit, 3000);
  EXPECT_EQ(loaded.ASkinName, "Black");
  EXPECT_TRUE(loaded.RawUseEmbeddedPreview);

  // The rewritten file has CRLF line ends, a non-integer number, a bool given as 5, an unreadable
  // bool and a number padded with spaces.
  test::WriteFileBytes(path, "[System]\r\nOutputFormat=abc\r\nRibbonForm=5\r\nTouchMode=x\r\nBMPColorIndex= 3 \r\n");
  TGlobalVars tolerant = Defaults();
  tolerant.TouchMode = true;
  // Malformed values do not fail the load. The comments below show how each one is resolved.
  EXPECT_TRUE(LoadSettings(tolerant, path));
  EXPECT_EQ(tolerant.OutputFormat, 1);  // not an integer: the default
  EXPECT_TRUE(tolerant.RibbonForm);     // any integer but 0 is true
  EXPECT_TRUE(tolerant.TouchMode);      // unreadable: keeps its value
  EXPECT_EQ(tolerant.BMPColorIndex, 3);
  EXPECT_EQ(tolerant.OutputFolder, "/home/u/Documents");  // missing key
}

// The later formats' keys hold values; a value outside its range falls back
// to its default with a line naming it, one inside is kept.
TEST(SettingsFile, LaterFormatValuesOutsideTheirRangesAreReset) {
  test::TempDir dir;
  std::string path = dir.File("s.dat");
  test::WriteFileBytes(path,
                       "[System]\nOutputFormat=10\nAVIFDepth=9\nAVIFChroma=444\nWebPQuality=101\n"
                       "JXLEffort=0\nWebPLossless=1\nHEICQuality=100\n");
  TGlobalVars vars = Defaults();
  ASSERT_TRUE(LoadSettings(vars, path));
  // One line comes back per reset, listed in WebP, AVIF, JXL order rather than file order.
  // AVIFChroma 444, HEICQuality 100 and WebPLossless pass unchanged.
  const std::vector<std::string> resets = ResetIndicesOutsideTheirLists(vars);
  EXPECT_EQ(resets, (std::vector<std::string>{"WebPQuality=101 is not 0..100, using 80",
                                              "AVIFDepth=9 is not 8 or 10, using 8",
                                              "JXLEffort=0 is not 1..9, using 7"}));
  EXPECT_EQ(vars.OutputFormat, 10);
  EXPECT_EQ(OutputExtensionOf(vars.OutputFormat), ".heic");
  EXPECT_EQ(vars.AVIFDepth, 8);
  EXPECT_EQ(vars.AVIFChroma, 444);
  EXPECT_EQ(vars.WebPQuality, 80);
  EXPECT_TRUE(vars.WebPLossless);
  EXPECT_EQ(vars.JXLEffort, 7);
  EXPECT_EQ(vars.HEICQuality, 100);
  // 11 lies outside 0..10, so OutputFormat falls back to its default of 1.
  vars.OutputFormat = 11;
  EXPECT_EQ(ResetIndicesOutsideTheirLists(vars), std::vector<std::string>{"OutputFormat=11 is not in 0..10, using 1"});
}

TEST(SettingsFile, SavingKeepsThePlacementSection) {
  test::TempDir dir;
  std::string path = dir.File("s.dat");
  // Placement is saved first and settings second, so the check is that SaveSettings keeps the
  // [Form] section. The keys are written as x, y, height, width, maximized.
  ASSERT_TRUE(SavePlacement(path, "Form", {10, 20, 800, 600, true}));
  ASSERT_TRUE(SaveSettings(Defaults(), path));
  auto ini = IniFile::Load(path);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadInteger("Form", "width", 0), 800);
  EXPECT_TRUE(ini->ReadBool("Form", "maximized", false));
  std::string text = ReadText(path);
  EXPECT_NE(text.find("[Form]\nx=10\ny=20\nheight=600\nwidth=800\nmaximized=1\n"), std::string::npos) << text;
}

struct PlacementCase {
  WindowPlacement stored;
  WindowPlacement expected;
};

class PlacementClamping : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementClamping, KeepsWindowOnScreen) {
  test::TempDir dir;
  std::string path = dir.File("s.dat");
  ASSERT_TRUE(SavePlacement(path, "Form", GetParam().stored));
  // Arguments are the file, the section, the placement used for missing keys, and the screen width
  // and height.
  WindowPlacement p = LoadPlacement(path, "Form", {}, 1920, 1080);
  const WindowPlacement& e = GetParam().expected;
  EXPECT_EQ(p.x, e.x);
  EXPECT_EQ(p.y, e.y);
  EXPECT_EQ(p.width, e.width);
  EXPECT_EQ(p.height, e.height);
}

// A window at x 1900 with width 400 runs past 1920, so x moves to 1920-400 = 1520. Width 3000
// shrinks to 1920 with x 0. Negative positions become 0. Height 2000 shrinks to 1080 with y 0. A
// window already on screen stays as it is.
INSTANTIATE_TEST_SUITE_P(Table, PlacementClamping,
                         ::testing::Values(PlacementCase{{1900, 10, 400, 300, false}, {1520, 10, 400, 300, false}},
                                           PlacementCase{{100, 10, 3000, 300, false}, {0, 10, 1920, 300, false}},
                                           PlacementCase{{-50, -8, 400, 300, false}, {0, 0, 400, 300, false}},
                                           PlacementCase{{10, 1000, 400, 2000, false}, {10, 0, 400, 1080, false}},
                                           PlacementCase{{5, 6, 700, 500, false}, {5, 6, 700, 500, false}}));

TEST(SettingsFile, MissingPlacementKeysKeepCurrentValues) {
  test::TempDir dir;
  WindowPlacement current{30, 40, 640, 480, false};
  // No file exists, so every key is missing and the current values come back unchanged.
  WindowPlacement p = LoadPlacement(dir.File("none.dat"), "Form", current, 1920, 1080);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.width, 640);
  EXPECT_FALSE(p.maximized);
  // The halves round down: (1920-641)/2 = 639.5 gives 639, and (1080-481)/2 = 299.5 gives 299.
  WindowPlacement centred = CentredOnScreen({0, 0, 641, 481, false}, 1920, 1080);
  EXPECT_EQ(centred.x, 639);
  EXPECT_EQ(centred.y, 299);
}

}  // namespace
}  // namespace rasterra
