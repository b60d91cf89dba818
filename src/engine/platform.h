#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace rasterra {

/// Lets the calling thread yield the processor to the program's other work
/// (a background nice level); a thread that cannot be lowered runs on as it is.
void LowerThisThreadsPriority();

/// Folder of a well-known kind: "AppData" is the per-user configuration
/// folder, "Personal" the documents folder. "/" when it cannot be found.
std::string ShellFolderPath(const std::string& name);

/// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

/// Folder, with a trailing "/", that holds the program's data file `name`
/// ("ziZoru.dll", "logo.png", "done.wav", "manual.html"): the first of the
/// executable's folder (a build tree), ../share/rasterra from there (an
/// installed tree, wherever its prefix is) and the data folder of the prefix
/// the program was built for. The executable's folder when none holds it.
std::string DataFolder(const std::string& name);

/// The file size in bytes, -1 when the entry cannot be read.
std::int64_t GetFileSize64(const std::string& path);
/// Times of a directory entry: kind 0 creation, 1 last access, 2 last write.
/// The current time when the entry cannot be read.
std::time_t GetFileDateTime(const std::string& path, int kind);

/// Creates an empty, uniquely named file beside `path` (same folder, the
/// hidden name ".<name>.rasterra-<pid>.<host>-XXXXXX", naming the process
/// and machine that write it) and returns its path; empty on failure.
std::string CreateTemporarySibling(const std::string& path);
/// As CreateTemporarySibling, but keeps the file open for writing: returns
/// its descriptor (-1 on failure, errno set) and sets `name`.
int OpenTemporarySibling(const std::string& path, std::string& name);
/// True for a file name that CreateTemporarySibling makes (also without
/// the owner, as earlier versions named them).
bool IsTemporaryFileName(const std::string& fileName);
/// The process and machine (8 hex digits) named in a temporary file name.
struct TemporaryOwner {
  long pid = 0;
  std::string host;
};
std::optional<TemporaryOwner> TemporaryFileOwner(const std::string& fileName);
/// True for a temporary whose owner provably is gone: a process of this
/// machine that no longer runs.
bool IsStaleTemporary(const std::string& fileName);

/// Which file a directory entry is, to tell whether a name still holds the
/// file that was put there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
/// The identity of the entry itself (a link is not followed).
std::optional<FileIdentity> IdentityOf(const std::string& path);
/// The identity of the file or folder a path leads to (links followed).
std::optional<FileIdentity> TargetIdentityOf(const std::string& path);

/// Creates an empty file at `path` only when no entry of that name exists,
/// as one atomic step. Returns the open descriptor of the new file and its
/// identity, or minus the errno (-EEXIST when the name is taken). While the
/// descriptor is open, no other file can get the same identity.
int CreateFileExclusive(const std::string& path, FileIdentity& identity);
/// What an empty regular file at a name is, as a claim CreateFileExclusive
/// made: held by a live process, or left unowned by a stopped or killed run.
enum class EmptyFileClaim { kNone, kUnowned, kHeldByLiveProcess };
/// kNone unless `path` is an empty regular file (links are not followed).
/// With `removeUnowned`, an unowned claim is removed, locked and only while
/// the name still holds it: a claim its owner settles in the meantime (the
/// name then holds the owner's output) is kNone and stays.
EmptyFileClaim EmptyFileClaimAt(const std::string& path, bool removeUnowned = false);
/// True when `path` itself is a symbolic link, dangling or not.
bool IsSymbolicLink(const std::string& path);
/// Closes a descriptor that CreateFileExclusive returned.
void CloseFile(int fd);
/// Moves `from` to `to` only when no entry named `to` exists, as one atomic
/// step. Returns 0 or the errno (EEXIST when the name is taken).
int RenameNoReplace(const std::string& from, const std::string& to);
/// Swaps the files behind two names as one atomic step. Returns 0 or the
/// errno (EINVAL or ENOSYS where the file system cannot).
int ExchangePaths(const std::string& a, const std::string& b);

/// Why an existing regular file may not be replaced by another one: empty
/// when the current user owns it and may write it, else the reason.
/// `mode` receives its permission bits.
std::string WhyNotReplaceable(const std::string& path, unsigned& mode);

}  // namespace rasterra
