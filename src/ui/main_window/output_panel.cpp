/*
 * Builds the output panel's widgets and keeps them and the shared settings record in step. The
 * constructor lays out an editable folder box, a format box and buttons bound to the main window's
 * actions, then connects the boxes' change signals to handlers that write the record at once.
 * LoadFromSettings must run once the record has been read: it refills the folder box with its
 * signals blocked, selects the stored format and then calls FormatChanged itself, so the
 * encoder-settings action follows the format. Browse asks through a replaceable chooser,
 * BrowseForFolder unless a test sets another.
 */
#include "ui/main_window/output_panel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "engine/globals.h"
#include "engine/output_naming.h"
#include "ui/app/folder_browser.h"
#include "ui/main_window/main_actions.h"

namespace rasterra {

namespace {

// The position of each caption is the format index kept in the record's OutputFormat and passed to
// HasEncoderSettings, so inserting an entry anywhere but the end shifts every later index.
constexpr const char* kOutputFormats[] = {
    "Bitmap files (*.bmp)", "JPEG files (*.jpg)", "PNG files (*.png)", "TIF Files (*.tif)",
    "GIF Files (*.gif)",    "PCX Files (*.pcx)",  "TGA Files (*.tga)",
    "WebP Files (*.webp)",  "AVIF Files (*.avif)", "JPEG XL Files (*.jxl)", "HEIC Files (*.heic)",
};

// A push button that runs an action and follows its enabled state.
QPushButton* ButtonFor(QAction* action, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setToolTip(action->toolTip());
  button->setEnabled(action->isEnabled());
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  // The button keeps following the action through its changed signal, so when FormatChanged
  // disables the encoder settings action, its button greys out too; the button is the connection's
  // context, so the link goes away with it.
  QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

}  // namespace

OutputPanel::OutputPanel(TGlobalVars& vars, const TMainActions& actions, QWidget* parent)
    : QWidget(parent), m_vars(vars), m_actions(actions), m_chooseFolder(BrowseForFolder) {
  setObjectName("outputPanel");
  auto* folderLabel = new QLabel("Output Folder:", this);
  m_folderBox = new QComboBox(this);
  m_folderBox->setEditable(true);
  // NoInsert keeps typed text out of the item list, so the box keeps only the two items
  // LoadFromSettings adds, while typed text still reaches FolderTextChanged through
  // currentTextChanged.
  m_folderBox->setInsertPolicy(QComboBox::NoInsert);
  m_folderBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_folderBox->setMinimumContentsLength(24);
  folderLabel->setBuddy(m_folderBox);
  m_browse = new QPushButton("Browse...", this);
  m_browse->setToolTip("Browse for output folder");

  auto* formatLabel = new QLabel("Output Format:", this);
  m_formatBox = new QComboBox(this);
  m_formatBox->setToolTip("Destination file type");
  for (const char* format : kOutputFormats) m_formatBox->addItem(format);
  formatLabel->setBuddy(m_formatBox);

  QPushButton* encoder = ButtonFor(actions.actEncoderSettings, "Encoder Settings...", this);
  QPushButton* effects = ButtonFor(actions.actEffects, "Effects...", this);
  QPushButton* openOutput = ButtonFor(actions.acOpenOutputFolder, "O&pen Output", this);

  auto* convert = new QToolButton(this);
  convert->setDefaultAction(actions.actConvert);
  convert->setObjectName("convertButton");
  convert->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  convert->setIconSize({32, 32});
  convert->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  convert->setMinimumWidth(88);
  QFont bold = convert->font();
  bold.setBold(true);
  convert->setFont(bold);

  auto* grid = new QGridLayout(this);
  grid->addWidget(folderLabel, 0, 0);
  grid->addWidget(m_folderBox, 0, 1, 1, 4);
  grid->addWidget(m_browse, 0, 5);
  grid->addWidget(formatLabel, 1, 0);
  grid->addWidget(m_formatBox, 1, 1);
  grid->addWidget(encoder, 1, 2);
  grid->addWidget(effects, 1, 3);
  grid->addWidget(openOutput, 1, 5);
  // The convert button spans both rows of the last column; column 4 is the only stretching one, so
  // extra width goes to the folder box, which spans columns 1 to 4.
  grid->addWidget(convert, 0, 6, 2, 1);
  grid->setColumnStretch(4, 1);
  m_formatBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  // These are connected only after the format box is filled, so the first addItem moving its index
  // from -1 to 0 does not write the record.
  connect(m_folderBox, &QComboBox::currentTextChanged, this, &OutputPanel::FolderTextChanged);
  connect(m_formatBox, &QComboBox::currentIndexChanged, this, &OutputPanel::FormatChanged);
  connect(m_browse, &QPushButton::clicked, this, &OutputPanel::Browse);
}

void OutputPanel::LoadFromSettings() {
  // The blocker stops clear and addItem from sending passing texts to FolderTextChanged, which
  // would overwrite the record's folder and flag while it is being shown.
  const QSignalBlocker blocker(m_folderBox);
  m_folderBox->clear();
  m_folderBox->addItem(kSameAsSourceImage);
  m_folderBox->addItem(QString::fromStdString(m_vars.OutputFolder));
  if (m_vars.OutputSameAsInput)
    m_folderBox->setCurrentIndex(0);
  else
    m_folderBox->setEditText(QString::fromStdString(m_vars.OutputFolder));

  const int format = m_vars.OutputFormat;
  // An out-of-range stored format leaves the box where it was; the call below then writes that
  // index back, e.g. a stored 20 with 11 items becomes 0 on the first load.
  if (format >= 0 && format < m_formatBox->count()) {
    const QSignalBlocker formatBlocker(m_formatBox);
    m_formatBox->setCurrentIndex(format);
  }
  // Called directly because the blocker swallowed the signal, and because no signal fires at all
  // when the index did not change.
  FormatChanged(m_formatBox->currentIndex());
}

void OutputPanel::FolderTextChanged(const QString& text) {
  // Choosing the first item only sets the flag: OutputFolder keeps the last real folder, which
  // Browse then starts from.
  if (text == kSameAsSourceImage) {
    m_vars.OutputSameAsInput = true;
    return;
  }
  m_vars.OutputSameAsInput = false;
  m_vars.OutputFolder = text.toStdString();
}

void OutputPanel::FormatChanged(int index) {
  // The range check keeps HasEncoderSettings to valid indices; the index itself is stored either
  // way.
  if (index >= 0 && index < m_formatBox->count())
    m_actions.actEncoderSettings->setEnabled(HasEncoderSettings(index));
  m_vars.OutputFormat = index;
}

void OutputPanel::Browse() {
  std::optional<std::string> folder = m_chooseFolder(window(), "Please select a folder", m_vars.OutputFolder);
  // An empty optional means no folder was chosen, and nothing changes.
  if (!folder) return;
  // The trailing separator is added before the text goes into the box, so the record stores the
  // folder with it; the next two lines write the record directly rather than relying on the
  // text-change signal firing.
  m_folderBox->setEditText(QString::fromStdString(AddTrailingPathSeparator(*folder)));
  m_vars.OutputFolder = m_folderBox->currentText().toStdString();
  m_vars.OutputSameAsInput = false;
}

}  // namespace rasterra
