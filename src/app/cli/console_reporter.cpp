/*
 * Writes log lines to `out` and errors to `err` while a progress bar is drawn on `err`. Each write
 * takes m_mutex, clears the bar, writes the text and draws the bar again, so lines from several
 * threads never land inside the bar. Start sets the total, SetPosition moves it, and Finish clears
 * the bar and sets m_total to -1 so that later lines do not bring it back. In quiet mode there are
 * no log lines and no bar, but errors still appear.
 */
#include "app/cli/console_reporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "engine/log_text.h"

namespace rasterra::cli {

namespace {

constexpr int kBarWidth = 30;
// Carriage return, then erase to the end of the line.
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

ConsoleReporter::ConsoleReporter(std::ostream& out, std::ostream& err, bool quiet, Bar bar)
    : m_out(out), m_err(err), m_quiet(quiet), m_bar(quiet ? Bar::None : bar) {}

ConsoleReporter::Bar ConsoleReporter::BarForStandardError() {
  // When TERM is unset, Erase is chosen; blanks are used only for TERM=dumb.
  if (isatty(STDERR_FILENO) != 1) return Bar::None;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0 ? Bar::Blank : Bar::Erase;
}

void ConsoleReporter::AddLine(const std::string& line) {
  if (m_quiet) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  ClearBarLocked();
  m_out << line << "\n";
  // With a bar shown, `out` is flushed so the line is on screen before the bar is redrawn on the
  // other stream.
  if (m_bar != Bar::None) m_out.flush();
  DrawBarLocked();
}

void ConsoleReporter::Repaint() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_out.flush();
}

void ConsoleReporter::Detail(const std::string& reason) { Error("rasterra-cli: " + reason); }

void ConsoleReporter::Error(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ClearBarLocked();
  // Flushing `out` first keeps log lines ahead of the error on a shared terminal.
  m_out.flush();
  m_err << EscapeControlCharacters(line) << "\n";
  m_err.flush();
  DrawBarLocked();
}

void ConsoleReporter::Start(int maximum) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Positions count from 0: Start(9) gives a total of 10, and SetPosition(4) then shows 5/10.
  m_total = maximum + 1;
  m_done = 0;
  DrawBarLocked();
}

void ConsoleReporter::SetPosition(int position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_done = position + 1;
  DrawBarLocked();
}

void ConsoleReporter::Finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ClearBarLocked();
  m_total = -1;
}

void ConsoleReporter::ClearBarLocked() {
  if (m_barLength == 0) return;
  if (m_bar == Bar::Blank) m_err << "\r" << std::string(m_barLength, ' ') << "\r" << std::flush;
  else m_err << kClearLine << std::flush;
  m_barLength = 0;
}

void ConsoleReporter::DrawBarLocked() {
  if (m_bar == Bar::None || m_total < 0) return;
  // Done 5 of 10 gives 5 * 30 / 10 = 15 '#' signs; the clamp keeps the count within 0 to 30, and a
  // total of 0 draws a full bar.
  const int filled = m_total > 0 ? std::clamp(m_done, 0, m_total) * kBarWidth / m_total : kBarWidth;
  std::ostringstream bar;
  bar << "[" << std::string(static_cast<std::size_t>(filled), '#')
      << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << m_done << "/" << m_total;
  const std::string text = bar.str();
  // Blanks cover what is left of a longer bar drawn before.
  if (m_bar == Bar::Blank) {
    m_err << "\r" << text << std::string(m_barLength > text.size() ? m_barLength - text.size() : 0, ' ');
  } else {
    m_err << kClearLine << text;
  }
  m_err << std::flush;
  // Keeping the widest length ever drawn means that clearing with blanks covers the longest bar.
  m_barLength = std::max(m_barLength, text.size());
}

}  // namespace rasterra::cli
