#pragma once

#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

struct TGlobalVars;

/// Settings file name from the application title: " ", "/" and "\" removed,
/// lower-cased, followed by "System.dat".
std::string SettingsFileName(const std::string& applicationTitle);

/// The per-user settings folder: AppData + title + "/", created (one level)
/// when missing; AppData itself when that creation fails.
std::string ComputeSettingsFolder(const std::string& appDataFolder, const std::string& applicationTitle);

/// Reads every key of section "System" over the current field values. A
/// missing file is created from the current values (the defaults) and the
/// result is false; true when a file existed and was read.
bool LoadSettings(TGlobalVars& vars, const std::string& settingsPath);
/// Writes every key of section "System" from the record, keeping other sections.
Status SaveSettings(const TGlobalVars& vars, const std::string& settingsPath);

/// Sets each list index of the record (`OutputFormat` and the five encoder
/// choices) that lies outside its list back to its start-up default, and
/// returns one line per field so reset, such as
/// "OutputFormat=12 is not in 0..10, using 1".
std::vector<std::string> ResetIndicesOutsideTheirLists(TGlobalVars& vars);

/// A window's position and size in pixels.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

/// Reads the placement of `section`, each key defaulting to `current`, and
/// clamps it to the screen.
WindowPlacement LoadPlacement(const std::string& settingsPath, const std::string& section,
                              const WindowPlacement& current, int screenWidth, int screenHeight);
/// Writes "x", "y", "height", "width" and "maximized" of `section`.
Status SavePlacement(const std::string& settingsPath, const std::string& section,
                     const WindowPlacement& placement);

/// Top-left position that centres a window on the screen (div truncates).
WindowPlacement CentredOnScreen(WindowPlacement window, int screenWidth, int screenHeight);

}  // namespace rasterra
