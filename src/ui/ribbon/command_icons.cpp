#include "ui/ribbon/command_icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace rasterra {
namespace {

const QString kIconFolder = QStringLiteral(":/icons/");

// The icons' palette and what each colour becomes on a dark colour scheme:
// ink and tint turn light, the accent brightens, so outlines stay visible.
constexpr std::pair<const char*, const char*> kDarkColors[] = {
    {"#3b4654", "#dfe5ec"},
    {"#e3e8ee", "#5a6573"},
    {"#1f6fd1", "#5aa2f2"},
};

bool DarkScheme() { return qApp != nullptr && qApp->palette().color(QPalette::Window).lightness() < 128; }

/// Renders a command icon's SVG at every size, in the light or dark
/// colours that the application's palette asks for at the time of drawing,
/// so icons follow a change of colour scheme without being made again.
class CommandIconEngine : public QIconEngine {
 public:
  CommandIconEngine(QString name, QByteArray svg, bool recolour)
      : m_name(std::move(name)), m_light(std::move(svg)), m_dark(m_light) {
    if (recolour) {
      for (const auto& [light, dark] : kDarkColors) m_dark.replace(light, dark);
    }
  }

  QIconEngine* clone() const override { return new CommandIconEngine(*this); }
  QString key() const override { return QStringLiteral("CommandIconEngine"); }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, pm);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    if (size.isEmpty()) return {};
    const bool dark = DarkScheme();
    const QString cacheKey = QStringLiteral("rasterra-icon-%1-%2x%3-%4-%5")
                                 .arg(m_name)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(int(mode))
                                 .arg(dark ? 1 : 0);
    QPixmap pm;
    if (QPixmapCache::find(cacheKey, &pm)) return pm;
    pm = QPixmap(size);
    pm.fill(Qt::transparent);
    {
      QPainter painter(&pm);
      QSvgRenderer renderer(dark ? m_dark : m_light);
      renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (mode != QIcon::Normal && qApp != nullptr) {
      QStyleOption option;
      option.palette = qApp->palette();
      const QPixmap generated = qApp->style()->generatedIconPixmap(mode, pm, &option);
      if (!generated.isNull()) pm = generated;
    }
    QPixmapCache::insert(cacheKey, pm);
    return pm;
  }

  // QIcon hands over the size in device pixels already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pm = pixmap(size, mode, state);
    pm.setDevicePixelRatio(scale);
    return pm;
  }

 private:
  QString m_name;
  QByteArray m_light;
  QByteArray m_dark;
};

}  // namespace

QIcon CommandIcon(const QString& name) {
  QFile file(kIconFolder + name + QStringLiteral(".svg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Scheme glyphs show the schemes' own colours and are never recoloured.
  const bool recolour = !name.startsWith(QStringLiteral("scheme-"));
  return QIcon(new CommandIconEngine(name, file.readAll(), recolour));
}

QStringList CommandIconNames() {
  QStringList names = QDir(kIconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  for (QString& name : names) name.chop(4);
  return names;
}

}  // namespace rasterra
