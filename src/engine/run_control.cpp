/*
 * Converts a whole run and then reports on it. RunConversion first makes sure the output folder
 * exists, then calls ConvertFiles, then tells the feedback object the run has ended. Last, if the
 * run was not cancelled, it plays the sound, prompts or shows a message as the settings ask. The
 * summary helpers build the text for that prompt or message from the stats.
 */
#include "engine/run_control.h"

#include <filesystem>

#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_naming.h"

namespace rasterra {

namespace {

// An empty folder name fails. The closing is_directory check also fails when the path exists as a
// file.
bool EnsureFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::string RunSummaryText(const ConvertStats& stats) {
  std::string text = std::to_string(stats.converted) + " converted, " + std::to_string(stats.failed) + " failed";
  if (stats.skipped > 0) text += ", " + std::to_string(stats.skipped) + " skipped";
  return text;
}

bool RunIsComplete(const ConvertStats& stats) {
  return stats.failed == 0 && stats.skipped == 0 && !stats.cancelled;
}

std::string CompletionMessage(const ConvertStats& stats) {
  // A run is complete only with zero failures, zero skips and no cancel. Any other run gets the
  // counts.
  if (RunIsComplete(stats)) return "Conversion is complete.";
  return "Conversion finished: " + RunSummaryText(stats) + ".";
}

RunResult RunConversion(TGlobalVars& vars, const InputList& list, ConversionViews views, IStatusLog& log,
                        IRunProgress& progress, ICompletionFeedback& feedback, const std::string& soundPath) {
  RunResult result;
  // When outputs go beside their inputs, no folder is needed.
  if (!vars.OutputSameAsInput && !EnsureFolder(vars.OutputFolder)) {
    feedback.ShowInformation(kFolderCreationFailed);
    result.folderFailed = true;
    return result;
  }
  result.stats = ConvertFiles(list, vars, views, log, progress);
  feedback.RunEnded(result.stats);
  // A stopped run is not complete: no sound, no prompt.
  if (result.stats.cancelled) return result;
  // The sound tells of a run without failures only.
  const bool sound = vars.PlayASoundWhenFinished && result.stats.failed == 0;
  const std::string message = CompletionMessage(result.stats);
  // With the prompt on, the sound plays before the dialog. With it off, a message box appears only
  // when the sound option is set, even if failures silenced the sound.
  if (vars.PromptOpenOuput) {
    if (sound) feedback.PlaySound(soundPath);
    // With outputs beside inputs, the last row's folder is the one opened. The Count check keeps
    // Row from being asked for a row of an empty list.
    if (feedback.AskOpenOutputFolder(vars, message) && list.Count() > 0) {
      std::string folder =
          vars.OutputSameAsInput ? AddTrailingPathSeparator(list.Row(list.Count() - 1).folder) : vars.OutputFolder;
      feedback.OpenFolder(folder);
    }
  } else if (vars.PlayASoundWhenFinished) {
    if (sound) feedback.PlaySound(soundPath);
    feedback.ShowInformation(message);
  }
  return result;
}

}  // namespace rasterra
