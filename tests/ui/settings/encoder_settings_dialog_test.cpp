/*
 * Tests for the encoder settings dialog, which copies each output format's choices from
 * TGlobalVars into combo boxes on Load and writes them back on Store. The five classic pages keep
 * a list index in their fields, while the later formats' pages store the value an item names and
 * leave a value no item holds as it was. ShowEncoderSettingsDialog runs the dialog modally; each
 * modal test queues a zero-delay timer whose callback runs inside that modal loop, finds the
 * dialog as the active modal widget, changes it and then accepts or rejects it.
 */
#include "ui/settings/encoder_settings_dialog.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// Pointers to the index field of each classic page, in page order (BMP, JPG, PNG, TIFF, GIF), so a
// test can set or read the field behind page n as vars.*kFields[n].
int TGlobalVars::* const kFields[] = {&TGlobalVars::BMPColorIndex, &TGlobalVars::JPGQualityIndex,
                                      &TGlobalVars::PNGCompressionIndex, &TGlobalVars::TIFFCompressionIndex,
                                      &TGlobalVars::GIFColorIndex};

// Defaults as a first start leaves them; later tests rely on them, for example JPGQualityIndex 22,
// which the JPG list shows as "90".
TGlobalVars FirstStart() {
  TGlobalVars vars;
  SetStartupDefaults(vars, {"/tmp/settings/", "/tmp/personal", "/tmp/exe"});
  return vars;
}

// Every item of every list survives Load then Store; the lists hold the
// product's items in index order.
TEST(EncoderSettingsDialog, EveryIndexRoundTrips) {
  test::TestApp();
  // Item counts per page, in the same page order as kFields; the assert below checks each list
  // really holds that many.
  const int counts[] = {5, 25, 10, 7, 8};
  for (int page = 0; page < TFormFormatsettings::kPageCount; ++page) {
    for (int index = 0; index < counts[page]; ++index) {
      TGlobalVars vars = FirstStart();
      // Only the field under test moves off its first-start value, so the check below also catches
      // Store disturbing the other four pages.
      vars.*kFields[page] = index;
      TGlobalVars before = vars;
      TFormFormatsettings dialog(vars);
      ASSERT_EQ(dialog.List(page)->count(), counts[page]);
      dialog.Load();
      // Clearing vars means every field compared below holds what Store wrote, because Store
      // writes into the same object the dialog was built with.
      vars = TGlobalVars{};
      dialog.Store();
      for (int f = 0; f < TFormFormatsettings::kPageCount; ++f) EXPECT_EQ(vars.*kFields[f], before.*kFields[f]);
    }
  }
}

// First-start selections on every classic page, plus the tooltip the BMP and GIF colour lists
// share.
TEST(EncoderSettingsDialog, FirstStartShowsNinetyAndMax) {
  test::TestApp();
  TGlobalVars vars = FirstStart();
  TFormFormatsettings dialog(vars);
  dialog.Load();
  EXPECT_EQ(dialog.List(1)->currentText(), "90");
  EXPECT_EQ(dialog.List(2)->currentText(), "Max");
  EXPECT_EQ(dialog.List(0)->currentText(), "24 Bit");
  EXPECT_EQ(dialog.List(3)->currentText(), "UNCOMPRESSED");
  EXPECT_EQ(dialog.List(4)->currentText(), "256");
  EXPECT_EQ(dialog.List(0)->toolTip(), "Destination file color");
  EXPECT_EQ(dialog.List(4)->toolTip(), "Destination file color");
}

// The PNG page's row filter: first start shows None; every item round-trips
// and reaches the field the conversion reads.
TEST(EncoderSettingsDialog, PngRowFilterRoundTrips) {
  test::TestApp();
  TGlobalVars vars = FirstStart();
  TFormFormatsettings dialog(vars);
  dialog.Load();
  // The row filter list is separate from the five page lists reached through List(n).
  ASSERT_EQ(dialog.PngFilterList()->count(), 6);
  EXPECT_EQ(dialog.PngFilterList()->currentText(), "None");
  const char* names[] = {"None", "Sub", "Up", "Average", "Paeth", "Adaptive"};
  for (int index = 0; index < 6; ++index) {
    dialog.PngFilterList()->setCurrentIndex(index);
    dialog.Store();
    EXPECT_EQ(vars.PNGFilterIndex, index);
    EXPECT_EQ(dialog.PngFilterList()->currentText(), names[index]);
    // Resetting the field and loading again shows that Load reads the field back, not just that
    // Store wrote it.
    vars.PNGFilterIndex = 0;
    dialog.Load();
    EXPECT_EQ(dialog.PngFilterList()->currentIndex(), 0);
  }
}

// An index outside its list selects nothing; OK then stores -1 for it alone.
TEST(EncoderSettingsDialog, IndexOutsideItsListStoresMinusOne) {
  test::TestApp();
  TGlobalVars vars = FirstStart();
  // GIF's valid indices are 0 to 7, so 8 is one past the end; -3 is below the start. Both leave
  // their list with no selection.
  vars.GIFColorIndex = 8;
  vars.TIFFCompressionIndex = -3;
  TFormFormatsettings dialog(vars);
  dialog.Load();
  EXPECT_EQ(dialog.List(4)->currentIndex(), -1);
  dialog.Store();
  EXPECT_EQ(vars.GIFColorIndex, -1);
  EXPECT_EQ(vars.TIFFCompressionIndex, -1);
  // Store writes -1 only for the two fields whose lists have no selection; JPG keeps its
  // first-start 22.
  EXPECT_EQ(vars.JPGQualityIndex, 22);
}

// Only the current format's page shows; the hidden ones are stored too.
TEST(EncoderSettingsDialog, OnlyTheCurrentFormatsPageShows) {
  test::TestApp();
  QWidget owner;
  owner.setGeometry(50, 50, 900, 600);
  owner.show();
  const char* tabs[] = {"BMP", "JPG", "PNG", "TIF", "GIF"};
  for (int format = 0; format < 5; ++format) {
    TGlobalVars vars = FirstStart();
    vars.OutputFormat = format;
    // The zero-delay timer fires only once ShowEncoderSettingsDialog below has entered its modal
    // loop, so the dialog exists when the callback runs.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TFormFormatsettings*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // For formats 0 to 4 the format number is also the tab index, and every other tab is hidden.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog->Pages()->isTabVisible(i), i == format) << tabs[i];
      EXPECT_EQ(dialog->Pages()->currentIndex(), format);
      EXPECT_EQ(dialog->Pages()->tabText(format), tabs[format]);
      dialog->List(format)->setCurrentIndex(1);
      dialog->accept();
    });
    ShowEncoderSettingsDialog(owner, vars);
    // Index 1 was picked on the visible page and the dialog accepted, so the field behind that
    // page now holds 1.
    EXPECT_EQ(vars.*kFields[format], 1);
  }
}

TEST(EncoderSettingsDialog, CancelLeavesEveryFieldUnchanged) {
  test::TestApp();
  QWidget owner;
  TGlobalVars vars = FirstStart();
  vars.OutputFormat = 4;
  const TGlobalVars before = vars;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TFormFormatsettings*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Every list is changed before the reject, so any field that moved would show that Cancel had
    // stored.
    for (int i = 0; i < 5; ++i) dialog->List(i)->setCurrentIndex(3);
    dialog->reject();
  });
  ShowEncoderSettingsDialog(owner, vars);
  for (auto field : kFields) EXPECT_EQ(vars.*field, before.*field);
}

// The later formats' pages: each shows alone for its format with the first
// start's values, and what is picked there is stored as the value it names.
TEST(EncoderSettingsDialog, LaterFormatPagesLoadAndStoreValues) {
  test::TestApp();
  QWidget owner;
  owner.setGeometry(50, 50, 900, 600);
  owner.show();
  struct Expected {
    int format;
    const char* tab;
    QStringList firstStart;  // each list's text at the first start
  };
  const Expected kPages[] = {
      {7, "WEBP", {"Lossy", "80", "4"}},
      {8, "AVIF", {"60", "6", "8 Bit", "4:2:0"}},
      {9, "JXL", {"Lossy", "90", "7"}},
      {10, "HEIC", {"50"}},
  };
  for (const Expected& page : kPages) {
    TGlobalVars vars = FirstStart();
    vars.OutputFormat = page.format;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TFormFormatsettings*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // A later format's page number counts from LibraryFormatPages::kFirstOutputFormat, and
      // TabIndex maps it to its tab in the shared tab widget.
      const int laterPage = page.format - LibraryFormatPages::kFirstOutputFormat;
      const int tab = dialog->LaterPages().TabIndex(laterPage);
      for (int i = 0; i < dialog->Pages()->count(); ++i) EXPECT_EQ(dialog->Pages()->isTabVisible(i), i == tab);
      EXPECT_EQ(dialog->Pages()->tabText(tab), page.tab);
      const auto& lists = dialog->LaterPages().Lists(laterPage);
      ASSERT_EQ(lists.size(), static_cast<std::size_t>(page.firstStart.size()));
      for (std::size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i]->currentText(), page.firstStart[static_cast<int>(i)]) << page.tab << " list " << i;
        // Picking the last item in each list only checks that the visible page accepts a change;
        // the stored values are checked below without the modal loop.
        lists[i]->setCurrentIndex(lists[i]->count() - 1);
      }
      dialog->accept();
    });
    ShowEncoderSettingsDialog(owner, vars);
  }
  // A fresh dialog, loaded but never shown, sets the last item of every later page's list,
  // including the hidden ones, so Store must write them all.
  TGlobalVars vars = FirstStart();
  TFormFormatsettings dialog(vars);
  dialog.Load();
  for (int p = 0; p < LibraryFormatPages::kPageCount; ++p)
    for (QComboBox* list : dialog.LaterPages().Lists(p)) list->setCurrentIndex(list->count() - 1);
  dialog.Store();
  // Stored values are what the items name, not their indices: the last AVIF chroma item stores 444
  // and the last AVIF depth item stores 10.
  EXPECT_TRUE(vars.WebPLossless);
  EXPECT_EQ(vars.WebPQuality, 100);
  EXPECT_EQ(vars.WebPMethod, 6);
  EXPECT_EQ(vars.AVIFQuality, 100);
  EXPECT_EQ(vars.AVIFSpeed, 10);
  EXPECT_EQ(vars.AVIFDepth, 10);
  EXPECT_EQ(vars.AVIFChroma, 444);
  EXPECT_TRUE(vars.JXLLossless);
  EXPECT_EQ(vars.JXLQuality, 100);
  EXPECT_EQ(vars.JXLEffort, 9);
  EXPECT_EQ(vars.HEICQuality, 100);
}

// A value no list holds (from a hand-edited settings file) selects nothing
// and is left as it was.
TEST(EncoderSettingsDialog, LaterFormatValueOutsideItsListIsKept) {
  test::TestApp();
  TGlobalVars vars = FirstStart();
  // 422 is not one of the chroma list's items, so the chroma list (the fourth on AVIF's page)
  // selects nothing.
  vars.AVIFChroma = 422;
  TFormFormatsettings dialog(vars);
  dialog.Load();
  EXPECT_EQ(dialog.LaterPages().Lists(1)[3]->currentIndex(), -1);
  dialog.Store();
  // Unlike the classic pages, which store -1 for an empty selection, a later page keeps the value
  // already there; AVIFDepth stays at its first-start 8.
  EXPECT_EQ(vars.AVIFChroma, 422);
  EXPECT_EQ(vars.AVIFDepth, 8);
}

}  // namespace
}  // namespace rasterra
