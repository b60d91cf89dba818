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
  /// The completion dialog; it may change `PromptOpenOuput`. True when the
  /// output folder is to be opened.
  virtual bool AskOpenOutputFolder(TGlobalVars& vars) = 0;
  /// Asks the desktop to open a folder.
  virtual void OpenFolder(const std::string& folder) = 0;
};

/// Feedback that does nothing.
class SilentFeedback final : public ICompletionFeedback {
 public:
  void PlaySound(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  bool AskOpenOutputFolder(TGlobalVars&) override { return false; }
  void OpenFolder(const std::string&) override {}
};

inline constexpr const char* kFolderCreationFailed =
    "Fail to create directory! Please check if output folder have the right format.";

/// How a run ended.
struct RunResult {
  bool folderFailed = false;  // the output folder could not be made; nothing ran
  ConvertStats stats;
};

/// Makes sure the output folder exists, converts every row, then gives the
/// completion feedback the settings ask for. `soundPath` is "done.wav"
/// beside the executable. `recorder`, when given, receives each row's record.
RunResult RunConversion(TGlobalVars& vars, const InputList& list, ConversionViews views, IStatusLog& log,
                        IRunProgress& progress, ICompletionFeedback& feedback, const std::string& soundPath,
                        IRowRecorder* recorder = nullptr);

}  // namespace rasterra
