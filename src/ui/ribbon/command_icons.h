#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace rasterra {

/// The command icon of that name ("add-files", "zoom-in", "scheme-white" ...)
/// from the application's SVG icons, sharp at every size and drawn in light
/// colours while a dark colour scheme is in force; a null icon for an
/// unknown name.
QIcon CommandIcon(const QString& name);

/// Every icon name the application carries.
QStringList CommandIconNames();

}  // namespace rasterra
