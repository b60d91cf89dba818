#include "engine/run_control.h"

#include <filesystem>

#include "engine/globals.h"
#include "engine/input_list.h"
#include "engine/output_naming.h"

namespace rasterra {

namespace {

bool EnsureFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

}  // namespace

RunResult RunConversion(TGlobalVars& vars, const InputList& list, ConversionViews views, IStatusLog& log,
                        IRunProgress& progress, ICompletionFeedback& feedback, const std::string& soundPath,
                        IRowRecorder* recorder) {
  RunResult result;
  if (!vars.OutputSameAsInput && !EnsureFolder(vars.OutputFolder)) {
    feedback.ShowInformation(kFolderCreationFailed);
    result.folderFailed = true;
    return result;
  }
  result.stats = ConvertFiles(list, vars, views, log, progress, recorder);
  // A stopped run is not complete: no sound, no prompt.
  if (result.stats.cancelled) return result;
  if (vars.PromptOpenOuput) {
    if (vars.PlayASoundWhenFinished) feedback.PlaySound(soundPath);
    if (feedback.AskOpenOutputFolder(vars) && list.Count() > 0) {
      std::string folder =
          vars.OutputSameAsInput ? AddTrailingPathSeparator(list.Row(list.Count() - 1).folder) : vars.OutputFolder;
      feedback.OpenFolder(folder);
    }
  } else if (vars.PlayASoundWhenFinished) {
    feedback.PlaySound(soundPath);
    feedback.ShowInformation("Conversion is complete.");
  }
  return result;
}

}  // namespace rasterra
