#include "engine/output_naming.h"

#include <filesystem>

#include "engine/globals.h"

namespace rasterra {

namespace {

// Existence tests look for files only: a folder of the same name is no clash.
bool FileExists(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

std::string AddTrailingPathSeparator(const std::string& text) {
  if (!text.empty() && text.back() == '/') return text;
  return text + "/";
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
  std::string name = FileNameOf(path);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string NameWithoutExtension(const std::string& path) {
  return path.substr(0, path.size() - ExtensionOf(path).size());
}

std::optional<std::string> BuildOutputPath(const TGlobalVars& vars, const std::string& inputPath,
                                           const std::string& outputExt) {
  const std::string chosen = vars.OutputSameAsInput ? FolderOf(inputPath) : vars.OutputFolder;
  // A bare file name stays relative to the working folder.
  const std::string folder = chosen.empty() ? chosen : AddTrailingPathSeparator(chosen);
  const std::string newName = NameWithoutExtension(FileNameOf(inputPath)) + outputExt;
  const std::string candidate = folder + newName;
  if (vars.OverwriteFile || !FileExists(candidate)) return candidate;
  // The number goes between the base name and the extension; any "%" in the
  // name is kept as it is.
  const std::string base = folder + NameWithoutExtension(newName);
  const std::string extension = ExtensionOf(newName);
  for (int n = 1; n <= kMaxOutputNumber; ++n) {
    std::string numbered = base + "(" + std::to_string(n) + ")" + extension;
    if (!FileExists(numbered)) return numbered;
  }
  return std::nullopt;
}

}  // namespace rasterra
