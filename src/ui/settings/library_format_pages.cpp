/*
 * Adds one tab per table page to a caller's tab widget, each holding labelled lists that edit
 * TGlobalVars fields. Unlike the index lists of the encoder pages, each entry here stands for a
 * value: Load searches the values for the field's current value, and Store writes back the value
 * of the selected entry. Flags are read and written as 0 and 1. The tabs start hidden, and their
 * indices are recorded so the owning dialog can show one with TabIndex.
 */
#include "ui/settings/library_format_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "engine/globals.h"

namespace rasterra {

namespace {

// One list: its label, its entries and the value each entry stands for,
// and the field it edits (an integer, or a flag whose entries stand for 0
// and 1).
struct Row {
  // items and values run in parallel, entry by entry. Every row in the table sets exactly one of
  // the two field pointers.
  const char* label;
  QStringList items;
  std::vector<int> values;
  int TGlobalVars::*intField = nullptr;
  bool TGlobalVars::*boolField = nullptr;
};

struct Page {
  const char* tab;
  std::vector<Row> rows;
};

// Entries "low" .. "high", each standing for its own number.
Row Numbers(const char* label, int low, int high, int TGlobalVars::*field) {
  // Aggregate order puts field into intField and leaves boolField null. For example, low 0 and
  // high 6 give entries "0" to "6" with values 0 to 6.
  Row row{label, {}, {}, field};
  for (int v = low; v <= high; ++v) {
    row.items << QString::number(v);
    row.values.push_back(v);
  }
  return row;
}

Row Flag(const char* label, QStringList items, bool TGlobalVars::*field) {
  // The first entry stands for false and the second for true.
  return Row{label, std::move(items), {0, 1}, nullptr, field};
}

// Built once. Not every value is its entry's index: the AVIF bit depth entries stand for 8 and 10,
// and chroma for 420 and 444.
const std::array<Page, LibraryFormatPages::kPageCount>& Pages() {
  static const std::array<Page, LibraryFormatPages::kPageCount> pages = {{
      {"WEBP",
       {Flag("Compression:", {"Lossy", "Lossless"}, &TGlobalVars::WebPLossless),
        Numbers("WebP Quality:", 0, 100, &TGlobalVars::WebPQuality),
        Numbers("Effort:", 0, 6, &TGlobalVars::WebPMethod)}},
      {"AVIF",
       {Numbers("AVIF Quality:", 0, 100, &TGlobalVars::AVIFQuality),
        Numbers("Speed:", 0, 10, &TGlobalVars::AVIFSpeed),
        Row{"Bit Depth:", {"8 Bit", "10 Bit"}, {8, 10}, &TGlobalVars::AVIFDepth},
        Row{"Chroma:", {"4:2:0", "4:4:4"}, {420, 444}, &TGlobalVars::AVIFChroma}}},
      {"JXL",
       {Flag("Compression:", {"Lossy", "Lossless"}, &TGlobalVars::JXLLossless),
        Numbers("JPEG XL Quality:", 0, 100, &TGlobalVars::JXLQuality),
        Numbers("Effort:", 1, 9, &TGlobalVars::JXLEffort)}},
      {"HEIC", {Numbers("HEIC Quality:", 0, 100, &TGlobalVars::HEICQuality)}},
  }};
  return pages;
}

int ValueOf(const Row& row, const TGlobalVars& vars) {
  // A flag reads as 1 or 0 so it can be found in the {0, 1} values.
  return row.intField ? vars.*row.intField : (vars.*row.boolField ? 1 : 0);
}

}  // namespace

LibraryFormatPages::LibraryFormatPages(QTabWidget& tabs) {
  for (int p = 0; p < kPageCount; ++p) {
    const Page& page = Pages()[p];
    auto* widget = new QWidget;
    auto* form = new QFormLayout(widget);
    for (const Row& row : page.rows) {
      auto* list = new QComboBox(widget);
      list->addItems(row.items);
      list->setMinimumWidth(160);
      form->addRow(row.label, list);
      m_lists[p].push_back(list);
    }
    // The index addTab returns is kept because the tab widget may already hold other tabs, such as
    // the five encoder pages.
    m_tabIndex[p] = tabs.addTab(widget, page.tab);
    tabs.setTabVisible(m_tabIndex[p], false);
  }
}

void LibraryFormatPages::Load(const TGlobalVars& vars) {
  for (int p = 0; p < kPageCount; ++p) {
    const std::vector<Row>& rows = Pages()[p].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<int>& values = rows[r].values;
      const auto found = std::find(values.begin(), values.end(), ValueOf(rows[r], vars));
      // A value that is not in the row leaves the list with no selection; for example, an
      // AVIFDepth of 12 matches neither 8 nor 10.
      m_lists[p][r]->setCurrentIndex(found == values.end() ? -1 : static_cast<int>(found - values.begin()));
    }
  }
}

void LibraryFormatPages::Store(TGlobalVars& vars) const {
  for (int p = 0; p < kPageCount; ++p) {
    const std::vector<Row>& rows = Pages()[p].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int index = m_lists[p][r]->currentIndex();
      // A list with no selection leaves its field unchanged, so a value Load could not show
      // survives a Store.
      if (index < 0) continue;
      // The index is within values because every row in the table has as many values as entries.
      const int value = rows[r].values[static_cast<std::size_t>(index)];
      if (rows[r].intField)
        vars.*rows[r].intField = value;
      else
        vars.*rows[r].boolField = value != 0;
    }
  }
}

}  // namespace rasterra
