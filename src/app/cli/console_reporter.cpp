#include "app/cli/console_reporter.h"

#include <algorithm>
#include <ostream>

#include "engine/log_text.h"

namespace rasterra::cli {

namespace {

constexpr int kBarWidth = 30;
// Carriage return, then erase to the end of the line.
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

ConsoleReporter::ConsoleReporter(std::ostream& out, std::ostream& err, bool quiet, bool showBar)
    : m_out(out), m_err(err), m_quiet(quiet), m_showBar(showBar && !quiet) {}

void ConsoleReporter::AddLine(const std::string& line) {
  if (m_quiet) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  ClearBarLocked();
  m_out << line << "\n";
  if (m_showBar) m_out.flush();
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
  m_out.flush();
  m_err << EscapeControlCharacters(line) << "\n";
  m_err.flush();
  DrawBarLocked();
}

void ConsoleReporter::Start(int maximum) {
  std::lock_guard<std::mutex> lock(m_mutex);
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
  if (!m_barDrawn) return;
  m_err << kClearLine << std::flush;
  m_barDrawn = false;
}

void ConsoleReporter::DrawBarLocked() {
  if (!m_showBar || m_total < 0) return;
  const int filled = m_total > 0 ? std::clamp(m_done, 0, m_total) * kBarWidth / m_total : kBarWidth;
  m_err << kClearLine << "[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << m_done << "/" << m_total
        << std::flush;
  m_barDrawn = true;
}

}  // namespace rasterra::cli
