#pragma once

#include <string>
#include <vector>

#include "engine/globals.h"
#include "imaging/result.h"

namespace rasterra::cli {

/// What `rasterra-cli convert` was asked to do.
struct ConvertOptions {
  TGlobalVars vars;
  std::vector<std::string> inputs;
  std::string settingsFile;
  bool quiet = false;
  bool help = false;
};

/// Parses the options after "convert", starting from the start-up defaults.
/// An error names the bad option or value.
Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& args);

/// The usage text of the convert command.
const char* ConvertUsage();

}  // namespace rasterra::cli
