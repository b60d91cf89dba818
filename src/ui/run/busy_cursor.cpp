/*
 * Counts nested busy entries in one global depth. Only the first entry sets the override cursor,
 * and only the last matching leave restores it.
 */
#include "ui/run/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace rasterra {

namespace {
int g_depth = 0;  // touched on the GUI thread only
}

void EnterBusyCursor() {
  if (g_depth++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

void LeaveBusyCursor() {
  if (g_depth == 0) return;
  if (--g_depth == 0) QGuiApplication::restoreOverrideCursor();
}

int BusyCursorDepth() { return g_depth; }

}  // namespace rasterra
