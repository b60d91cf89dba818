#pragma once

#include <QList>
#include <QMenu>

class QHBoxLayout;

namespace rasterra {

class RibbonButton;

/// A context menu with a mini toolbar above its items: a strip of small
/// icon buttons for the most used commands, then the menu as usual.
class MiniToolBarMenu : public QMenu {
  Q_OBJECT

 public:
  explicit MiniToolBarMenu(QWidget* parent = nullptr);

  /// Adds an icon button to the mini toolbar.
  void AddToolBarAction(QAction* action);
  QList<RibbonButton*> ToolBarButtons() const { return m_buttons; }
  QWidget* ToolBar() const { return m_toolBar; }

  void SetTouchMode(bool on);

 private:
  QWidget* m_toolBar = nullptr;
  QHBoxLayout* m_layout = nullptr;
  QList<RibbonButton*> m_buttons;
};

}  // namespace rasterra
