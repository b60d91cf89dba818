/*
 * Maps conflict policies to and from their names, and to and from the three flags of the settings
 * record.
 */
#include "engine/conflict_policy.h"

#include <array>
#include <utility>

#include "engine/globals.h"

namespace rasterra {

namespace {

constexpr std::array<std::pair<ConflictPolicy, const char*>, 4> kNames = {{
    {ConflictPolicy::kNumber, "number"},
    {ConflictPolicy::kOverwrite, "overwrite"},
    {ConflictPolicy::kSkip, "skip"},
    {ConflictPolicy::kNewer, "newer"},
}};

}  // namespace

std::optional<ConflictPolicy> ParseConflictPolicy(const std::string& text) {
  // Matching is exact, so case or spacing differences give nothing.
  for (const auto& [policy, name] : kNames)
    if (text == name) return policy;
  return std::nullopt;
}

const char* ConflictPolicyName(ConflictPolicy policy) {
  for (const auto& [known, name] : kNames)
    if (known == policy) return name;
  // Reached only for a value outside the four listed policies.
  return "number";
}

ConflictPolicy ConflictPolicyOf(const TGlobalVars& vars) {
  // SkipIfOutputExists wins over the other flags, so a record with it and OverwriteFile both set
  // reads as kSkip.
  if (vars.SkipIfOutputExists) return ConflictPolicy::kSkip;
  if (vars.OverwriteFile) return vars.SkipExisting ? ConflictPolicy::kNewer : ConflictPolicy::kOverwrite;
  return ConflictPolicy::kNumber;
}

void SetConflictPolicy(TGlobalVars& vars, ConflictPolicy policy) {
  // Each policy sets all three flags, so ConflictPolicyOf gives back the same policy for all four.
  vars.OverwriteFile = policy == ConflictPolicy::kOverwrite || policy == ConflictPolicy::kNewer;
  vars.SkipExisting = policy == ConflictPolicy::kNewer;
  vars.SkipIfOutputExists = policy == ConflictPolicy::kSkip;
}

}  // namespace rasterra
