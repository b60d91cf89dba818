#pragma once

#include <string>
#include <vector>

namespace rasterra {

class InputList;
struct TGlobalVars;
struct TImgIOParams;

/// What a run would do with one row, worked out without writing anything.
struct DryRunRow {
  std::string source;
  /// The output the row would write; for a skipped row the file that makes
  /// it skip. Empty when the row could not be read.
  std::string output;
  enum class Action { kConvert, kSkip, kFail } action = Action::kConvert;
  /// How the output's name met an existing file or an earlier row's output
  /// and how that resolves; why a row is skipped or would fail.
  std::string note;
  /// What the output format loses of this image.
  std::vector<std::string> warnings;
};

/// Works out every row of `list` in order as a run with `vars` would: each
/// file's header is read (not its pixels) for the names that need its size
/// or date and for the warnings. Nothing is written or removed; the output
/// folder need not exist.
std::vector<DryRunRow> PlanDryRun(const InputList& list, const TGlobalVars& vars);

/// What writing an image described by `params` (as read) with the output
/// format and encoder choices of `vars` loses: "alpha flattened", "colours
/// reduced to N", "metadata dropped (EXIF, ...)" naming the blocks that the
/// metadata choice keeps and the output's writer does not embed.
std::vector<std::string> OutputLosses(const TImgIOParams& params, const TGlobalVars& vars);

}  // namespace rasterra
