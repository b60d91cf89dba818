/*
 * Turns copied or dropped MIME data into local file paths and tests whether any of them is worth
 * adding. A URL list wins when present; only without one is the GNOME copied-files text parsed,
 * its first line skipped.
 */
#include "ui/main_window/clipboard_files.h"

#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "engine/input_list.h"

namespace rasterra {

namespace {

constexpr const char* kGnomeCopiedFiles = "x-special/gnome-copied-files";

// Drops any URL that is not a file: URL, so remote links never become paths.
void AppendLocalFile(const QUrl& url, std::vector<std::string>& paths) {
  if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
}

}  // namespace

std::vector<std::string> FilePathsOf(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data) return paths;
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls()) AppendLocalFile(url, paths);
    return paths;
  }
  if (data->hasFormat(kGnomeCopiedFiles)) {
    const QStringList lines = QString::fromUtf8(data->data(kGnomeCopiedFiles)).split('\n', Qt::SkipEmptyParts);
    // Starts at index 1 because the first non-empty line is the copy or cut verb, not a path.
    for (qsizetype i = 1; i < lines.size(); ++i) AppendLocalFile(QUrl(lines[i].trimmed()), paths);
  }
  return paths;
}

bool HasUsableFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    // The error code keeps is_directory from throwing on a missing or unreadable path; such a path
    // then counts only by its extension.
    if (std::filesystem::is_directory(path, ec) || IsSupportedImageExt(path)) return true;
  }
  return false;
}

}  // namespace rasterra
