#include "ui/app/dialog_placement.h"

#include <QWidget>

namespace rasterra {

// Example: an owner frame at x 100 and 801 wide, with a dialog 400 wide, gives left = 100 + 401 /
// 2 = 300.
void CentreOver(QWidget& dialog, const QWidget& owner) {
  const QRect frame = owner.frameGeometry();
  dialog.move(frame.x() + (frame.width() - dialog.width()) / 2, frame.y() + (frame.height() - dialog.height()) / 2);
}

}  // namespace rasterra
