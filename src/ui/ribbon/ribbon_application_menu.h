#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QVBoxLayout;

namespace rasterra {

class RibbonButton;

/// The popup of the application button: a column of items with large icons
/// and captions, and a row of buttons at its foot.
class RibbonApplicationMenu : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonApplicationMenu(QWidget* parent = nullptr);

  void AddAction(QAction* action);
  void AddFooterAction(QAction* action);
  QList<RibbonButton*> Items() const { return m_items; }
  QList<RibbonButton*> FooterButtons() const { return m_footerButtons; }

  /// Shows the menu with its top left corner at `globalPos`.
  void Popup(const QPoint& globalPos);

  void SetTouchMode(bool on);

 signals:
  void Closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVBoxLayout* m_itemsLayout = nullptr;
  QHBoxLayout* m_footerLayout = nullptr;
  QList<RibbonButton*> m_items;
  QList<RibbonButton*> m_footerButtons;
};

}  // namespace rasterra
