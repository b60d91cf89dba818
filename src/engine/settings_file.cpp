/*
 * Keeps the program's settings and window placements in one INI file in the user's data folder. A
 * single table pairs each key of section "System" with a member of TGlobalVars. LoadSettings and
 * SaveSettings walk that table in the same order, so adding a setting means adding one row. Every
 * read or write first loads the whole file, so saving settings leaves placement sections alone,
 * and saving a placement leaves "System" alone. ResetIndicesOutsideTheirLists can then pull
 * out-of-range values back to start-up defaults and report each one.
 */
#include "engine/settings_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/globals.h"
#include "engine/ini_file.h"
#include "engine/output_naming.h"

namespace rasterra {

namespace {

constexpr const char* kSystem = "System";

// One persisted field: its key and how to read and write it. The table's
// order is the order of reading and writing.
struct PersistedField {
  const char* key;
  // Only the member pointer that matches kind is set; the other two stay null, and the switches
  // read only the one that kind names.
  enum Kind { kBool, kInt, kText } kind;
  bool TGlobalVars::*boolField;
  int TGlobalVars::*intField;
  std::string TGlobalVars::*textField;
};

constexpr PersistedField Bool(const char* key, bool TGlobalVars::*field) {
  return {key, PersistedField::kBool, field, nullptr, nullptr};
}
constexpr PersistedField Int(const char* key, int TGlobalVars::*field) {
  return {key, PersistedField::kInt, nullptr, field, nullptr};
}
PersistedField Text(const char* key, std::string TGlobalVars::*field) {
  return {key, PersistedField::kText, nullptr, nullptr, field};
}

// The table is built on the first call and kept for the process. Each value is looked up by this
// exact key spelling, so renaming a key leaves the value stored under the old key unread.
const std::vector<PersistedField>& PersistedFields() {
  static const std::vector<PersistedField> fields = {
      Bool("OutputSameAsInput", &TGlobalVars::OutputSameAsInput),
      Text("OutputFolder", &TGlobalVars::OutputFolder),
      Bool("OverwriteFile", &TGlobalVars::OverwriteFile),
      Bool("PromptRemove", &TGlobalVars::PromptRemove),
      Bool("PromptOpenOuput", &TGlobalVars::PromptOpenOuput),
      Bool("PlayASoundWhenFinished", &TGlobalVars::PlayASoundWhenFinished),
      Int("OutputFormat", &TGlobalVars::OutputFormat),
      Int("BMPColorIndex", &TGlobalVars::BMPColorIndex),
      Int("JPGQualityIndex", &TGlobalVars::JPGQualityIndex),
      Int("PNGCompressionIndex", &TGlobalVars::PNGCompressionIndex),
      Int("TIFFCompressionIndex", &TGlobalVars::TIFFCompressionIndex),
      Int("GIFColorIndex", &TGlobalVars::GIFColorIndex),
      Int("Jobs", &TGlobalVars::Jobs),
      Bool("RibbonForm", &TGlobalVars::RibbonForm),
      Bool("ApplicationButton", &TGlobalVars::ApplicationButton),
      Bool("TouchMode", &TGlobalVars::TouchMode),
      Bool("Visible", &TGlobalVars::Visible),
      Text("ASkinName", &TGlobalVars::ASkinName),
      Bool("RadialMenu", &TGlobalVars::RadialMenu),
      Text("AddFolderPath", &TGlobalVars::AddFolderPath),
      Text("LastOpenDir", &TGlobalVars::LastOpenDir),
      Int("MaxPixels", &TGlobalVars::MaxPixels),
      Int("PNGFilterIndex", &TGlobalVars::PNGFilterIndex),
      Int("WebPQuality", &TGlobalVars::WebPQuality),
      Bool("WebPLossless", &TGlobalVars::WebPLossless),
      Int("WebPMethod", &TGlobalVars::WebPMethod),
      Int("AVIFQuality", &TGlobalVars::AVIFQuality),
      Int("AVIFSpeed", &TGlobalVars::AVIFSpeed),
      Int("AVIFDepth", &TGlobalVars::AVIFDepth),
      Int("AVIFChroma", &TGlobalVars::AVIFChroma),
      Int("JXLQuality", &TGlobalVars::JXLQuality),
      Int("JXLEffort", &TGlobalVars::JXLEffort),
      Bool("JXLLossless", &TGlobalVars::JXLLossless),
      Int("HEICQuality", &TGlobalVars::HEICQuality),
      // Beside them, a setting of this program's own.
      Int("MemoryLimit", &TGlobalVars::MemoryLimit),
      Bool("AutoOrient", &TGlobalVars::AutoOrient),
      Int("MetadataMode", &TGlobalVars::MetadataMode),
      Bool("StripGPS", &TGlobalVars::StripGPS),
      Bool("ConvertToSRGB", &TGlobalVars::ConvertToSRGB),
      Bool("RawUseEmbeddedPreview", &TGlobalVars::RawUseEmbeddedPreview),
      // Batch layout and conflict handling.
      Bool("KeepFolderTree", &TGlobalVars::KeepFolderTree),
      Text("OutputNameTemplate", &TGlobalVars::OutputNameTemplate),
      Bool("SkipExisting", &TGlobalVars::SkipExisting),
      Bool("SkipIfOutputExists", &TGlobalVars::SkipIfOutputExists),
      Bool("KeepFileDates", &TGlobalVars::KeepFileDates),
      // Appearance: pictures of the files in the list's cards.
      Bool("Thumbnails", &TGlobalVars::Thumbnails),
  };
  return fields;
}

IniFile LoadOrEmpty(const std::string& path) {
  auto ini = IniFile::Load(path);
  // When IniFile::Load yields nothing, an empty IniFile stands in, so reads fall back to their
  // defaults and a save writes a fresh file.
  return ini ? std::move(*ini) : IniFile();
}

}  // namespace

// Example: "My App" gives "myappSystem.dat". Each byte goes through unsigned char, so std::tolower
// never sees a negative value.
std::string SettingsFileName(const std::string& applicationTitle) {
  std::string name;
  for (char c : applicationTitle)
    if (c != ' ' && c != '/' && c != '\\') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + "System.dat";
}

std::string ComputeSettingsFolder(const std::string& appDataFolder, const std::string& applicationTitle) {
  const std::string base = AddTrailingPathSeparator(appDataFolder);
  const std::string folder = AddTrailingPathSeparator(base + applicationTitle);
  std::error_code ec;
  // An existing folder is used as it is. create_directory makes only the last level, so if it is
  // not created, the settings go straight into the AppData folder.
  if (std::filesystem::is_directory(folder, ec)) return folder;
  if (std::filesystem::create_directory(folder, ec) && !ec) return folder;
  return base;
}

bool LoadSettings(TGlobalVars& vars, const std::string& settingsPath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(settingsPath, ec)) {
    (void)SaveSettings(vars, settingsPath);
    return false;
  }
  IniFile ini = LoadOrEmpty(settingsPath);
  for (const PersistedField& f : PersistedFields()) {
    switch (f.kind) {
      case PersistedField::kBool:
        // Each read passes the field's present value as its default, so a key absent from the file
        // leaves that field as it was.
        vars.*f.boolField = ini.ReadBool(kSystem, f.key, vars.*f.boolField);
        break;
      case PersistedField::kInt:
        vars.*f.intField = ini.ReadInteger(kSystem, f.key, vars.*f.intField);
        break;
      case PersistedField::kText:
        vars.*f.textField = ini.ReadString(kSystem, f.key, vars.*f.textField);
        break;
    }
  }
  return true;
}

Status SaveSettings(const TGlobalVars& vars, const std::string& settingsPath) {
  // Loading first keeps sections other than "System", such as window placements, in what Save
  // writes back.
  IniFile ini = LoadOrEmpty(settingsPath);
  for (const PersistedField& f : PersistedFields()) {
    switch (f.kind) {
      case PersistedField::kBool:
        ini.WriteBool(kSystem, f.key, vars.*f.boolField);
        break;
      case PersistedField::kInt:
        ini.WriteInteger(kSystem, f.key, vars.*f.intField);
        break;
      case PersistedField::kText:
        ini.Set(kSystem, f.key, vars.*f.textField);
        break;
    }
  }
  return ini.Save(settingsPath);
}

std::vector<std::string> ResetIndicesOutsideTheirLists(TGlobalVars& vars) {
  struct IndexList {
    const char* key;
    int TGlobalVars::*field;
    int count;
  };
  static constexpr IndexList kLists[] = {
      {"OutputFormat", &TGlobalVars::OutputFormat, kOutputFormatCount},
      {"BMPColorIndex", &TGlobalVars::BMPColorIndex, 5},
      {"JPGQualityIndex", &TGlobalVars::JPGQualityIndex, 25},
      {"PNGCompressionIndex", &TGlobalVars::PNGCompressionIndex, 10},
      {"TIFFCompressionIndex", &TGlobalVars::TIFFCompressionIndex, 7},
      {"GIFColorIndex", &TGlobalVars::GIFColorIndex, 8},
      {"PNGFilterIndex", &TGlobalVars::PNGFilterIndex, 6},
      {"MetadataMode", &TGlobalVars::MetadataMode, 3},
  };
  // Defaults come from a fresh record given start-up values with no arguments, not from the file.
  TGlobalVars defaults;
  SetStartupDefaults(defaults, {});
  std::vector<std::string> resets;
  for (const IndexList& list : kLists) {
    int& value = vars.*list.field;
    // Indices run from 0 to count - 1. With count 25, a JPGQualityIndex of 24 stays, while 25 or
    // -1 is reset.
    if (value >= 0 && value < list.count) continue;
    resets.push_back(std::string(list.key) + "=" + std::to_string(value) + " is not in 0.." +
                     std::to_string(list.count - 1) + ", using " + std::to_string(defaults.*list.field));
    value = defaults.*list.field;
  }
  // The encoder settings of the later formats hold values, not list indices.
  struct ValueRange {
    const char* key;
    int TGlobalVars::*field;
    int low;
    int high;
    int step;  // allowed values are low, low + step, ... high
  };
  static constexpr ValueRange kRanges[] = {
      {"WebPQuality", &TGlobalVars::WebPQuality, 0, 100, 1},  {"WebPMethod", &TGlobalVars::WebPMethod, 0, 6, 1},
      {"AVIFQuality", &TGlobalVars::AVIFQuality, 0, 100, 1},  {"AVIFSpeed", &TGlobalVars::AVIFSpeed, 0, 10, 1},
      {"AVIFDepth", &TGlobalVars::AVIFDepth, 8, 10, 2},       {"AVIFChroma", &TGlobalVars::AVIFChroma, 420, 444, 24},
      {"JXLQuality", &TGlobalVars::JXLQuality, 0, 100, 1},    {"JXLEffort", &TGlobalVars::JXLEffort, 1, 9, 1},
      {"HEICQuality", &TGlobalVars::HEICQuality, 0, 100, 1},
  };
  for (const ValueRange& range : kRanges) {
    int& value = vars.*range.field;
    // A value stays when it lies in range and sits a whole number of steps above low. AVIFChroma
    // 444 passes because (444 - 420) % 24 is 0, while 430 is reset.
    if (value >= range.low && value <= range.high && (value - range.low) % range.step == 0) continue;
    // With step 1 the message gives a span such as "0..100". The larger steps in this table allow
    // only their two ends, so the message reads "8 or 10" or "420 or 444".
    const std::string allowed = range.step == 1 ? std::to_string(range.low) + ".." + std::to_string(range.high)
                                                : std::to_string(range.low) + " or " + std::to_string(range.high);
    resets.push_back(std::string(range.key) + "=" + std::to_string(value) + " is not " + allowed + ", using " +
                     std::to_string(defaults.*range.field));
    value = defaults.*range.field;
  }
  return resets;
}

WindowPlacement LoadPlacement(const std::string& settingsPath, const std::string& section,
                              const WindowPlacement& current, int screenWidth, int screenHeight) {
  IniFile ini = LoadOrEmpty(settingsPath);
  WindowPlacement p;
  // maximized defaults to false rather than to current, while the four numbers default to the
  // caller's values.
  p.maximized = ini.ReadBool(section, "maximized", false);
  p.x = ini.ReadInteger(section, "x", current.x);
  p.y = ini.ReadInteger(section, "y", current.y);
  p.height = ini.ReadInteger(section, "height", current.height);
  p.width = ini.ReadInteger(section, "width", current.width);
  // Size is clamped before position, so the position check uses the final size. On a 1920-wide
  // screen, width 2500 at x 300 becomes width 1920 at x 0.
  if (p.width > screenWidth) p.width = screenWidth;
  if (p.height > screenHeight) p.height = screenHeight;
  // The sum is taken in long long, so a large x read from the file cannot overflow int before the
  // comparison.
  if (static_cast<long long>(p.x) + p.width > screenWidth) p.x = screenWidth - p.width;
  if (static_cast<long long>(p.y) + p.height > screenHeight) p.y = screenHeight - p.height;
  // Pulls a negative x or y, such as one read from the file, up to the screen's left or top edge.
  p.x = std::max(p.x, 0);
  p.y = std::max(p.y, 0);
  return p;
}

Status SavePlacement(const std::string& settingsPath, const std::string& section,
                     const WindowPlacement& placement) {
  IniFile ini = LoadOrEmpty(settingsPath);
  // These keys mirror the ones LoadPlacement reads; only this section changes in the loaded file.
  ini.WriteInteger(section, "x", placement.x);
  ini.WriteInteger(section, "y", placement.y);
  ini.WriteInteger(section, "height", placement.height);
  ini.WriteInteger(section, "width", placement.width);
  ini.WriteBool(section, "maximized", placement.maximized);
  return ini.Save(settingsPath);
}

WindowPlacement CentredOnScreen(WindowPlacement window, int screenWidth, int screenHeight) {
  // A window larger than the screen gets a negative coordinate here, and odd differences truncate:
  // screen height 1080 and window height 401 give y 339.
  window.y = (screenHeight - window.height) / 2;
  window.x = (screenWidth - window.width) / 2;
  return window;
}

}  // namespace rasterra
