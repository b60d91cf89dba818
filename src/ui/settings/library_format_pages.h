#pragma once

#include <QStringList>
#include <array>
#include <vector>

class QComboBox;
class QTabWidget;

namespace rasterra {

struct TGlobalVars;

/// The encoder pages of the output formats after the first seven: WebP,
/// AVIF, JPEG XL and HEIC, each a column of labelled pick-only lists whose
/// entries stand for the settings' values.
class LibraryFormatPages {
 public:
  static constexpr int kPageCount = 4;
  /// The output format of the first page; the others follow in order.
  static constexpr int kFirstOutputFormat = 7;

  /// Adds the four pages, hidden, to `tabs`.
  explicit LibraryFormatPages(QTabWidget& tabs);

  /// Selects each list's entry of its field's value (none for a value it lacks).
  void Load(const TGlobalVars& vars);
  /// Stores each list's value; a list with no selection leaves its field.
  void Store(TGlobalVars& vars) const;

  /// The tab index of `page`, in the tab widget the pages were added to.
  int TabIndex(int page) const { return m_tabIndex[page]; }
  /// The lists of `page`, top to bottom.
  const std::vector<QComboBox*>& Lists(int page) const { return m_lists[page]; }

 private:
  std::array<int, kPageCount> m_tabIndex{};
  std::array<std::vector<QComboBox*>, kPageCount> m_lists;
};

}  // namespace rasterra
