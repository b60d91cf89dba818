#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "engine/shard.h"
#include "imaging/result.h"

namespace rasterra::cli {

/// What `rasterra-cli convert` was asked to do.
struct ConvertOptions {
  TGlobalVars vars;
  std::vector<std::string> inputs;
  std::string settingsFile;
  /// What was wrong in the settings file and was replaced by a default.
  std::vector<std::string> warnings;
  bool quiet = false;
  bool help = false;
  /// Only the rows of this shard are converted.
  std::optional<ShardSpec> shard;
};

/// Parses the options after "convert", starting from the start-up defaults.
/// An error names the bad option or value.
Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& args);

/// The usage text of the convert command.
const char* ConvertUsage();

}  // namespace rasterra::cli
