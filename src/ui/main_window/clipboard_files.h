#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace rasterra {

/// Local paths that copied or dropped data names, in their order: the URLs
/// of "text/uri-list", else those of "x-special/gnome-copied-files" (whose
/// first line says "copy" or "cut"). Empty when it names no local file.
std::vector<std::string> FilePathsOf(const QMimeData* data);

/// True when any path is an existing folder or has a supported image
/// extension (files are not tested for existence).
bool HasUsableFiles(const std::vector<std::string>& paths);

}  // namespace rasterra
