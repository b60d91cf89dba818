#pragma once

// Pieces the effects dialog's pages share.

#include <QLabel>
#include <QStringList>

namespace rasterra::effects_dialog {

/// The nine anchors of a watermark, in the order of their index.
const QStringList& PositionNames();

/// A label that focuses `buddy` by its accelerator.
QLabel* Caption(const QString& text, QWidget* buddy);

/// Shows or hides a control that an effect's check box governs; hidden, it
/// keeps its place, so the dialog does not change size under the mouse.
void SetShown(QWidget* control, bool shown);

}  // namespace rasterra::effects_dialog
