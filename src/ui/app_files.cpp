/*
 * Resolves a data file by checking two places in turn with std::filesystem: beside the executable,
 * then share/rasterra under the parent of the executable's folder.
 */
#include "ui/app_files.h"

#include <filesystem>

#include "engine/platform.h"

namespace rasterra {

std::string AppDataFile(const std::string& name) {
  const std::filesystem::path executableFolder(ExecutableFolder());
  const std::filesystem::path beside = executableFolder / name;
  // The error_code overload keeps permission or I/O errors from throwing. Such an error makes
  // exists return false, so that place is skipped.
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside.string();
  const std::filesystem::path installed = executableFolder.parent_path().parent_path() / "share" / "rasterra" / name;
  if (std::filesystem::exists(installed, ec)) return installed.string();
  // When neither place has the file, the path beside the executable is still returned, so callers
  // get a path that does not exist.
  return beside.string();
}

}  // namespace rasterra
