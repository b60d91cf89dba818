#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace rasterra {

struct TGlobalVars;

/// Offers to open the output folder when a run has ended. `message` says
/// how it went ("Conversion is complete." or the counts). "Don't ask me
/// again" writes `PromptOpenOuput` (inverted) at every click, whatever
/// button then closes the dialog.
class TFormOpenOutputConfirmation : public QDialog {
  Q_OBJECT

 public:
  TFormOpenOutputConfirmation(TGlobalVars& vars, const QString& message, QWidget* parent = nullptr);

  QString Text() const;

  QCheckBox* DontAskAgain() const { return m_dontAsk; }
  QPushButton* OpenButton() const { return m_open; }
  QPushButton* CancelButton() const { return m_cancel; }

 private:
  QLabel* m_text = nullptr;
  QCheckBox* m_dontAsk = nullptr;
  QPushButton* m_open = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace rasterra
