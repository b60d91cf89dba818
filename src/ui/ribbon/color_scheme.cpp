/*
 * Supplies the application's looks: six ribbon colour schemes plus Fusion and a dark Fusion. For
 * each look it builds the ribbon style sheet from resource files and a palette from a ".palette"
 * resource laid over Fusion's standard palette. ApplyColorScheme sets the Fusion style once per
 * process and then sets the chosen palette and sheet on the whole application.
 */
#include "ui/ribbon/color_scheme.h"

#include <QApplication>
#include <QFile>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/ribbon_gallery.h"

namespace rasterra {
namespace {

const QString kFusion = QStringLiteral("Fusion");
const QString kFusionDark = QStringLiteral("FusionDark");

QString ReadResource(const QString& path) {
  QFile file(path);
  // A resource that is missing or unreadable gives an empty string, which callers treat as "none".
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The ribbon sheet a look wears: the platform's own looks borrow the
// "White" and "Black" ribbons.
QString SheetName(const QString& schemeName) {
  if (schemeName.compare(kFusionDark, Qt::CaseInsensitive) == 0) return QStringLiteral("black");
  if (schemeName.compare(kFusion, Qt::CaseInsensitive) == 0) return QStringLiteral("white");
  // Any other name is lowercased, so "DarkGray" reads ":/schemes/darkgray.qss".
  return schemeName.toLower();
}

QPalette FusionPalette() {
  // Created on the first call and kept for the rest of the process; if the style cannot be
  // created, the default palette is returned instead.
  static QStyle* fusion = QStyleFactory::create(kFusion);
  return fusion != nullptr ? fusion->standardPalette() : QPalette();
}

}  // namespace

const QList<ColorSchemeInfo>& ColorSchemes() {
  static const QList<ColorSchemeInfo> schemes{
      {"Blue", "Blue", "scheme-blue"},
      {"Black", "Black", "scheme-black"},
      {"Silver", "Silver", "scheme-silver"},
      {"DarkGray", "Dark Gray", "scheme-darkgray"},
      {"LightGray", "Light Gray", "scheme-lightgray"},
      {"White", "White", "scheme-white"},
  };
  return schemes;
}

const QList<ColorSchemeInfo>& PlatformStyles() {
  static const QList<ColorSchemeInfo> styles{
      {kFusion, "Fusion", "scheme-fusion"},
      {kFusionDark, "Fusion Dark", "scheme-fusiondark"},
  };
  return styles;
}

int ColorSchemeIndex(const QString& name) {
  const QList<ColorSchemeInfo>& schemes = ColorSchemes();
  for (qsizetype i = 0; i < schemes.size(); ++i) {
    // For example, "silver" gives 2, and "Fusion" gives -1 because the platform styles are not in
    // this list.
    if (schemes[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

void AddColorSchemes(RibbonGallery& gallery) {
  for (const QList<ColorSchemeInfo>* list : {&ColorSchemes(), &PlatformStyles()}) {
    for (const ColorSchemeInfo& look : *list) gallery.AddItem(look.name, look.caption, CommandIcon(look.iconName));
  }
}

QString RibbonStyleSheet(const QString& schemeName, bool touchMode) {
  QString sheet = ReadResource(QStringLiteral(":/schemes/") + SheetName(schemeName) + QStringLiteral(".qss"));
  // A name with no sheet of its own, or with an empty one, gets the White sheet.
  if (sheet.isEmpty()) sheet = ReadResource(QStringLiteral(":/schemes/white.qss"));
  sheet += ReadResource(QStringLiteral(":/schemes/common.qss"));
  if (touchMode) sheet += ReadResource(QStringLiteral(":/schemes/touch.qss"));
  return sheet;
}

QPalette ColorSchemePalette(const QString& schemeName) {
  QPalette palette = FusionPalette();
  // Lines "Role=#rrggbb" set the role in every state; "Disabled.Role=..."
  // only for disabled widgets. Comments start with "#".
  const QString text = ReadResource(QStringLiteral(":/schemes/") + schemeName.toLower() + QStringLiteral(".palette"));
  const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    const QString line = rawLine.trimmed();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || equals < 0) continue;
    QString key = line.left(equals).trimmed();
    const QColor color(line.mid(equals + 1).trimmed());
    const bool disabledOnly = key.startsWith(QStringLiteral("Disabled."));
    // Removes the 9 characters of "Disabled.", so "Disabled.WindowText" becomes "WindowText".
    if (disabledOnly) key = key.mid(9);
    bool known = false;
    // Role names are matched against the enum's key names, so a misspelt role or a colour that
    // does not parse skips the line.
    const int role = roles.keyToValue(key.toLatin1().constData(), &known);
    if (!known || !color.isValid()) continue;
    if (disabledOnly) {
      palette.setColor(QPalette::Disabled, static_cast<QPalette::ColorRole>(role), color);
    } else {
      // This sets every colour group, Disabled included, so a plain line overrides an earlier
      // "Disabled." line for the same role; lines apply in file order.
      palette.setColor(static_cast<QPalette::ColorRole>(role), color);
    }
  }
  return palette;
}

void ApplyColorScheme(QApplication& app, const QString& schemeName, bool touchMode) {
  // Fusion draws every control from the palette, so a dark palette gives
  // dark controls everywhere. Set once: with a style sheet in force the
  // application's style is the sheet's wrapper around it.
  static const bool fusionSet = [&app] {
    // Runs only on the first call to ApplyColorScheme.
    app.setStyle(kFusion);
    return true;
  }();
  Q_UNUSED(fusionSet);
  app.setPalette(ColorSchemePalette(schemeName));
  // The palette is set before the sheet.
  app.setStyleSheet(RibbonStyleSheet(schemeName, touchMode));
}

}  // namespace rasterra
