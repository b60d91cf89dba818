#include "ui/ribbon/command_icons.h"

#include <QDir>
#include <QFile>

namespace rasterra {
namespace {

const QString kIconFolder = QStringLiteral(":/icons/");

}  // namespace

QIcon CommandIcon(const QString& name) {
  const QString path = kIconFolder + name + QStringLiteral(".svg");
  // QIcon renders SVG files through the SVG icon engine: crisp at every
  // size and device pixel ratio, with a generated disabled look.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QStringList CommandIconNames() {
  QStringList names = QDir(kIconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  for (QString& name : names) name.chop(4);
  return names;
}

}  // namespace rasterra
