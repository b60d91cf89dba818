#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "imaging/mapped_file.h"

namespace rasterra {

/// The channel a child process writes its answer through.
class ChildAnswer {
 public:
  explicit ChildAnswer(int fd) : m_fd(fd) {}
  /// Appends the bytes; false once a write has failed.
  bool Put(const void* data, std::size_t size);

 private:
  int m_fd;
  bool m_ok = true;
};

/// How work run in a child process ended.
struct ChildOutcome {
  enum class End {
    Answered,    // the work returned true; `answer` holds what it wrote
    Failed,      // the work returned false, threw, or crashed; `why` says how
    TimedOut,    // killed after the time limit
    Cancelled,   // killed because the caller asked to stop
    NotStarted,  // no child could be made; `why` says why
  };
  End end = End::NotStarted;
  std::string why;
  MappedFile answer;
};

/// Runs `work` in a forked child process, so that a library that crashes,
/// overruns a buffer or loops on hostile input takes only the child down.
/// The child sees the parent's memory as it was at the fork (the input
/// bytes need no copy) and writes its answer to the channel; the parent
/// maps it once the child has exited. `cancelled` is asked a few times a
/// second while the child runs; true, or the time limit, kills the child.
ChildOutcome RunInChildProcess(const std::function<bool(ChildAnswer&)>& work, const std::function<bool()>& cancelled,
                               std::chrono::milliseconds timeLimit);

}  // namespace rasterra
