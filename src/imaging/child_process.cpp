#include "imaging/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "imaging/byte_writer.h"

// A sanitizer's death callback belongs to the parent: a fuzzer's would save
// the input as a crash of its own when a child dies.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace rasterra {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};
// The status of a child that another part of the process reaped first.
constexpr int kLostChild = -1;

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// The child's side: quiet, no core files, default handling of fatal
// signals, and an exit that runs none of the parent's exit handlers and
// flushes none of its buffered output.
[[noreturn]] void RunAsChild(const std::function<bool(ChildAnswer&)>& work, int answerFd, pid_t parent) {
  // A parent killed or interrupted meanwhile takes the child with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, SIG_DFL);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  bool answered = false;
  try {
    ChildAnswer answer(answerFd);
    answered = work(answer);
  } catch (...) {
  }
  _exit(answered ? 0 : 1);
}

std::string DescribeEnd(int status) {
  if (status == kLostChild) return "ended unseen";
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return std::string("stopped by signal ") + std::to_string(WTERMSIG(status)) + (name ? std::string(", ") + name : "");
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return "gave no answer";
  return "ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// Waits for the child, polling the caller's cancel; true once it has
// exited (with its status), false once it was killed.
bool WaitForChild(pid_t pid, const std::function<bool()>& cancelled, std::chrono::milliseconds timeLimit,
                  int& status, ChildOutcome::End& killedFor) {
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  // A pidfd wakes the wait as soon as the child ends; without one (older
  // kernels) the poll's timeout paces the checks.
  const Descriptor pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) {
      status = kLostChild;
      return true;
    }
    const bool stop = cancelled && cancelled();
    if (stop || std::chrono::steady_clock::now() >= deadline) {
      killedFor = stop ? ChildOutcome::End::Cancelled : ChildOutcome::End::TimedOut;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    if (pidFd.get() >= 0) {
      pollfd ready{pidFd.get(), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(kPollInterval.count()));
    } else {
      std::this_thread::sleep_for(kPollInterval);
    }
  }
}

}  // namespace

bool ChildAnswer::Put(const void* data, std::size_t size) {
  m_ok = m_ok && WriteAllTo(m_fd, data, size);
  return m_ok;
}

ChildOutcome RunInChildProcess(const std::function<bool(ChildAnswer&)>& work, const std::function<bool()>& cancelled,
                               std::chrono::milliseconds timeLimit) {
  ChildOutcome outcome;
  const Descriptor answerFd(memfd_create("rasterra-child-answer", MFD_CLOEXEC));
  if (answerFd.get() < 0) {
    outcome.why = std::string("cannot make the answer's memory file: ") + std::strerror(errno);
    return outcome;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.why = std::string("cannot start a process: ") + std::strerror(errno);
    return outcome;
  }
  if (pid == 0) RunAsChild(work, answerFd.get(), parent);

  int status = 0;
  if (!WaitForChild(pid, cancelled, timeLimit, status, outcome.end)) return outcome;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.end = ChildOutcome::End::Failed;
    outcome.why = DescribeEnd(status);
    return outcome;
  }
  Result<MappedFile> answer = MappedFile::Map(answerFd.get(), "the child's answer");
  if (!answer) {
    outcome.end = ChildOutcome::End::Failed;
    outcome.why = answer.error().message;
    return outcome;
  }
  outcome.end = ChildOutcome::End::Answered;
  outcome.answer = std::move(*answer);
  return outcome;
}

}  // namespace rasterra
