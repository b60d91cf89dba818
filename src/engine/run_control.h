#pragma once

#include <string>

#include "engine/convert_driver.h"

namespace rasterra {

/// The completion feedback of a run: the GUI shows dialogs and plays the
/// sound; the command line does nothing.
class ICompletionFeedback {
 public:
  virtual ~ICompletionFeedback() = default;
  /// Starts playing a sound file without waiting for it.
  virtual void PlaySound(const std::string& wavPath) = 0;
  /// An information message box with the application title as caption.
  virtual void ShowInformation(const std::string& text) = 0;
  /// The completion dialog with `message` (how the run went); it may change
  /// `PromptOpenOuput`. True when the output folder is to be opened.
  virtual bool AskOpenOutputFolder(TGlobalVars& vars, const std::string& message) = 0;
  /// Asks the desktop to open a folder.
  virtual void OpenFolder(const std::string& folder) = 0;
  /// Every row has gone through, or a cancel stopped the run: `stats` says
  /// how it went. Comes before the sound and the completion prompt.
  virtual void RunEnded(const ConvertStats& /*stats*/) {}
};

/// Feedback that does nothing.
class SilentFeedback final : public ICompletionFeedback {
 public:
  void PlaySound(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  bool AskOpenOutputFolder(TGlobalVars&, const std::string&) override { return false; }
  void OpenFolder(const std::string&) override {}
};

inline constexpr const char* kFolderCreationFailed =
    "Fail to create directory! Please check if output folder have the right format.";

/// How a run ended.
struct RunResult {
  bool folderFailed = false;  // the output folder could not be made; nothing ran
  ConvertStats stats;
};

/// The one-line account of a run that the command line prints last and the
/// status window shows: "3 converted, 1 failed", with ", 2 skipped" when
/// rows were skipped.
std::string RunSummaryText(const ConvertStats& stats);

/// True when every row was converted: nothing failed, was skipped or was
/// left out by a cancel.
bool RunIsComplete(const ConvertStats& stats);

/// What the completion message and prompt say: "Conversion is complete." for
/// a complete run, otherwise the counts ("Conversion finished: 1 converted,
/// 4 failed.").
std::string CompletionMessage(const ConvertStats& stats);

/// Makes sure the output folder exists, converts every row, then gives the
/// completion feedback the settings ask for. `soundPath` is "done.wav"
/// beside the executable; it plays only for a run where no row failed.
RunResult RunConversion(TGlobalVars& vars, const InputList& list, ConversionViews views, IStatusLog& log,
                        IRunProgress& progress, ICompletionFeedback& feedback, const std::string& soundPath);

}  // namespace rasterra
