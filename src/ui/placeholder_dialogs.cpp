/*
 * Shows modal information boxes, titled with the application's display name, that describe dialogs
 * still to come.
 */
#include "ui/placeholder_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace rasterra {

namespace {

void ShowPlaceholder(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
  // exec blocks until the user presses OK.
  box.exec();
}

}  // namespace

void ShowEffectsPlaceholder(QWidget* owner) {
  ShowPlaceholder(owner,
                  "The Effects dialog will be here: resize with a choice of resampling filters, flip, rotate, "
                  "an image watermark and a text watermark, with a before and after preview.");
}

}  // namespace rasterra
