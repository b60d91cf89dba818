#include "engine/deferred_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace rasterra {

namespace {

// More held files than this and the caller releases its own: a disk that
// cannot keep up then slows the rows rather than piling up freed space.
constexpr std::size_t kMaxWaiting = 64;

class Releaser {
 public:
  // False when the file is to be released by the caller.
  bool Take(int fd) {
    std::unique_lock lock(m_mutex);
    if (!m_started) {
      try {
        std::thread([this] { Run(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      m_started = true;
    }
    if (m_waiting.size() >= kMaxWaiting) return false;
    m_waiting.push_back(fd);
    lock.unlock();
    m_ready.notify_one();
    return true;
  }

 private:
  [[noreturn]] void Run() {
    for (;;) {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return !m_waiting.empty(); });
      const int fd = m_waiting.front();
      m_waiting.pop_front();
      lock.unlock();
      close(fd);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<int> m_waiting;
  bool m_started = false;
};

// Never destroyed: its thread runs until the process ends.
Releaser& TheReleaser() {
  static auto* releaser = new Releaser;
  return *releaser;
}

}  // namespace

int HoldReplacedFile(const std::string& path) { return open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

void ReleaseLater(int handle) {
  if (handle < 0) return;
  if (!TheReleaser().Take(handle)) close(handle);
}

}  // namespace rasterra
