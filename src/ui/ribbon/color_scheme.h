#pragma once

#include <QString>

namespace rasterra {

/// The ribbon's style sheet for a colour scheme name ("White", "Blue" ...,
/// any case); the "White" sheet for a name without one of its own. Touch
/// mode adds its larger paddings.
QString RibbonStyleSheet(const QString& schemeName, bool touchMode);

}  // namespace rasterra
