#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace rasterra {

struct TGlobalVars;

/// Offers to open the output folder when a run is complete. "Don't ask me
/// again" writes `PromptOpenOuput` (inverted) at every click, whatever
/// button then closes the dialog.
class TFormOpenOutputConfirmation : public QDialog {
  Q_OBJECT

 public:
  explicit TFormOpenOutputConfirmation(TGlobalVars& vars, QWidget* parent = nullptr);

  QCheckBox* DontAskAgain() const { return m_dontAsk; }
  QPushButton* OpenButton() const { return m_open; }
  QPushButton* CancelButton() const { return m_cancel; }

 private:
  QCheckBox* m_dontAsk = nullptr;
  QPushButton* m_open = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace rasterra
