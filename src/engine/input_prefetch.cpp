/*
 * Loads one file at a time into the shared view on a single background thread, started by the
 * first Start. Start and Take both first wait out any read in flight. m_request hands the path to
 * the thread under m_mutex; m_status and m_raised are written by the thread and read only after
 * that wait.
 */
#include "engine/input_prefetch.h"

#include <system_error>
#include <utility>

#include "effects/image_view.h"

namespace rasterra {

InputPrefetch::~InputPrefetch() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void InputPrefetch::Start(const std::string& path) {
  Wait();
  // An exception from a read that nobody took is dropped here.
  m_raised = nullptr;
  m_path.reset();
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] { ReadRequests(); });
    } catch (const std::system_error&) {
      return;  // no thread to be had: the file is read when its turn comes
    }
  }
  {
    std::lock_guard lock(m_mutex);
    m_request = path;
  }
  m_path = path;
  m_changed.notify_all();
}

std::optional<Status> InputPrefetch::Take(const std::string& path) {
  Wait();
  const bool ours = m_path == path;
  m_path.reset();
  if (!ours) return std::nullopt;
  if (m_raised) std::rethrow_exception(std::exchange(m_raised, nullptr));
  return m_status;
}

void InputPrefetch::Wait() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return !m_request && !m_reading; });
}

void InputPrefetch::ReadRequests() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_request || m_stopping; });
    // Reached only when woken by m_stopping with no request left, so a pending request is still
    // read first.
    if (!m_request) return;
    const std::string path = std::move(*m_request);
    m_request.reset();
    m_reading = true;
    lock.unlock();
    try {
      m_status = m_source.LoadImageFile(path);
    } catch (...) {
      m_raised = std::current_exception();
    }
    lock.lock();
    m_reading = false;
    m_changed.notify_all();
  }
}

}  // namespace rasterra
