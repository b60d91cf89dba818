#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QActionGroup;
class QHBoxLayout;

namespace rasterra {

class RibbonButton;

/// A small in-ribbon gallery: a row of items, each an icon above its
/// caption, exactly one of them selected.
class RibbonGallery : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonGallery(QWidget* parent = nullptr);

  void AddItem(const QString& name, const QString& caption, const QIcon& icon);
  void SetCurrentName(const QString& name);
  QString CurrentName() const { return m_currentName; }
  QStringList Names() const;
  /// Icon edge in pixels: 48 (default) or 16 for a compact list.
  void SetItemIconSize(int pixels);

  Q_INVOKABLE void SetTouchMode(bool on);

 signals:
  void CurrentNameChanged(const QString& name);

 private:
  struct Item {
    QString name;
    RibbonButton* button = nullptr;
  };

  QHBoxLayout* m_layout = nullptr;
  QActionGroup* m_group = nullptr;
  QList<Item> m_items;
  QString m_currentName;
  int m_iconSize = 48;
  bool m_touchMode = false;
};

}  // namespace rasterra
