#include "ui/ribbon/color_scheme.h"

#include <QFile>

namespace rasterra {
namespace {

QString ReadResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString RibbonStyleSheet(const QString& schemeName, bool touchMode) {
  QString sheet = ReadResource(QStringLiteral(":/schemes/") + schemeName.toLower() + QStringLiteral(".qss"));
  if (sheet.isEmpty()) sheet = ReadResource(QStringLiteral(":/schemes/white.qss"));
  if (touchMode) sheet += ReadResource(QStringLiteral(":/schemes/touch.qss"));
  return sheet;
}

}  // namespace rasterra
