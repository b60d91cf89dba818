#pragma once

#include <QAbstractScrollArea>

namespace rasterra {

class LogModel;

/// Shows a log model of any length: it paints only the rows in sight, all
/// of one height, so adding lines or scrolling costs the same with ten
/// lines or a million. It follows the end while scrolled to it. Rows are
/// picked with the mouse (Shift extends) or Ctrl+A and copied with Ctrl+C;
/// a row's tooltip shows the reason behind it.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  void SetModel(LogModel* model);
  LogModel* model() const { return m_model; }
  /// The lines picked, in order.
  QStringList SelectedLines() const;
  void ScrollToEnd();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int RowHeight() const;
  int RowAt(int y) const;
  void UpdateScrollBars();
  void RowsAdded(int first, int last);

  LogModel* m_model = nullptr;
  int m_anchor = -1;  // the picked rows run from m_anchor to m_current
  int m_current = -1;
  int m_longestLine = 0;  // characters, for the horizontal range
};

}  // namespace rasterra
