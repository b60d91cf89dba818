#include "engine/temporary_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "engine/deferred_release.h"
#include "engine/platform.h"

namespace rasterra {

namespace {

// Never destroyed: the clean-up thread may need them while the process is
// already running its exit handlers.
std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::vector<std::string>& Paths() {
  static auto* paths = new std::vector<std::string>;
  return *paths;
}

// The interrupting signals, leaving out any that the process was started to
// ignore (nohup, a background job of a script).
sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
  }
  return signals;
}

struct FirstInterrupt {
  std::mutex mutex;
  std::function<void()> handler;
  bool used = false;
};
FirstInterrupt& FirstInterruptState() {
  static auto* state = new FirstInterrupt;
  return *state;
}

// Hands a SIGINT to the first-interrupt handler; false when the process
// should end instead.
bool HandleAsFirstInterrupt(int signal) {
  if (signal != SIGINT) return false;
  FirstInterrupt& state = FirstInterruptState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.handler || state.used) return false;
  state.used = true;
  state.handler();
  return true;
}

[[noreturn]] void WaitForInterrupt(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0 || HandleAsFirstInterrupt(signal)) {
  }
  // Held until the process ends, so no rename into place can follow.
  Mutex().lock();
  for (const std::string& path : Paths()) unlink(path.c_str());
  _exit(128 + signal);
}

// Removes, once per folder and process, the temporaries in `folder` whose
// writer was killed before it could clean up (SIGKILL, a power cut).
void SweepStaleTemporariesLocked(const std::filesystem::path& folder) {
  static auto* swept = new std::set<std::string>;
  if (!swept->insert(folder.string()).second) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsStaleTemporary(name)) unlink(it->path().c_str());
  }
}

// Takes a path off the list; false when it was not on it.
bool TakeOffList(const std::string& path) {
  auto& paths = Paths();
  auto it = std::find(paths.begin(), paths.end(), path);
  if (it == paths.end()) return false;
  paths.erase(it);
  return true;
}

}  // namespace

void RegisterTemporaryFileLocked(const std::string& path) { Paths().push_back(path); }

void ForgetTemporaryFileLocked(const std::string& path) { TakeOffList(path); }

std::unique_lock<std::mutex> HoldTemporaryFiles() { return std::unique_lock<std::mutex>(Mutex()); }

void RegisterTemporaryFile(const std::string& path) {
  auto lock = HoldTemporaryFiles();
  RegisterTemporaryFileLocked(path);
}

void ForgetTemporaryFile(const std::string& path) {
  auto lock = HoldTemporaryFiles();
  ForgetTemporaryFileLocked(path);
}

void DiscardTemporaryFile(const std::string& path) {
  auto lock = HoldTemporaryFiles();
  // Only a listed file is ours to remove.
  if (TakeOffList(path)) unlink(path.c_str());
}

Result<OpenTemporaryFile> OpenTemporaryFileFor(const std::string& target) {
  auto lock = HoldTemporaryFiles();
  SweepStaleTemporariesLocked(std::filesystem::path(target).parent_path());
  OpenTemporaryFile file;
  file.fd = OpenTemporarySibling(target, file.path);
  if (file.fd < 0)
    return MakeError(ErrorCode::Io, "cannot create a file in the folder of " + target + ": " + std::strerror(errno));
  RegisterTemporaryFileLocked(file.path);
  return file;
}

Result<std::string> CreateTemporaryFileFor(const std::string& target) {
  Result<OpenTemporaryFile> file = OpenTemporaryFileFor(target);
  if (!file) return file.error();
  close(file->fd);
  return file->path;
}

Status ReplaceWithTemporaryFile(const std::string& temporary, const std::string& target) {
  unsigned mode = 0;
  const std::string refusal = WhyNotReplaceable(target, mode);
  if (!refusal.empty()) return MakeError(ErrorCode::Io, "will not replace " + target + ": " + refusal);
  if (mode != 0) chmod(temporary.c_str(), mode);
  // Not under the list's lock: the replaced file's blocks are freed within
  // the rename, which can wait on the disk (a discard) while other rows
  // need the lock for their temporaries. An interruption meanwhile removes
  // the temporary before the rename or finds it gone after: either way the
  // target is the old file or the new one, whole.
  const int held = HoldReplacedFile(target);
  const bool renamed = rename(temporary.c_str(), target.c_str()) == 0;
  const int error = errno;
  ReleaseLater(held);
  if (!renamed) return MakeError(ErrorCode::Io, "cannot replace " + target + ": " + std::strerror(error));
  ForgetTemporaryFile(temporary);
  return Ok();
}

void InstallInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A closed log pipe and the file size limit become write errors that the
    // run reports and cleans up after, as a full disk does.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigset_t signals = InterruptSignals();
    if (sigisemptyset(&signals)) return;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(WaitForInterrupt, signals).detach();
  });
}

void SetFirstInterruptHandler(std::function<void()> handler) {
  FirstInterrupt& state = FirstInterruptState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handler = std::move(handler);
  state.used = false;
}

Status WriteFileAtomically(const std::string& target, const std::string& text) {
  Result<std::string> temporary = CreateTemporaryFileFor(target);
  if (!temporary) return temporary.error();
  {
    std::ofstream out(*temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      DiscardTemporaryFile(*temporary);
      return MakeError(ErrorCode::Io, "cannot write " + *temporary);
    }
  }
  Status replaced = ReplaceWithTemporaryFile(*temporary, target);
  if (!replaced) DiscardTemporaryFile(*temporary);
  return replaced;
}

}  // namespace rasterra
