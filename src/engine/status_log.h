#pragma once

#include <string>

namespace rasterra {

/// Where the conversion writes its log lines (the status window's memo, or
/// standard output).
class IStatusLog {
 public:
  virtual ~IStatusLog() = default;
  virtual void Clear() = 0;
  virtual void AddLine(const std::string& line) = 0;
  /// Makes the lines added so far visible.
  virtual void Repaint() {}
  /// The reason behind an error the log just reported; not a log line.
  virtual void Detail(const std::string& /*reason*/) {}
};

/// The run's progress bar and the status window's visibility.
class IRunProgress {
 public:
  virtual ~IRunProgress() = default;
  /// Resets the bar to 0 with the given maximum and shows the window.
  virtual void Start(int maximum) = 0;
  virtual void SetPosition(int position) = 0;
  /// Lets pending events through once, resets the bar and hides the window.
  virtual void Finish() = 0;
  /// True when the user asked to stop: the run ends before the next row.
  virtual bool CancelRequested() const { return false; }
};

}  // namespace rasterra
