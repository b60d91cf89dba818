#pragma once

// Pieces the effects dialog's pages share.

#include <QLabel>
#include <QStringList>

namespace rasterra::effects_dialog {

/// The nine anchors of a watermark, in the order of their index.
const QStringList& PositionNames();

/// A label that focuses `buddy` by its accelerator.
QLabel* Caption(const QString& text, QWidget* buddy);

}  // namespace rasterra::effects_dialog
