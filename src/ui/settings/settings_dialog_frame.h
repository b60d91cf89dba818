#pragma once

class QDialog;
class QDialogButtonBox;
class QString;

namespace rasterra {

/// The frame every settings dialog shares: its caption, the general font,
/// a fixed size with only a close box.
void SetUpSettingsDialog(QDialog& dialog, const QString& title);

/// "&OK" (the default button) and "&Cancel", closing the dialog with their result.
QDialogButtonBox* OkCancelButtons(QDialog& dialog);

}  // namespace rasterra
