// The one place that asks the operating system for folders and file details.
#include "engine/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rasterra {

void LowerThisThreadsPriority() {
  // On Linux a nice level belongs to the thread whose id is given.
  constexpr int kBackgroundNice = 10;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string ConfigHome() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  std::string home = Env("HOME");
  return home.empty() ? "" : home + "/.config";
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, with "$HOME" expanded.
std::string DocumentsFromUserDirs() {
  std::string config = ConfigHome();
  if (config.empty()) return "";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = Env("HOME") + value.substr(5);
    return value;
  }
  return "";
}

}  // namespace

std::string ShellFolderPath(const std::string& name) {
  std::error_code ec;
  if (name == "AppData") {
    std::string config = ConfigHome();
    return config.empty() ? "/" : config;
  }
  if (name == "Personal") {
    std::string documents = DocumentsFromUserDirs();
    if (!documents.empty() && std::filesystem::is_directory(documents, ec)) return documents;
    std::string home = Env("HOME");
    return home.empty() ? "/" : home;
  }
  return "/";
}

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string DataFolder(const std::string& name) {
  const std::string beside = ExecutableFolder();
  const std::string installed = std::filesystem::path(beside + "../share/rasterra/").lexically_normal().string();
  std::error_code ec;
  for (const std::string& folder : {beside, installed, std::string(RASTERRA_INSTALL_DATADIR "/")})
    if (std::filesystem::is_regular_file(folder + name, ec)) return folder;
  return beside;
}

namespace {

constexpr const char kTemporaryMarker[] = ".rasterra-";
constexpr std::size_t kTemporaryRandomLength = 6;
// Keeps a temporary name within the file system's 255-byte limit.
constexpr std::size_t kMaxNamePartInTemporary = 200;

// This machine, as 8 hex digits: a process id says nothing of another
// machine's processes (a shared folder).
const std::string& HostTag() {
  static const std::string tag = [] {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::uint32_t hash = 2166136261u;
    for (const char* c = host; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return std::string(text);
  }();
  return tag;
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

int OpenTemporarySibling(const std::string& path, std::string& name) {
  std::filesystem::path target(path);
  const std::string fileName = target.filename().string().substr(0, kMaxNamePartInTemporary);
  // The owner's process id and machine in the name let a later run tell a
  // temporary whose writer was killed from one still being written.
  std::filesystem::path pattern = target.parent_path() / ("." + fileName + kTemporaryMarker + std::to_string(getpid()) +
                                                          "." + HostTag() + "-XXXXXX");
  name = pattern.string();
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // mkstemp creates the file private; give it the permissions a new file
  // gets. The mask is read once: reading it means setting it.
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  fchmod(fd, 0666 & ~mask);
  return fd;
}

std::string CreateTemporarySibling(const std::string& path) {
  std::string name;
  const int fd = OpenTemporarySibling(path, name);
  if (fd < 0) return "";
  close(fd);
  return name;
}

bool IsTemporaryFileName(const std::string& fileName) {
  const std::size_t markerLength = sizeof kTemporaryMarker - 1;
  if (fileName.size() < 1 + markerLength + kTemporaryRandomLength || fileName[0] != '.') return false;
  const std::size_t random = fileName.size() - kTemporaryRandomLength;
  if (fileName.compare(random - markerLength, markerLength, kTemporaryMarker) == 0) return true;
  return TemporaryFileOwner(fileName).has_value();
}

std::optional<TemporaryOwner> TemporaryFileOwner(const std::string& fileName) {
  // ".<name>.rasterra-<pid>.<host>-XXXXXX"
  constexpr std::size_t kHostLength = 8;
  if (fileName.empty() || fileName[0] != '.' || fileName.size() < kTemporaryRandomLength + 1 + kHostLength + 2)
    return std::nullopt;
  const std::size_t dash = fileName.size() - kTemporaryRandomLength - 1;
  if (fileName[dash] != '-') return std::nullopt;
  const std::size_t dot = dash - kHostLength - 1;
  if (fileName[dot] != '.') return std::nullopt;
  const std::size_t marker = fileName.rfind(kTemporaryMarker, dot);
  if (marker == std::string::npos || marker == 0) return std::nullopt;
  const std::size_t pidStart = marker + sizeof kTemporaryMarker - 1;
  if (!AllDigits(fileName, pidStart, dot) || dot - pidStart > 9) return std::nullopt;
  return TemporaryOwner{std::stol(fileName.substr(pidStart, dot - pidStart)), fileName.substr(dot + 1, kHostLength)};
}

bool IsStaleTemporary(const std::string& fileName) {
  const std::optional<TemporaryOwner> owner = TemporaryFileOwner(fileName);
  if (!owner || owner->host != HostTag() || owner->pid <= 0) return false;
  return kill(static_cast<pid_t>(owner->pid), 0) != 0 && errno == ESRCH;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> TargetIdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int CreateFileExclusive(const std::string& path, FileIdentity& identity) {
  // The file is locked before its name appears (a temporary linked to the
  // name), so no one ever sees it without its owner's lock
  // (EmptyFileClaimAt); where links are not possible, it is created in
  // place and locked at once.
  std::string temporary;
  int fd = OpenTemporarySibling(path, temporary);
  if (fd >= 0) {
    flock(fd, LOCK_SH);
    const int linked = link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    unlink(temporary.c_str());
    if (linked != 0) {
      close(fd);
      fd = -1;
      if (linked != EPERM && linked != ENOSYS && linked != EOPNOTSUPP) return -linked;
    }
  }
  if (fd < 0) {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -errno;
    flock(fd, LOCK_SH);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    return -error;
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return fd;
}

EmptyFileClaim EmptyFileClaimAt(const std::string& path, bool removeUnowned) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return EmptyFileClaim::kNone;
  struct stat st {};
  EmptyFileClaim claim = EmptyFileClaim::kNone;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      claim = EmptyFileClaim::kUnowned;
    else if (errno == EWOULDBLOCK)
      claim = EmptyFileClaim::kHeldByLiveProcess;
  }
  if (claim == EmptyFileClaim::kUnowned) {
    // The lock may have come free because its owner just moved its output
    // onto the name; then the name no longer holds this file. Anyone else
    // removing this claim needs the lock held here.
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
      claim = EmptyFileClaim::kNone;
    else if (removeUnowned)
      unlink(path.c_str());
  }
  close(fd);
  return claim;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the no-replace rename still refuse to link over a name.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

int ExchangePaths(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

std::string WhyNotReplaceable(const std::string& path, unsigned& mode) {
  mode = 0;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder of that name is in the way";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  mode = st.st_mode & 07777;
  if (st.st_uid != geteuid()) return "it belongs to another user";
  // Checked by the permission bits, so that a read-only file is kept even
  // for a user whom the system would let write anything.
  if ((st.st_mode & S_IWUSR) == 0) return "it is read-only";
  return "";
}

std::int64_t GetFileSize64(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::time_t GetFileDateTime(const std::string& path, int kind) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME, &sx) != 0)
    return std::time(nullptr);
  switch (kind) {
    case 0:
      // Not every file system records a birth time; the change time is the
      // closest it keeps.
      return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    case 1:
      return sx.stx_atime.tv_sec;
    default:
      return sx.stx_mtime.tv_sec;
  }
}

}  // namespace rasterra
