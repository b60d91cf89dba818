#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/result.h"

namespace rasterra {

struct TGlobalVars;

/// A job file holds what a run needs (output format and encoder choices,
/// output folder, layout, naming, conflict policy, effects) as INI text:
/// section "Job" with the run's settings-file keys and the new layout keys,
/// section "Effects" with the effect settings. The desktop program's presets
/// are job files too.
inline constexpr const char* kJobSection = "Job";
inline constexpr const char* kJobEffectsSection = "Effects";

/// Writes every job key of the record to `path` (through a temporary file).
Status SaveJob(const TGlobalVars& vars, const std::string& path);

/// The largest job file read: a few hundred keys fit many times over.
inline constexpr std::uintmax_t kMaxJobFileBytes = 1 << 20;

/// Reads `path` over the record: keys that are missing keep their current
/// values. A file that cannot be read is an error; a value that does not
/// parse is skipped with a line in `warnings` naming the key.
Status LoadJob(TGlobalVars& vars, const std::string& path, std::vector<std::string>& warnings);

/// Checks `path` as a job file taken in whole, as a preset: readable, with at
/// least one job key, every number parsing, every list index in its list and
/// a name template that parses. The error names the file and its first
/// problem.
Status CheckJob(const std::string& path);

}  // namespace rasterra
