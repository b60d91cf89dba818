#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QAction;

namespace rasterra {

/// A context menu of commands laid out around a ring: icons with their
/// captions, the item under the pointer or chosen with the arrow keys
/// highlighted, a close button in the middle. Enter or a click runs the
/// item, Esc or a click outside closes the menu.
class RadialMenu : public QWidget {
  Q_OBJECT
  // Colours the scheme's style sheet may set; invalid ones follow the palette.
  Q_PROPERTY(QColor ringColor READ RingColor WRITE SetRingColor)
  Q_PROPERTY(QColor ringBorderColor READ RingBorderColor WRITE SetRingBorderColor)
  Q_PROPERTY(QColor hoverColor READ HoverColor WRITE SetHoverColor)
  Q_PROPERTY(QColor accentColor READ AccentColor WRITE SetAccentColor)

 public:
  explicit RadialMenu(QWidget* parent = nullptr);

  void AddAction(QAction* action);
  QList<QAction*> Items() const { return m_items; }

  /// Shows the menu centred on `globalCentre`, kept on its screen.
  void Popup(const QPoint& globalCentre);

  /// The highlighted item, -1 for none.
  int CurrentIndex() const { return m_current; }
  void SetCurrentIndex(int index);
  /// The item at a point of the widget; -1 in the middle and outside the ring.
  int ItemAt(const QPoint& pos) const;
  /// Where item `index` draws its icon, in widget coordinates.
  QPoint ItemCentre(int index) const;

  void SetTouchMode(bool on);

  QColor RingColor() const;
  void SetRingColor(const QColor& c) { m_ringColor = c; }
  QColor RingBorderColor() const;
  void SetRingBorderColor(const QColor& c) { m_ringBorderColor = c; }
  QColor HoverColor() const;
  void SetHoverColor(const QColor& c) { m_hoverColor = c; }
  QColor AccentColor() const;
  void SetAccentColor(const QColor& c) { m_accentColor = c; }

  QSize sizeHint() const override;

 signals:
  void Closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int OuterRadius() const;
  int InnerRadius() const;
  void Step(int direction);
  void Run(int index);

  QList<QAction*> m_items;
  int m_current = -1;
  bool m_touchMode = false;
  QColor m_ringColor;
  QColor m_ringBorderColor;
  QColor m_hoverColor;
  QColor m_accentColor;
};

}  // namespace rasterra
