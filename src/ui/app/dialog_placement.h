#pragma once

class QWidget;

namespace rasterra {

/// Places a dialog centred over its owner window: top = owner's top +
/// (owner's height - dialog's height) / 2, left likewise, halves truncated.
void CentreOver(QWidget& dialog, const QWidget& owner);

}  // namespace rasterra
