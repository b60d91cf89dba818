#pragma once

class QWidget;

namespace rasterra {

/// The dialogs that are still to come say what they will hold.
void ShowEffectsPlaceholder(QWidget* owner);
void ShowEncoderSettingsPlaceholder(QWidget* owner);
void ShowOptionsPlaceholder(QWidget* owner);

}  // namespace rasterra
