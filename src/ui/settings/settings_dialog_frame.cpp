/*
 * Gives every settings dialog the same frame: a caption, the system's general font and a
 * fixed-size window with only a title and a close box. It also supplies the shared OK/Cancel
 * button box, wired to accept and reject.
 */
#include "ui/settings/settings_dialog_frame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>

namespace rasterra {

void SetUpSettingsDialog(QDialog& dialog, const QString& title) {
  dialog.setWindowTitle(title);
  dialog.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
}

QDialogButtonBox* OkCancelButtons(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  // As the default button, OK is what Enter presses.
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace rasterra
