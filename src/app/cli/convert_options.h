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
  /// Batch workflow: a job file applied before the options, a run that only
  /// says what it would do, a report of every row, inputs read from a list.
  std::string jobFile;
  bool dryRun = false;
  std::string reportFile;
  std::string filesFrom;
  bool nullSeparated = false;
};

/// Parses the options after "convert", starting from the start-up defaults.
/// An error names the bad option or value.
Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& args);

/// The usage text of the convert command.
const char* ConvertUsage();

}  // namespace rasterra::cli
