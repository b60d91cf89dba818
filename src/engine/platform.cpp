// The one place that asks the operating system for folders and file details.
#include "engine/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rasterra {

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

}  // namespace

std::string CreateTemporarySibling(const std::string& path) {
  std::filesystem::path target(path);
  const std::string fileName = target.filename().string().substr(0, kMaxNamePartInTemporary);
  std::filesystem::path pattern = target.parent_path() / ("." + fileName + kTemporaryMarker + "XXXXXX");
  std::string name = pattern.string();
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return "";
  // mkstemp creates the file private; give it the permissions a new file
  // gets. The mask is read once: reading it means setting it.
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name;
}

bool IsTemporaryFileName(const std::string& fileName) {
  const std::size_t markerLength = sizeof kTemporaryMarker - 1;
  if (fileName.size() < 1 + markerLength + kTemporaryRandomLength || fileName[0] != '.') return false;
  return fileName.compare(fileName.size() - kTemporaryRandomLength - markerLength, markerLength,
                          kTemporaryMarker) == 0;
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
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -errno;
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
