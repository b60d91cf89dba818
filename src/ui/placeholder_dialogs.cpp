#include "ui/placeholder_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace rasterra {

namespace {

void ShowPlaceholder(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace

void ShowEffectsPlaceholder(QWidget* owner) {
  ShowPlaceholder(owner,
                  "The Effects dialog will be here: resize with a choice of resampling filters, flip, rotate, "
                  "an image watermark and a text watermark, with a before and after preview.");
}

void ShowEncoderSettingsPlaceholder(QWidget* owner) {
  ShowPlaceholder(owner,
                  "The Output Format Settings dialog will be here: the colours of BMP and GIF, the JPEG quality, "
                  "the PNG compression level and the TIFF compression.");
}

void ShowOptionsPlaceholder(QWidget* owner) {
  ShowPlaceholder(owner,
                  "The Options dialog will be here: the output folder, what to do when an output file exists, "
                  "and the prompts and the sound at the end of a run.");
}

}  // namespace rasterra
