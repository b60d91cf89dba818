#pragma once

#include <optional>
#include <string>

namespace rasterra {

struct TGlobalVars;

/// What a run does when a row's output name is already taken by a file.
enum class ConflictPolicy {
  kNumber,     // take the next free "name(n).ext"
  kOverwrite,  // replace the file
  kSkip,       // leave the file, skip the row
  kNewer,      // replace the file only when the source is newer, else skip
};

/// "number", "overwrite", "skip" or "newer"; nothing for anything else.
std::optional<ConflictPolicy> ParseConflictPolicy(const std::string& text);
const char* ConflictPolicyName(ConflictPolicy policy);

/// The policy the record's fields give: `OverwriteFile`, `SkipExisting`
/// (skip outputs not older than their source) and `SkipIfOutputExists`.
/// `SkipExisting` without overwriting numbers an older output's successor,
/// which is no policy of its own and reads as kNumber.
ConflictPolicy ConflictPolicyOf(const TGlobalVars& vars);
/// Sets those fields for `policy`.
void SetConflictPolicy(TGlobalVars& vars, ConflictPolicy policy);

}  // namespace rasterra
