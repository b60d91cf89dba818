#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;

namespace rasterra {

class RibbonButton;

/// A row of small icon-only buttons for the most used commands.
class QuickAccessToolBar : public QWidget {
  Q_OBJECT

 public:
  explicit QuickAccessToolBar(QWidget* parent = nullptr);

  void AddAction(QAction* action);
  QList<RibbonButton*> Buttons() const { return m_buttons; }

  void SetTouchMode(bool on);

 private:
  QHBoxLayout* m_layout = nullptr;
  QList<RibbonButton*> m_buttons;
  bool m_touchMode = false;
};

}  // namespace rasterra
