#pragma once

#include <string>

namespace rasterra {

/// Hands a folder, document or web address to the desktop to open; a
/// relative document path is taken beside the program's data files.
/// Failures are not reported.
void OpenWithDesktop(const std::string& target);

/// Opens a file manager window on the file's folder with the file selected
/// (org.freedesktop.FileManager1.ShowItems); when no file manager answers,
/// opens the folder.
void ShowInFileManager(const std::string& filePath);

}  // namespace rasterra
