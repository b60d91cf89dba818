/*
 * Holds the images a batch converts, with each row's name, folder, size, dates, search root and
 * batch number. A set of folder-and-name keys is kept in step with the rows, so a file already
 * listed is refused. Files arrive one at a time, as path lists or through a FileFinder folder
 * search, and each must exist and carry a supported extension. Every removal also erases the row's
 * key, so the file can be added again later. The index-based move and remove methods return the
 * index or indexes to select afterwards.
 */
#include "engine/input_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/natural_order.h"
#include "engine/output_naming.h"
#include "engine/platform.h"

namespace rasterra {

const std::vector<std::string>& SupportedImageExts() {
  static const std::vector<std::string> extensions = {
      ".tif", ".tiff", ".fax", ".g3n", ".g3f", ".jpg", ".jpeg", ".jpe", ".pcx", ".bmp", ".dib",
      ".rle", ".ico",  ".cur", ".png", ".wmf", ".emf", ".tga",  ".targa", ".vda", ".icb", ".vst",
      ".pix", ".pxm",  ".ppm", ".pgm", ".pbm", ".jp2", ".j2k",  ".jpc", ".j2c", ".avi", ".gif",
      ".pam",
      // WebP, AVIF, HEIF, JPEG XL and the camera raw files LibRaw reads.
      ".webp", ".avif", ".avifs", ".heic", ".heif", ".hif", ".heics", ".heifs", ".jxl",
      ".dng", ".crw", ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".raf", ".orf", ".rw2", ".rwl",
      ".pef", ".srw", ".raw", ".x3f", ".mrw", ".dcr", ".kdc", ".erf", ".mef", ".mos", ".3fr", ".fff", ".iiq",
      ".bay"};
  return extensions;
}

bool IsSupportedImageExt(const std::string& path) {
  std::string ext = ExtensionOf(path);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& list = SupportedImageExts();
  // Matching is exact against the lower-case list, so only the extension's case is ignored; a path
  // with no extension is rejected.
  return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}

std::string FileSizeText(std::int64_t bytes) {
  char buffer[64];
  // Always kilobytes with two decimals: 1536 bytes gives "1.50 KB", 0 bytes "0.00 KB".
  std::snprintf(buffer, sizeof buffer, "%4.2f KB", static_cast<double>(bytes) / 1024.0);
  return buffer;
}

bool InputList::AddFile(const std::string& path, const std::string& root) {
  std::error_code ec;
  // The error-code overload makes a missing or unreadable path a plain rejection rather than an
  // exception.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  if (!IsSupportedImageExt(path)) return false;
  InputRow row;
  row.fileName = FileNameOf(path);
  row.folder = FolderOf(path);
  row.root = root;
  // The key is claimed before the size and dates are read, so a duplicate costs no further file
  // access; a failed insert means that folder and name are already listed.
  if (!m_keys.insert(KeyOf(row)).second) return false;
  row.size = GetFileSize64(path);
  row.sizeText = FileSizeText(row.size);
  row.modified = GetFileDateTime(path, 2);
  row.created = GetFileDateTime(path, 0);
  m_rows.push_back(std::move(row));
  return true;
}

int InputList::AddFiles(const std::vector<std::string>& paths, const std::string& root) {
  int added = 0;
  for (const std::string& path : paths) added += AddFile(path, root) ? 1 : 0;
  return added;
}

int InputList::SearchFolder(const std::string& folder, FileFinder& finder, const std::string& outputFolder) {
  std::vector<std::string> patterns;
  for (const std::string& ext : SupportedImageExts()) patterns.push_back("*" + ext);
  // With the separator appended, every row found through this folder stores the same root however
  // the folder was typed.
  const std::string root = AddTrailingPathSeparator(folder);
  finder.Start(root, std::move(patterns), outputFolder);
  int added = 0;
  while (auto match = finder.Next()) added += AddFile(*match, root) ? 1 : 0;
  return added;
}

int InputList::Remove(int index) {
  // An index outside the list removes nothing and is returned as given.
  if (index < 0 || index >= Count()) return index;
  m_keys.erase(KeyOf(m_rows[static_cast<std::size_t>(index)]));
  m_rows.erase(m_rows.begin() + index);
  if (m_rows.empty()) return -1;
  // The row that moved into the removed place is selected; removing index 2 of three rows selects
  // index 1.
  return std::min(index, Count() - 1);
}

void InputList::RemoveRowsIf(const std::function<bool(const InputRow&)>& remove) {
  std::erase_if(m_rows, [&](const InputRow& row) {
    if (!remove(row)) return false;
    // The key goes with the row, so the file can be listed again.
    m_keys.erase(KeyOf(row));
    return true;
  });
}

void InputList::NumberRows() {
  for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i].number = static_cast<int>(i) + 1;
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

namespace {

std::vector<bool> Marked(const std::vector<int>& indexes, int count) {
  std::vector<bool> marked(static_cast<std::size_t>(count), false);
  // Out-of-range indexes are ignored, and repeats collapse into one mark.
  for (int index : indexes)
    if (index >= 0 && index < count) marked[static_cast<std::size_t>(index)] = true;
  return marked;
}

std::vector<int> MarkedIndexes(const std::vector<bool>& marked) {
  std::vector<int> indexes;
  for (std::size_t i = 0; i < marked.size(); ++i)
    if (marked[i]) indexes.push_back(static_cast<int>(i));
  return indexes;
}

std::string LowerExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // Text after the last dot; a name without a dot gives an empty extension, which sorts before
  // every other type.
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

int InputList::RemoveRows(const std::vector<int>& indexes) {
  const std::vector<bool> marked = Marked(indexes, Count());
  const std::vector<int> removed = MarkedIndexes(marked);
  // With nothing valid to remove, the first row is selected, or -1 for an empty list.
  if (removed.empty()) return Count() > 0 ? 0 : -1;
  std::vector<InputRow> kept;
  kept.reserve(m_rows.size() - removed.size());
  // Building a new vector removes all marked rows in one pass instead of one erase per row.
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (marked[i])
      m_keys.erase(KeyOf(m_rows[i]));
    else
      kept.push_back(std::move(m_rows[i]));
  }
  m_rows = std::move(kept);
  if (m_rows.empty()) return -1;
  // With five rows and indexes {3, 1}, rows 1 and 3 go and index 1, now holding the old row 2, is
  // selected.
  return std::min(removed.front(), Count() - 1);
}

std::vector<int> InputList::MoveRowsUp(const std::vector<int>& indexes) {
  std::vector<bool> marked = Marked(indexes, Count());
  // Scanning in ascending order lets a block move whole: with marks {1, 2}, row 1 swaps up first,
  // freeing index 1 for row 2; a mark at index 0 holds every row marked directly after it.
  for (std::size_t i = 1; i < marked.size(); ++i) {
    if (marked[i] && !marked[i - 1]) {
      std::swap(m_rows[i], m_rows[i - 1]);
      marked[i - 1] = true;
      marked[i] = false;
    }
  }
  return MarkedIndexes(marked);
}

std::vector<int> InputList::MoveRowsDown(const std::vector<int>& indexes) {
  std::vector<bool> marked = Marked(indexes, Count());
  // Mirrors MoveRowsUp, scanning from the end so a block moves down whole and a mark on the last
  // row holds those marked directly before it.
  for (std::size_t i = marked.size(); i-- > 1;) {
    if (marked[i - 1] && !marked[i]) {
      std::swap(m_rows[i], m_rows[i - 1]);
      marked[i] = true;
      marked[i - 1] = false;
    }
  }
  return MarkedIndexes(marked);
}

void InputList::Sort(InputSortKey key) {
  auto byName = [](const InputRow& a, const InputRow& b) { return NaturalLess(a.fileName, b.fileName); };
  // Only Name, Folder and Type break ties by name; equal sizes or dates keep their current order
  // through the stable sort.
  auto less = [&](const InputRow& a, const InputRow& b) {
    switch (key) {
      case InputSortKey::Name: return byName(a, b);
      case InputSortKey::Folder:
        if (a.folder != b.folder) return NaturalLess(a.folder, b.folder);
        return byName(a, b);
      case InputSortKey::Size: return a.size < b.size;
      case InputSortKey::Date: return a.modified < b.modified;
      case InputSortKey::Type: {
        const std::string x = LowerExtension(a.fileName);
        const std::string y = LowerExtension(b.fileName);
        // Extensions compare byte by byte, not in natural order.
        if (x != y) return x < y;
        return byName(a, b);
      }
    }
    // Reached only for a key outside the enum; every pair then compares equal, and the stable sort
    // keeps the order.
    return false;
  };
  std::stable_sort(m_rows.begin(), m_rows.end(), less);
}

}  // namespace rasterra
