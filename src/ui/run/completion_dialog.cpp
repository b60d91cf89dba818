/*
 * Builds the dialog that asks, once a run has ended, whether to open the output folder: a 48-pixel
 * icon beside the run's message, a "Don't ask me again" box tied to the caller's settings, and
 * Open and Cancel buttons, all in a grid of fixed size. The box is stored inverted, so a ticked
 * box turns the prompt off.
 */
#include "ui/run/completion_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/globals.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {
// The title compares the message with this exact text; any other message, such as one giving
// counts of failed or skipped rows, gets the plainer title.
const QString kComplete = "Conversion is complete.";
}  // namespace

TFormOpenOutputConfirmation::TFormOpenOutputConfirmation(TGlobalVars& vars, const QString& message, QWidget* parent)
    : QDialog(parent) {
  // A run where rows failed or were skipped is not called complete.
  setWindowTitle(message == kComplete ? "Conversion is complete" : "Conversion finished");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));

  auto* picture = new QLabel(this);
  picture->setPixmap(CommandIcon("open-output-folder").pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop);
  m_text = new QLabel(message + " Do you want to open output folder?", this);
  m_text->setWordWrap(true);
  m_text->setMinimumWidth(300);
  m_dontAsk = new QCheckBox("Don't ask me again", this);
  // The box starts ticked when prompting is already off, so it shows the stored setting.
  m_dontAsk->setChecked(!vars.PromptOpenOuput);
  connect(m_dontAsk, &QCheckBox::clicked, this, [&vars](bool checked) { vars.PromptOpenOuput = !checked; });

  auto* buttons = new QDialogButtonBox(this);
  m_open = buttons->addButton("&Open output folder", QDialogButtonBox::AcceptRole);
  m_cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  m_open->setDefault(true);
  // Open writes the setting from the box once more before closing, so the setting matches the box
  // whatever clicks came first.
  connect(buttons, &QDialogButtonBox::accepted, this, [this, &vars] {
    vars.PromptOpenOuput = !m_dontAsk->isChecked();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->setHorizontalSpacing(16);
  layout->addWidget(picture, 0, 0, 2, 1);
  layout->addWidget(m_text, 0, 1);
  layout->addWidget(m_dontAsk, 1, 1);
  layout->addWidget(buttons, 2, 0, 1, 2);
  // SetFixedSize holds the dialog at the layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TFormOpenOutputConfirmation::Text() const { return m_text->text(); }

}  // namespace rasterra
