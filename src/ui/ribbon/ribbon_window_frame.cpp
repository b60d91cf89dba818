/*
 * While enabled, filters mouse events application-wide to give a frameless window system move,
 * resize and double-click maximise. A left press within BorderWidth of the window's edge starts a
 * resize. A left press on the caption arms a pending move, which turns into StartMove once the
 * mouse has travelled the drag distance, and any release disarms it. Hovering without buttons sets
 * the matching resize cursor. StartResize and StartMove are std::function members set in the
 * constructor, so they can be swapped.
 */
#include "ui/ribbon/ribbon_window_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace rasterra {

RibbonWindowFrame::RibbonWindowFrame(QWidget* window, QWidget* caption)
    : QObject(caption), m_window(window), m_caption(caption) {
  // Returns false while the window is gone or has no native window handle yet.
  StartResize = [this](Qt::Edges edges) {
    return m_window != nullptr && m_window->windowHandle() != nullptr &&
           m_window->windowHandle()->startSystemResize(edges);
  };
  StartMove = [this] {
    return m_window != nullptr && m_window->windowHandle() != nullptr && m_window->windowHandle()->startSystemMove();
  };
}

void RibbonWindowFrame::SetEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  if (on) {
    // The filter has to be application-wide because the clicks land on the window's child widgets,
    // not on the window itself.
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    // Puts back any resize cursor the filter had set.
    UpdateCursor({});
  }
}

int RibbonWindowFrame::BorderWidth() { return 6; }

Qt::Edges RibbonWindowFrame::EdgesAt(const QPoint& pos, const QSize& size, int border) {
  Qt::Edges edges;
  // Points outside the window have no edges. For an 800×600 window with a border of 6: (3, 300)
  // gives LeftEdge, (797, 2) gives RightEdge|TopEdge, and (400, 300) gives none.
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return edges;
  if (pos.x() < border) edges |= Qt::LeftEdge;
  if (pos.x() >= size.width() - border) edges |= Qt::RightEdge;
  if (pos.y() < border) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

bool RibbonWindowFrame::OnCaption(QWidget* target) const {
  // The caption's own empty area and its labels move the window; its
  // buttons keep their clicks.
  if (m_caption == nullptr || target == nullptr) return false;
  // Buttons inside the caption keep their clicks, so they never start a move.
  if (qobject_cast<QAbstractButton*>(target) != nullptr) return false;
  return target == m_caption || m_caption->isAncestorOf(target);
}

void RibbonWindowFrame::UpdateCursor(Qt::Edges edges) {
  if (m_window == nullptr) return;
  Qt::CursorShape shape = Qt::ArrowCursor;
  // Corners are tested first so that they take a diagonal cursor. m_cursorSet makes unsetCursor
  // run only after this class has set a cursor itself.
  if ((edges & (Qt::LeftEdge | Qt::TopEdge)) == (Qt::LeftEdge | Qt::TopEdge) ||
      (edges & (Qt::RightEdge | Qt::BottomEdge)) == (Qt::RightEdge | Qt::BottomEdge)) {
    shape = Qt::SizeFDiagCursor;
  } else if ((edges & (Qt::RightEdge | Qt::TopEdge)) == (Qt::RightEdge | Qt::TopEdge) ||
             (edges & (Qt::LeftEdge | Qt::BottomEdge)) == (Qt::LeftEdge | Qt::BottomEdge)) {
    shape = Qt::SizeBDiagCursor;
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    shape = Qt::SizeHorCursor;
  } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    shape = Qt::SizeVerCursor;
  }
  if (edges) {
    m_window->setCursor(shape);
    m_cursorSet = true;
  } else if (m_cursorSet) {
    m_window->unsetCursor();
    m_cursorSet = false;
  }
}

bool RibbonWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Handled before the type filter, so every release disarms a pending move, even a release
  // outside the window.
  if (type == QEvent::MouseButtonRelease) m_movePending = false;
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
    return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Events for widgets of other top-level windows pass through untouched.
  if (m_window == nullptr || target == nullptr || target->window() != m_window) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // A maximised or full-screen window reports no edges, so it neither resizes nor shows a resize
  // cursor.
  const bool resizable = !m_window->isMaximized() && !m_window->isFullScreen();
  // Maps to window coordinates, so a child widget's event is measured against the window's own
  // edges.
  const QPoint pos = m_window->mapFromGlobal(mouse->globalPosition().toPoint());
  const Qt::Edges edges = resizable ? EdgesAt(pos, m_window->size(), BorderWidth()) : Qt::Edges();

  if (type == QEvent::MouseMove) {
    if (mouse->buttons() == Qt::NoButton) {
      UpdateCursor(edges);
    } else if (m_movePending && (mouse->buttons() & Qt::LeftButton) &&
               (mouse->globalPosition().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
      // Moving starts only once the mouse travels, so that a double click
      // on the caption still arrives.
      m_movePending = false;
      StartMove();
      return true;
    }
    return false;
  }
  // Only left presses and double clicks get past this point; a right press passes through to the
  // widget.
  if (mouse->button() != Qt::LeftButton) return false;
  // A resize takes precedence, so a press in the border band over the caption resizes rather than
  // moves.
  if (type == QEvent::MouseButtonPress && edges) {
    StartResize(edges);
    return true;
  }
  if (!OnCaption(target)) return false;
  if (type == QEvent::MouseButtonDblClick) {
    m_movePending = false;
    m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
    return true;
  }
  // The press is consumed, so caption labels never receive it. m_pressPos is the point from which
  // the drag distance is measured.
  m_movePending = true;
  m_pressPos = mouse->globalPosition().toPoint();
  return true;
}

}  // namespace rasterra
