#pragma once

#include <QDialog>
#include <array>

class QComboBox;
class QTabWidget;

namespace rasterra {

struct TGlobalVars;

/// "Output Format Settings": one page per output format with an encoder
/// choice (BMP, JPG, PNG, TIF, GIF); only the current format's page shows.
class TFormFormatsettings : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 5;

  TFormFormatsettings(TGlobalVars& vars, QWidget* parent = nullptr);

  /// Selects each list's item at its field's index (none outside the list).
  void Load();
  /// Stores all five selected indices, -1 for a list with no selection, and
  /// the PNG row filter.
  void Store();
  /// Makes the page of `outputFormat` (0 BMP .. 4 GIF) the only one shown.
  void ShowOnlyPageOf(int outputFormat);

  QTabWidget* Pages() const { return m_pages; }
  QComboBox* List(int page) const { return m_lists[page]; }
  /// The PNG page's row filter (none, sub, up, average, paeth, adaptive).
  QComboBox* PngFilterList() const { return m_pngFilter; }

 private:
  TGlobalVars& m_vars;
  QTabWidget* m_pages = nullptr;
  std::array<QComboBox*, kPageCount> m_lists{};
  QComboBox* m_pngFilter = nullptr;
};

/// "Encoder Settings..." from the main window.
void ShowEncoderSettingsDialog(QWidget& owner, TGlobalVars& vars);

}  // namespace rasterra
