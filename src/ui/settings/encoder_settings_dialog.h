#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "ui/settings/library_format_pages.h"

class QComboBox;
class QTabWidget;

namespace rasterra {

struct TGlobalVars;

/// "Output Format Settings": one page per output format with an encoder
/// choice (BMP, JPG, PNG, TIF, GIF, then WebP, AVIF, JPEG XL and HEIC);
/// only the current format's page shows.
class TFormFormatsettings : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 5;

  TFormFormatsettings(TGlobalVars& vars, QWidget* parent = nullptr);
  ~TFormFormatsettings() override;

  /// Selects each list's item at its field's index (none outside the list).
  void Load();
  /// Stores all five selected indices, -1 for a list with no selection, the
  /// PNG row filter and the later formats' values.
  void Store();
  /// Makes the page of `outputFormat` (0 BMP .. 4 GIF, 7 WebP .. 10 HEIC)
  /// the only one shown.
  void ShowOnlyPageOf(int outputFormat);

  QTabWidget* Pages() const { return m_pages; }
  QComboBox* List(int page) const { return m_lists[page]; }
  /// The PNG page's row filter (none, sub, up, average, paeth, adaptive).
  QComboBox* PngFilterList() const { return m_pngFilter; }
  const LibraryFormatPages& LaterPages() const { return *m_laterPages; }

 private:
  TGlobalVars& m_vars;
  QTabWidget* m_pages = nullptr;
  std::array<QComboBox*, kPageCount> m_lists{};
  QComboBox* m_pngFilter = nullptr;
  std::unique_ptr<LibraryFormatPages> m_laterPages;
};

/// "Encoder Settings..." from the main window.
void ShowEncoderSettingsDialog(QWidget& owner, TGlobalVars& vars);

}  // namespace rasterra
