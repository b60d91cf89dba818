#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace rasterra {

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

/// Creates an empty, uniquely named file beside `path` (same folder, a
/// hidden name derived from it) and returns its path; empty on failure.
std::string CreateTemporarySibling(const std::string& path);

}  // namespace rasterra
