#pragma once

#include <atomic>
#include <iosfwd>
#include <mutex>
#include <string>

#include "engine/status_log.h"

namespace rasterra::cli {

/// The status log as lines on standard output, reasons behind errors on
/// standard error, and a progress bar on standard error when it is a
/// terminal. The bar keeps a line of its own: it is cleared before any line
/// is written and drawn again after it, so the log is never mixed into it.
/// Safe to call from several threads.
class ConsoleReporter final : public IStatusLog, public IRunProgress {
 public:
  /// How the bar is drawn: not at all (not a terminal), cleared with the
  /// "erase line" control sequence, or on a terminal that knows no control
  /// sequences (TERM=dumb), cleared by writing blanks over it.
  enum class Bar { None, Erase, Blank };

  ConsoleReporter(std::ostream& out, std::ostream& err, bool quiet, Bar bar);

  /// The bar that suits standard error and the terminal TERM names.
  static Bar BarForStandardError();

  void Clear() override {}
  void AddLine(const std::string& line) override;
  void Repaint() override;
  void Detail(const std::string& reason) override;

  void Start(int maximum) override;
  void SetPosition(int position) override;
  void Finish() override;
  bool CancelRequested() const override { return m_cancel.load(); }

  /// Asks the run to stop after the rows it is converting.
  void RequestCancel() { m_cancel = true; }

  /// A line on standard error, such as a warning, kept clear of the bar.
  void Error(const std::string& line);

 private:
  void ClearBarLocked();
  void DrawBarLocked();

  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_quiet;
  Bar m_bar;
  std::size_t m_barLength = 0;  // characters of the bar on the screen; 0 when not drawn
  int m_total = -1;  // rows in the run; -1 outside a run
  int m_done = 0;
  std::atomic<bool> m_cancel{false};
};

}  // namespace rasterra::cli
