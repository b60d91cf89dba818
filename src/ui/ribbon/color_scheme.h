#pragma once

#include <QList>
#include <QPalette>
#include <QString>

class QApplication;

namespace rasterra {
class RibbonGallery;
}

namespace rasterra {

/// One look the application offers: its name as stored in the settings,
/// its caption, and the name of its gallery glyph (empty for none).
struct ColorSchemeInfo {
  QString name;
  QString caption;
  QString iconName;
};

/// The six colour schemes, in the order the gallery lists them.
const QList<ColorSchemeInfo>& ColorSchemes();
/// The platform's own looks the gallery lists after the schemes: Fusion and
/// a dark Fusion.
const QList<ColorSchemeInfo>& PlatformStyles();
/// The scheme's index in ColorSchemes(), comparing names without regard to
/// case; -1 when it is none of them.
int ColorSchemeIndex(const QString& name);

/// Fills a gallery with the six schemes and then the platform's looks,
/// each with its caption and glyph.
void AddColorSchemes(RibbonGallery& gallery);

/// The ribbon's style sheet for a colour scheme name (any case); the "White"
/// sheet for a name without one of its own, followed by the rules every
/// scheme shares. Touch mode adds its larger paddings.
QString RibbonStyleSheet(const QString& schemeName, bool touchMode);
/// The application palette of a colour scheme: Fusion's own palette with the
/// scheme's colours over it (unknown names keep Fusion's).
QPalette ColorSchemePalette(const QString& schemeName);
/// Gives the whole application the scheme: the Fusion style, the scheme's
/// palette and its style sheet.
void ApplyColorScheme(QApplication& app, const QString& schemeName, bool touchMode);

}  // namespace rasterra
