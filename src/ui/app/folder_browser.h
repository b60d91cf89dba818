#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace rasterra {

/// The folder chooser every folder choice uses: the folder picked, without
/// a trailing "/" (except the root), or nothing when the user cancelled.
std::optional<std::string> BrowseForFolder(QWidget* owner, const QString& title, const std::string& initialFolder);

}  // namespace rasterra
