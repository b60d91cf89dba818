#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "imaging/result.h"

namespace rasterra {

// The files a run has made but not finished: temporaries being written and
// empty placeholders that hold an output name. They are removed when the
// process is interrupted, so an interrupted run leaves nothing behind.

/// Adds a file to the list of files to remove on interruption.
void RegisterTemporaryFile(const std::string& path);
/// Takes a file off the list (it has been moved into place or removed).
void ForgetTemporaryFile(const std::string& path);
/// Removes a file that is on the list and takes it off; a file that is not
/// on the list is left alone.
void DiscardTemporaryFile(const std::string& path);

/// Creates an empty temporary file beside `target` (CreateTemporarySibling)
/// and lists it; the error names the folder. The first call for a folder
/// removes the temporaries there whose owner process is gone.
Result<std::string> CreateTemporaryFileFor(const std::string& target);
/// A listed temporary file, still open for writing.
struct OpenTemporaryFile {
  std::string path;
  int fd = -1;
};
/// As CreateTemporaryFileFor, keeping the file open: written through this
/// descriptor, it is never truncated and reopened, which costs a second
/// path lookup and, on ext4, a flush of its data when it is closed.
Result<OpenTemporaryFile> OpenTemporaryFileFor(const std::string& target);
/// Moves a listed temporary file onto `target` by rename, replacing what
/// is there only when it is a regular file that the current user owns and
/// may write; the replaced file's permission bits are kept. On failure the
/// temporary stays where it is and on the list.
Status ReplaceWithTemporaryFile(const std::string& temporary, const std::string& target);

/// Writes `text` to `target` through a temporary file beside it and a
/// rename, so that a failed write leaves any earlier file as it was.
Status WriteFileAtomically(const std::string& target, const std::string& text);

/// While held, the interrupt clean-up waits: a move onto a listed
/// placeholder and taking both off the list happen as one step. Register
/// and forget while holding it only through the *Locked functions below.
std::unique_lock<std::mutex> HoldTemporaryFiles();
void RegisterTemporaryFileLocked(const std::string& path);
void ForgetTemporaryFileLocked(const std::string& path);

/// SIGPIPE and SIGXFSZ are ignored from now on, so a closed output pipe and
/// the file size limit fail writes instead of killing the process.
/// From now on SIGINT, SIGTERM and SIGHUP remove every listed file and end
/// the process with the status 128 + the signal's number (130, 143, 129).
/// Call once at the start of main, before any thread is started: the
/// signals are then taken by one thread of their own, and every later
/// thread inherits their blocking.
void InstallInterruptCleanup();

/// While set, the first SIGINT calls `handler` instead of ending the
/// process, so a run can stop after its current file; a second SIGINT, and
/// SIGTERM and SIGHUP at any time, still remove the listed files and end
/// it. The handler runs on the signal thread, not in a signal handler, and
/// must not call this function. Setting an empty handler waits until a
/// running call has returned, so whatever the handler refers to may then go.
void SetFirstInterruptHandler(std::function<void()> handler);

}  // namespace rasterra
