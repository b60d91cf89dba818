#pragma once

#include <functional>

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace rasterra {

/// Moving and resizing of a frameless window whose ribbon draws the caption:
/// a press within the border band starts a system resize at those edges, a
/// press on the caption a system move, a double click on the caption
/// maximises or restores. The platform does the moving (X11 and Wayland alike).
class RibbonWindowFrame : public QObject {
  Q_OBJECT

 public:
  /// `caption` is the widget whose empty area moves the window.
  RibbonWindowFrame(QWidget* window, QWidget* caption);

  void SetEnabled(bool on);
  bool IsEnabled() const { return m_enabled; }

  /// The edges a point of a window of `size` lies on, within `border` pixels.
  static Qt::Edges EdgesAt(const QPoint& pos, const QSize& size, int border);
  /// Width of the band along the window's edges that resizes it.
  static int BorderWidth();

  /// The platform calls; tests replace them.
  std::function<bool(Qt::Edges)> StartResize;
  std::function<bool()> StartMove;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool OnCaption(QWidget* target) const;
  void UpdateCursor(Qt::Edges edges);

  QPointer<QWidget> m_window;
  QPointer<QWidget> m_caption;
  bool m_enabled = false;
  bool m_cursorSet = false;
  // A press on the caption becomes a move once the mouse travels.
  bool m_movePending = false;
  QPoint m_pressPos;
};

}  // namespace rasterra
