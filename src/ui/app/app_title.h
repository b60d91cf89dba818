#pragma once

#include <QString>

namespace rasterra {

/// The application title from the branding file, the caption of the
/// program's message boxes. Kept apart from Qt's application display name,
/// which the platform would append to every window caption.
void SetApplicationTitle(const QString& title);
/// The title set, "Rasterra" before any is.
QString ApplicationTitle();

}  // namespace rasterra
