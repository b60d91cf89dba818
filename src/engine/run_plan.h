#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rasterra {

class InputList;
struct TGlobalVars;

/// What a run knows of a row before any row converts.
struct PlannedRow {
  std::string inputPath;
  /// Rows whose output names can meet share a group (see RunLedger): the
  /// output folder, base name with any "(n)" taken off, and extension.
  int group = 0;
  /// The group whose outputs may include this row's input, if any: the row
  /// must not convert what an earlier row of the run wrote.
  std::optional<int> inputGroup;
  /// With SkipExisting: the output that is already there, not older than
  /// the input, and decodes whole at the size the effects give the input,
  /// so the row is skipped.
  std::optional<std::string> upToDateOutput;
};

/// The part of a file name that names its output's group: the name without
/// its extension and without trailing "(n)"s ("a(2).png", "a(1)(2).png" -> "a").
std::string OutputGroupStem(const std::string& fileName);

/// Plans every row of `list` for output extension `outputExt`. With
/// `SkipExisting`, an empty file where a row's output goes that no live run
/// holds is what a stopped run left of its claim on the name: it is
/// removed, so the row takes that name again.
std::vector<PlannedRow> PlanRows(const InputList& list, const TGlobalVars& vars, const std::string& outputExt);

}  // namespace rasterra
