/*
 * Builds the output format settings dialog. Its first five tabs come from a table, each with one
 * labelled list whose selected index is stored in a TGlobalVars field through a pointer-to-member;
 * the PNG tab also has a row filter list. LibraryFormatPages appends its own tabs to the same tab
 * widget. Every tab starts hidden, and ShowOnlyPageOf reveals the one matching the output format.
 * ShowEncoderSettingsDialog fixes the order of calls: build, show the page, size, centre, Load,
 * run modal, and Store only on acceptance.
 */
#include "ui/settings/encoder_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/globals.h"
#include "ui/app/dialog_placement.h"
#include "ui/settings/settings_dialog_frame.h"

namespace rasterra {

namespace {

// colourHint adds a tooltip to the list. field holds the index of the selected entry, not the
// number the entry shows.
struct Page {
  const char* tab;
  const char* label;
  QStringList items;
  int TGlobalVars::* field;
  bool colourHint;
};

// Built once. The position in the array is both the tab index and the output format number
// ShowOnlyPageOf tests (0 to 4). For example, a JPGQualityIndex of 20 selects "80".
const std::array<Page, TFormFormatsettings::kPageCount>& EncoderPages() {
  static const std::array<Page, TFormFormatsettings::kPageCount> pages = {{
      {"BMP", "Colors:", {"24 Bit", "65536", "256", "16", "B/W"}, &TGlobalVars::BMPColorIndex, true},
      {"JPG",
       "JPEG Quality:",
       {"0",  "5",  "6",  "7",  "8",  "9",  "10", "15", "20", "25", "30", "35", "40",
        "45", "50", "55", "60", "65", "70", "75", "80", "85", "90", "95", "100"},
       &TGlobalVars::JPGQualityIndex,
       false},
      {"PNG", "PNG Compression:", {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"},
       &TGlobalVars::PNGCompressionIndex, false},
      {"TIF", "Tiff Compression:", {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX", "LZW", "PACKBITS"},
       &TGlobalVars::TIFFCompressionIndex, false},
      {"GIF", "Colors:", {"256", "128", "64", "32", "16", "8", "4", "B/W"}, &TGlobalVars::GIFColorIndex, true},
  }};
  return pages;
}

// The position of the PNG entry in EncoderPages, which is also its tab index.
constexpr int kPngPage = 2;

}  // namespace

TFormFormatsettings::TFormFormatsettings(TGlobalVars& vars, QWidget* parent) : QDialog(parent), m_vars(vars) {
  SetUpSettingsDialog(*this, "Output Format Settings");

  // Tabs are added in table order, so tab i is page i. LibraryFormatPages appends its tabs after
  // these.
  m_pages = new QTabWidget(this);
  for (int i = 0; i < kPageCount; ++i) {
    const Page& page = EncoderPages()[i];
    auto* widget = new QWidget;
    m_lists[i] = new QComboBox(widget);
    m_lists[i]->addItems(page.items);
    m_lists[i]->setMinimumWidth(160);
    if (page.colourHint) m_lists[i]->setToolTip("Destination file color");
    auto* form = new QFormLayout(widget);
    form->addRow(page.label, m_lists[i]);
    if (i == kPngPage) {
      m_pngFilter = new QComboBox(widget);
      m_pngFilter->addItems({"None", "Sub", "Up", "Average", "Paeth", "Adaptive"});
      m_pngFilter->setToolTip("Adaptive picks the filter that suits each row: smaller files, slower");
      form->addRow("Row Filter:", m_pngFilter);
    }
    m_pages->addTab(widget, page.tab);
    // Stays hidden until ShowOnlyPageOf picks it.
    m_pages->setTabVisible(i, false);
  }
  // Created after the loop so that its tabs follow index 4.
  m_laterPages = std::make_unique<LibraryFormatPages>(*m_pages);

  QDialogButtonBox* buttons = OkCancelButtons(*this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
  // A fixed size constraint makes the dialog fit the one page that is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFormFormatsettings::~TFormFormatsettings() = default;

void TFormFormatsettings::Load() {
  for (int i = 0; i < kPageCount; ++i) {
    const int index = m_vars.*EncoderPages()[i].field;
    // An index outside the list leaves it with no selection, which Store then saves as -1.
    m_lists[i]->setCurrentIndex(index >= 0 && index < m_lists[i]->count() ? index : -1);
  }
  const int filter = m_vars.PNGFilterIndex;
  // Unlike the five lists above, an unknown row filter falls back to the first entry instead of no
  // selection.
  m_pngFilter->setCurrentIndex(filter >= 0 && filter < m_pngFilter->count() ? filter : 0);
  m_laterPages->Load(m_vars);
}

void TFormFormatsettings::Store() {
  for (int i = 0; i < kPageCount; ++i) m_vars.*EncoderPages()[i].field = m_lists[i]->currentIndex();
  m_vars.PNGFilterIndex = m_pngFilter->currentIndex();
  m_laterPages->Store(m_vars);
}

void TFormFormatsettings::ShowOnlyPageOf(int outputFormat) {
  // Formats 0 to 4 map straight to tab indices. Later formats are offset into LibraryFormatPages,
  // which returns its own tab index. A format in neither range gives -1 and hides every tab.
  const int laterPage = outputFormat - LibraryFormatPages::kFirstOutputFormat;
  const int shown = outputFormat >= 0 && outputFormat < kPageCount ? outputFormat
                    : laterPage >= 0 && laterPage < LibraryFormatPages::kPageCount
                        ? m_laterPages->TabIndex(laterPage)
                        : -1;
  for (int i = 0; i < m_pages->count(); ++i) m_pages->setTabVisible(i, i == shown);
  if (shown >= 0) m_pages->setCurrentIndex(shown);
}

void ShowEncoderSettingsDialog(QWidget& owner, TGlobalVars& vars) {
  TFormFormatsettings dialog(vars, &owner);
  // Runs before adjustSize so the dialog is sized for the visible page alone.
  dialog.ShowOnlyPageOf(vars.OutputFormat);
  dialog.adjustSize();
  CentreOver(dialog, owner);
  dialog.Load();
  // Cancel leaves vars untouched.
  if (dialog.exec() == QDialog::Accepted) dialog.Store();
}

}  // namespace rasterra
