#include "engine/input_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/output_naming.h"
#include "engine/platform.h"

namespace rasterra {

const std::vector<std::string>& SupportedImageExts() {
  static const std::vector<std::string> extensions = {
      ".tif", ".tiff", ".fax", ".g3n", ".g3f", ".jpg", ".jpeg", ".jpe", ".pcx", ".bmp", ".dib",
      ".rle", ".ico",  ".cur", ".png", ".wmf", ".emf", ".tga",  ".targa", ".vda", ".icb", ".vst",
      ".pix", ".pxm",  ".ppm", ".pgm", ".pbm", ".jp2", ".j2k",  ".jpc", ".j2c", ".avi", ".gif",
      ".pam"};
  return extensions;
}

bool IsSupportedImageExt(const std::string& path) {
  std::string ext = ExtensionOf(path);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& list = SupportedImageExts();
  return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}

std::string FileSizeText(std::int64_t bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4.2f KB", static_cast<double>(bytes) / 1024.0);
  return buffer;
}

bool InputList::AddFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  if (!IsSupportedImageExt(path)) return false;
  InputRow row;
  row.fileName = FileNameOf(path);
  row.folder = FolderOf(path);
  if (!m_keys.insert(KeyOf(row)).second) return false;
  row.sizeText = FileSizeText(GetFileSize64(path));
  row.modified = GetFileDateTime(path, 2);
  row.created = GetFileDateTime(path, 0);
  m_rows.push_back(std::move(row));
  return true;
}

int InputList::AddFiles(const std::vector<std::string>& paths) {
  int added = 0;
  for (const std::string& path : paths) added += AddFile(path) ? 1 : 0;
  return added;
}

int InputList::SearchFolder(const std::string& folder, FileFinder& finder, const std::string& outputFolder) {
  std::vector<std::string> patterns;
  for (const std::string& ext : SupportedImageExts()) patterns.push_back("*" + ext);
  finder.Start(AddTrailingPathSeparator(folder), std::move(patterns), outputFolder);
  int added = 0;
  while (auto match = finder.Next()) added += AddFile(*match) ? 1 : 0;
  return added;
}

int InputList::Remove(int index) {
  if (index < 0 || index >= Count()) return index;
  m_keys.erase(KeyOf(m_rows[static_cast<std::size_t>(index)]));
  m_rows.erase(m_rows.begin() + index);
  if (m_rows.empty()) return -1;
  return std::min(index, Count() - 1);
}

void InputList::RemoveRowsIf(const std::function<bool(const InputRow&)>& remove) {
  std::erase_if(m_rows, [&](const InputRow& row) {
    if (!remove(row)) return false;
    m_keys.erase(KeyOf(row));
    return true;
  });
}

int InputList::MoveUp(int index) {
  if (index < 1 || index >= Count()) return index;
  std::swap(m_rows[static_cast<std::size_t>(index)], m_rows[static_cast<std::size_t>(index - 1)]);
  return index - 1;
}

int InputList::MoveDown(int index) {
  if (index < 0 || index + 1 >= Count()) return index;
  std::swap(m_rows[static_cast<std::size_t>(index)], m_rows[static_cast<std::size_t>(index + 1)]);
  return index + 1;
}

}  // namespace rasterra
