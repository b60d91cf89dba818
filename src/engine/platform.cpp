// The one place that asks the operating system for folders and file details.
#include "engine/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

std::string CreateTemporarySibling(const std::string& path) {
  std::filesystem::path target(path);
  std::filesystem::path pattern = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
  std::string name = pattern.string();
  int fd = mkstemp(name.data());
  if (fd < 0) return "";
  // mkstemp creates the file private; give it the permissions a new file gets.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name;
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
