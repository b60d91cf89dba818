#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace rasterra {

class RibbonGroup;

/// One page of the ribbon: groups side by side, left aligned.
class RibbonTab : public QWidget {
  Q_OBJECT

 public:
  RibbonTab(const QString& caption, const QString& keyTip, QWidget* parent = nullptr);

  RibbonGroup* AddGroup(const QString& caption);
  QList<RibbonGroup*> Groups() const { return m_groups; }
  QString Caption() const { return m_caption; }
  QString KeyTip() const { return m_keyTip; }

  /// Passes the touch mode on to the groups.
  void SetTouchMode(bool on);

 private:
  QString m_caption;
  QString m_keyTip;
  QHBoxLayout* m_layout = nullptr;
  QList<RibbonGroup*> m_groups;
  bool m_touchMode = false;
};

}  // namespace rasterra
