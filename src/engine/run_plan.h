#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rasterra {

class InputList;
struct TGlobalVars;

/// An output that makes a row skip, and why, in the log's words after the
/// output's path ("is up to date", "exists", "is being written by another run").
struct OutputSkip {
  std::string output;
  std::string why;
};

/// What a run knows of a row before any row converts.
struct PlannedRow {
  std::string inputPath;
  /// The folder the row was found through (see InputRow::root).
  std::string root;
  /// The row's place in the batch, from 1 (see InputList::NumberOf).
  int number = 0;
  /// Rows whose output names can meet share a group (see RunLedger): the
  /// output folder, base name with any "(n)" taken off, and extension.
  int group = 0;
  /// The group whose outputs may include this row's input, if any: the row
  /// must not convert what an earlier row of the run wrote.
  std::optional<int> inputGroup;
  /// With SkipExisting or SkipIfOutputExists: the output that makes the row
  /// skip (see OutputToSkipFor).
  std::optional<OutputSkip> skip;
};

/// The part of a file name that names its output's group: the name without
/// its extension and without trailing "(n)"s ("a(2).png", "a(1)(2).png" -> "a").
std::string OutputGroupStem(const std::string& fileName);

/// The output that makes a row skip: `output` when it is a file not older
/// than `inputPath` (of any age with `SkipIfOutputExists`); with
/// `SkipExisting` alone it must also decode whole at the size the effects
/// give the input. An empty file there is a claim on the name: while another
/// live run holds it, that run writes the output and the row skips; one that
/// no live run holds is what a stopped run left behind: it is removed, and
/// nothing is skipped.
std::optional<OutputSkip> OutputToSkipFor(const std::string& inputPath, const std::string& output,
                                          const TGlobalVars& vars);

/// Plans every row of `list` for output extension `outputExt`. With
/// `SkipExisting` or `SkipIfOutputExists`, an empty file where a row's output
/// goes that no live run holds is what a stopped run left of its claim on the
/// name: it is removed, so the row takes that name again.
std::vector<PlannedRow> PlanRows(const InputList& list, const TGlobalVars& vars, const std::string& outputExt);

}  // namespace rasterra
