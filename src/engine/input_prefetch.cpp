#include "engine/input_prefetch.h"

#include <system_error>
#include <utility>

#include "effects/image_view.h"

namespace rasterra {

void InputPrefetch::Start(const std::string& path) {
  Wait();
  m_raised = nullptr;
  try {
    m_thread = std::thread([this, path] {
      try {
        m_status = m_source.LoadImageFile(path);
      } catch (...) {
        m_raised = std::current_exception();
      }
    });
    m_path = path;
  } catch (const std::system_error&) {
    // No thread to be had: the file is read when its turn comes.
  }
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
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace rasterra
