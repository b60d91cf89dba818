#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace rasterra {

class RibbonButton;

/// A captioned group of a ribbon tab: columns of one large button or up to
/// three small buttons, separated by vertical lines where asked.
class RibbonGroup : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);

  /// A 32 px icon above a caption that may wrap to two lines.
  QToolButton* AddLargeButton(QAction* action, const QString& keyTip = {});
  /// A 16 px icon left of the caption; three stack in one column.
  QToolButton* AddSmallButton(QAction* action, const QString& keyTip = {});
  /// Ends the current column with a vertical line.
  void AddSeparator();
  /// A widget of its own (a gallery, a box) in a column of its own.
  void AddWidget(QWidget* widget);

  QString Caption() const { return m_caption; }
  QList<RibbonButton*> Buttons() const { return m_buttons; }

  void SetTouchMode(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* SmallColumn();
  void EndColumn();

  QString m_caption;
  QHBoxLayout* m_columns = nullptr;
  QVBoxLayout* m_smallColumn = nullptr;
  int m_smallInColumn = 0;
  QLabel* m_captionLabel = nullptr;
  QList<RibbonButton*> m_buttons;
  QList<QWidget*> m_smallColumns;
  bool m_touchMode = false;
};

}  // namespace rasterra
