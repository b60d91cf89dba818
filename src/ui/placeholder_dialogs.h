#pragma once

class QWidget;

namespace rasterra {

/// The dialogs that are still to come say what they will hold.
void ShowEffectsPlaceholder(QWidget* owner);

}  // namespace rasterra
