/*
 * Builds the open dialog's name filters from a fixed table and adds a preview pane to Qt's own
 * file dialog. Each change of the current entry goes to ShowPreviewOf, which asks a
 * SelectionInfoLoader for the file's preview and texts; the loader's Loaded signal then fills the
 * view and the caption. An entry that is not a file cancels the request and empties the pane.
 */
#include "ui/main_window/image_open_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/input_list.h"
#include "ui/image_view/image_view_widget.h"
#include "ui/main_window/selection_info.h"

namespace rasterra {

namespace {

// Used both as the preview widget's fixed size and as the size handed to the loader, and as the
// caption's width.
constexpr QSize kPreviewBox(200, 150);

struct FilterEntry {
  const char* description;
  const char* patterns;  // "*.tif;*.tiff"; empty for every supported extension
};

// The entry with empty patterns must stay first: the constructor selects the first filter, and
// ImageFileFilters expands empty patterns to every supported extension.
const FilterEntry kFilters[] = {
    {"All graphics", ""},
    {"TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)", "*.tif;*.tiff;*.fax;*.g3n;*.g3f"},
    {"JPEG Bitmap (JPG;JPEG;JPE)", "*.jpg;*.jpeg;*.jpe"},
    {"PaintBrush (PCX)", "*.pcx"},
    {"Windows Bitmap (BMP;DIB;RLE)", "*.bmp;*.dib;*.rle"},
    {"Windows Icon (ICO)", "*.ico"},
    {"Windows Cursor (CUR)", "*.cur"},
    {"Portable Network Graphics (PNG)", "*.png"},
    {"Windows Metafile (WMF)", "*.wmf"},
    {"Enhanced Windows Metafile (EMF)", "*.emf"},
    {"Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)", "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
    {"Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)", "*.pxm;*.ppm;*.pgm;*.pbm"},
    {"JPEG2000 (JP2)", "*.jp2"},
    {"JPEG2000 Code Stream (J2K;JPC;J2C)", "*.j2k;*.jpc;*.j2c"},
    {"Video for Windows (AVI)", "*.avi"},
    {"WebP (WEBP)", "*.webp"},
    {"AV1 Image File (AVIF;AVIFS)", "*.avif;*.avifs"},
    {"High Efficiency Image File (HEIC;HEIF;HIF;HEICS;HEIFS)", "*.heic;*.heif;*.hif;*.heics;*.heifs"},
    {"JPEG XL (JXL)", "*.jxl"},
    {"Camera RAW (DNG;CR2;CR3;NEF;ARW;RAF;ORF;RW2;PEF;SRW;RAW ...)",
     "*.dng;*.crw;*.cr2;*.cr3;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.raf;*.orf;*.rw2;*.rwl;*.pef;*.srw;*.raw;*.x3f;*.mrw;"
     "*.dcr;*.kdc;*.erf;*.mef;*.mos;*.3fr;*.fff;*.iiq;*.bay"},
};

// Qt's filter syntax separates patterns with spaces; file names here are
// case-sensitive, so each pattern is offered in upper case too (Photo.JPG).
QString QtPatterns(const QStringList& patterns) {
  // For {"*.jpg", "*.jpe"} this gives "*.jpg *.JPG *.jpe *.JPE"; mixed case such as Photo.Jpg
  // matches neither.
  QStringList both;
  for (const QString& pattern : patterns) both << pattern << pattern.toUpper();
  return both.join(' ');
}

}  // namespace

QStringList ImageFileFilters() {
  QStringList filters;
  for (const FilterEntry& entry : kFilters) {
    QStringList patterns;
    // An empty patterns string marks the entry that lists every supported extension.
    if (*entry.patterns == '\0') {
      for (const std::string& ext : SupportedImageExts()) patterns << "*" + QString::fromStdString(ext);
    } else {
      patterns = QString(entry.patterns).split(';');
    }
    // The PCX entry becomes "PaintBrush (PCX) (*.pcx *.PCX)"; HideNameFilterDetails keeps the
    // trailing pattern list out of the combo box.
    filters << QString("%1 (%2)").arg(entry.description, QtPatterns(patterns));
  }
  return filters;
}

ImageOpenDialog::ImageOpenDialog(QWidget* parent, const QString& initialFolder) : QFileDialog(parent) {
  // The widget dialog is needed because the pane is added to the dialog's own layout below.
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::HideNameFilterDetails);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setDirectory(initialFolder);
  setNameFilters(ImageFileFilters());
  // The list is built a second time only to name the first filter, "All graphics".
  selectNameFilter(ImageFileFilters().first());
  setWindowTitle("Open");

  auto* pane = new QWidget(this);
  auto* paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  m_preview = new ImageViewWidget(pane);
  m_preview->setFixedSize(kPreviewBox);
  m_preview->SetInteractive(false);
  m_preview->SetScrollBarsVisible(false);
  m_caption = new QLabel(pane);
  m_caption->setWordWrap(true);
  m_caption->setFixedWidth(kPreviewBox.width());
  m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  paneLayout->addWidget(m_preview);
  paneLayout->addWidget(m_caption);
  paneLayout->addStretch(1);
  // Adds the pane as a new rightmost column spanning every row of the dialog's grid; if the layout
  // is not a grid, the pane is added to no layout.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

  m_loader = new SelectionInfoLoader(kPreviewBox, this);
  connect(m_loader, &SelectionInfoLoader::Loaded, this, [this](const TSelectionInfo& info) {
    // A null preview empties the view, but the caption is still set from the texts.
    if (info.preview.isNull()) {
      m_preview->Clear();
    } else {
      m_preview->SetImage(info.preview);
      m_preview->ZoomToFit();
    }
    // Strips the "Dimensions: " and "Color: " prefixes from the loader's texts and puts size and
    // colour on two lines.
    m_caption->setText(QString(info.dimensions).remove("Dimensions: ") + "\n" + QString(info.color).remove("Color: "));
  });
  connect(this, &QFileDialog::currentChanged, this, &ImageOpenDialog::ShowPreviewOf);
}

void ImageOpenDialog::ShowPreviewOf(const QString& path) {
  const QFileInfo file(path);
  // Folders and vanished paths also arrive through currentChanged; the pending request is
  // cancelled before the pane is emptied.
  if (!file.isFile()) {
    m_loader->Cancel();
    m_preview->Clear();
    m_caption->clear();
    return;
  }
  m_loader->Request(path.toStdString(), file.fileName().toStdString());
}

}  // namespace rasterra
