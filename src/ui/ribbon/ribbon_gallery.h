#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QActionGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace rasterra {

class RibbonButton;

/// A small in-ribbon gallery: a row of items, each a large glyph above its
/// caption, exactly one of them selected. Where the ribbon is too narrow for
/// the row, the compact form lists the items with their small glyphs in
/// columns of three, like small ribbon buttons. A gallery of commands keeps
/// no item chosen: each click triggers its item.
class RibbonGallery : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonGallery(QWidget* parent = nullptr);

  void AddItem(const QString& name, const QString& caption, const QIcon& icon);
  /// Removes every item.
  void Clear();
  /// True (the default): one item stays chosen. False: the items are
  /// commands; set before the items are added.
  void SetKeepsChoice(bool on) { m_keepsChoice = on; }
  /// What the gallery says while it has no items.
  void SetEmptyText(const QString& text);
  void SetCurrentName(const QString& name);
  QString CurrentName() const { return m_currentName; }
  QStringList Names() const;
  /// Icon edge in pixels: 48 (default) or 16 for a compact list.
  void SetItemIconSize(int pixels);

  void SetCompact(bool on);
  /// Keeps the compact form at any width: for items known by their names
  /// (presets) rather than by their glyphs.
  void SetAlwaysCompact(bool on);
  bool IsCompact() const { return m_compact; }
  /// The size of the full row, whichever form shows now.
  QSize FullSizeHint() const;

  Q_INVOKABLE void SetTouchMode(bool on);

 signals:
  void CurrentNameChanged(const QString& name);
  /// Items were added or removed: the gallery's size may have changed.
  void ItemsChanged();
  /// An item was clicked, chosen already or not.
  void ItemTriggered(const QString& name);
  /// The context menu of an item was asked for at `globalPosition`.
  void ItemContextMenuRequested(const QString& name, const QPoint& globalPosition);

 private:
  void ConnectContextMenu(RibbonButton* button, const QString& name);

  struct Item {
    QString name;
    RibbonButton* button = nullptr;       // in the full row
    RibbonButton* smallButton = nullptr;  // in the compact columns
  };

  QWidget* m_row = nullptr;
  QHBoxLayout* m_layout = nullptr;
  QWidget* m_columns = nullptr;
  QGridLayout* m_grid = nullptr;
  bool m_compact = false;
  bool m_alwaysCompact = false;
  QActionGroup* m_group = nullptr;
  QLabel* m_empty = nullptr;
  bool m_keepsChoice = true;
  QList<Item> m_items;
  QString m_currentName;
  int m_iconSize = 48;
  bool m_touchMode = false;
};

}  // namespace rasterra
