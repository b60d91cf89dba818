/*
 * Wraps Qt's directory chooser in std::optional. The empty string that Qt returns on cancel
 * becomes nothing.
 */
#include "ui/app/folder_browser.h"

#include <QFileDialog>

namespace rasterra {

std::optional<std::string> BrowseForFolder(QWidget* owner, const QString& title, const std::string& initialFolder) {
  // ShowDirsOnly keeps files out of the chooser, so only folders can be picked.
  const QString folder = QFileDialog::getExistingDirectory(owner, title, QString::fromStdString(initialFolder),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace rasterra
