// Colour schemes: every scheme's palette keeps text readable on its
// background, names resolve without regard to case, and applying a scheme
// reaches the whole application.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/command_icons.h"
#include "ui/ribbon/ribbon_bar.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

// Relative luminance in the range 0 to 1: each 0 to 255 channel is scaled to 0 to 1 and
// linearised, then the channels are weighted 0.2126, 0.7152 and 0.0722 for red, green and blue.
// Pure white gives 1.0 and pure black 0.0.
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    // Channel values at or below 0.03928 lie on the straight segment of the sRGB curve and are
    // divided by 12.92; brighter values go through the 2.4 power curve.
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// WCAG contrast ratio, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Taking the larger luminance over the smaller makes the ratio the same in either argument
  // order, and the added 0.05 keeps it finite for black: white on black gives 1.05 / 0.05 = 21,
  // and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Scheme names come first and platform style names after them, each table in its own order, so the
// readability checks and the screenshots cover both tables.
QStringList AllLooks() {
  QStringList names;
  for (const ColorSchemeInfo& scheme : ColorSchemes()) names.append(scheme.name);
  for (const ColorSchemeInfo& style : PlatformStyles()) names.append(style.name);
  return names;
}

// The six schemes keep a fixed order. Names have no spaces but captions do, and every table
// entry's icon name must resolve to a non-null icon.
TEST(ColorScheme, TablesNameSixSchemesWithTheirGlyphs) {
  ASSERT_EQ(ColorSchemes().size(), 6);
  const QStringList names{"Blue", "Black", "Silver", "DarkGray", "LightGray", "White"};
  const QStringList captions{"Blue", "Black", "Silver", "Dark Gray", "Light Gray", "White"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ColorSchemes()[i].name, names[i]);
    EXPECT_EQ(ColorSchemes()[i].caption, captions[i]);
    EXPECT_FALSE(CommandIcon(ColorSchemes()[i].iconName).isNull());
  }
  for (const ColorSchemeInfo& style : PlatformStyles()) EXPECT_FALSE(CommandIcon(style.iconName).isNull());
  RibbonGallery gallery;
  // The gallery lists the six schemes and then the two platform styles, so it offers both tables
  // in one row.
  AddColorSchemes(gallery);
  EXPECT_EQ(gallery.Names(), (QStringList{"Blue", "Black", "Silver", "DarkGray", "LightGray", "White", "Fusion",
                                          "FusionDark"}));
  // The index lookup ignores case: "darkgray" finds position 3 and "WHITE" finds 5. A platform
  // style name and the empty string are not schemes, so both give -1.
  EXPECT_EQ(ColorSchemeIndex("darkgray"), 3);
  EXPECT_EQ(ColorSchemeIndex("WHITE"), 5);
  EXPECT_EQ(ColorSchemeIndex("Fusion"), -1);
  EXPECT_EQ(ColorSchemeIndex(""), -1);
}

// Every look in both tables must reach 7:1 for its main text pairs, 4.5:1 for highlighted text on
// the highlight and 2:1 for disabled text.
TEST(ColorScheme, EveryLookKeepsTextReadable) {
  for (const QString& name : AllLooks()) {
    // Attaches the look's name to any failure inside this loop, so a failing check names the look
    // it failed for.
    SCOPED_TRACE(name.toStdString());
    const QPalette p = ColorSchemePalette(name);
    EXPECT_GE(Contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), 7.0);
    EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0);
    EXPECT_GE(Contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)), 7.0);
    EXPECT_GE(Contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 4.5);
    EXPECT_GE(Contrast(p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase)), 7.0);
    // Disabled text is dimmer, but still legible.
    EXPECT_GE(Contrast(p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Window)), 2.0);
    EXPECT_GE(Contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Base)), 2.0);
  }
  // The dark ones are dark.
  EXPECT_LT(Luminance(ColorSchemePalette("Black").color(QPalette::Window)), 0.05);
  EXPECT_LT(Luminance(ColorSchemePalette("FusionDark").color(QPalette::Base)), 0.05);
  EXPECT_GT(Luminance(ColorSchemePalette("White").color(QPalette::Base)), 0.9);
}

// Sheets are built with false as the second argument. Each scheme's sheet must style RibbonTabs
// and differ from the other five. An unknown name falls back to White's sheet, the name match
// ignores case, and true yields a longer sheet than false.
TEST(ColorScheme, EachSchemeHasItsOwnSheetAndUnknownNamesLookWhite) {
  QSet<QString> sheets;
  for (const ColorSchemeInfo& scheme : ColorSchemes()) {
    const QString sheet = RibbonStyleSheet(scheme.name, false);
    EXPECT_TRUE(sheet.contains("RibbonTabs")) << scheme.name.toStdString();
    sheets.insert(sheet);
  }
  // Six distinct strings in the set means no two schemes produce the same sheet.
  EXPECT_EQ(sheets.size(), 6);
  EXPECT_EQ(RibbonStyleSheet("NoSuchScheme", false), RibbonStyleSheet("White", false));
  EXPECT_EQ(RibbonStyleSheet("white", false), RibbonStyleSheet("White", false));
  EXPECT_GT(RibbonStyleSheet("White", true).size(), RibbonStyleSheet("White", false).size());
}

// Applying a scheme sets the application palette, so widgets made afterwards inherit it. The same
// QIcon object gives a light pixel under Black and a dark one under White, so its pixmaps follow
// the scheme in force when they are drawn, not the one in force when the icon was made.
TEST(ColorScheme, ApplyingReachesTheApplication) {
  QApplication& app = *qApp;
  ApplyColorScheme(app, "Black", false);
  EXPECT_EQ(app.palette().color(QPalette::Window), ColorSchemePalette("Black").color(QPalette::Window));
  // This edit is created after the scheme is applied and is given no palette of its own, so its
  // Base colour comes from the application.
  QLineEdit edit;
  EXPECT_EQ(edit.palette().color(QPalette::Base), ColorSchemePalette("Black").color(QPalette::Base));
  // Icons turn their ink light on a dark scheme: a pixel of move-up's list lines.
  const QIcon icon = CommandIcon("move-up");
  // Lightness runs from 0 to 255; above 180 counts as light ink, and below 100 counts as dark ink
  // after the switch to White.
  EXPECT_GT(QColor(icon.pixmap(16, 16).toImage().pixel(3, 3)).lightness(), 180);
  ApplyColorScheme(app, "White", false);
  EXPECT_EQ(app.palette().color(QPalette::Window), ColorSchemePalette("White").color(QPalette::Window));
  EXPECT_LT(QColor(icon.pixmap(16, 16).toImage().pixel(3, 3)).lightness(), 100);
  // Clears the application style sheet so that later tests in this process start without it.
  app.setStyleSheet(QString());
}

// Writes a ribbon with common controls in every look to PNG files for a
// person to judge, when RASTERRA_RIBBON_SHOTS names a folder.
TEST(ColorScheme, RendersEveryLook) {
  // An unset or empty variable skips the test, so ordinary runs write no files.
  const QString folder = qEnvironmentVariable("RASTERRA_RIBBON_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "RASTERRA_RIBBON_SHOTS names no folder";
  for (const QString& name : AllLooks()) {
    // The look is applied before any widget is built, so every control in the shot is created
    // under it.
    ApplyColorScheme(*qApp, name, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* ribbon = new RibbonBar;
    ribbon->SetColorSchemeName(name);
    layout->addWidget(ribbon);
    RibbonTab* home = ribbon->AddTab("Home", "H");
    ribbon->AddTab("Appearance", "A");
    ribbon->AddTab("Help", "E");
    RibbonGroup* file = home->AddGroup("File");
    auto* add = new QAction(CommandIcon("add-files"), "&Add File(s)", &window);
    auto* paste = new QAction(CommandIcon("paste"), "&Paste", &window);
    // The disabled Paste action and the checked Touch Mode action put a disabled and a checked
    // button into every shot.
    paste->setEnabled(false);
    auto* remove = new QAction(CommandIcon("remove"), "&Remove", &window);
    auto* touch = new QAction(CommandIcon("touch-mode"), "Touch &Mode", &window);
    touch->setCheckable(true);
    touch->setChecked(true);
    file->AddLargeButton(add);
    file->AddLargeButton(paste);
    file->AddSmallButton(remove);
    file->AddSmallButton(touch);
    ribbon->QuickAccess()->AddAction(add);
    ribbon->QuickAccess()->AddAction(remove);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    auto* list = new QListWidget;
    list->addItems({"harbour.jpg", "lighthouse.png", "invoice.tif"});
    // Selecting row 1 shows the list's highlight colours in the shot.
    list->setCurrentRow(1);
    form->addWidget(list);
    auto* box = new QComboBox;
    box->addItem("JPEG files (*.jpg)");
    form->addWidget(box);
    form->addWidget(new QLineEdit("[ Same as source image ]"));
    auto* disabledLabel = new QLabel("Disabled label");
    disabledLabel->setEnabled(false);
    form->addWidget(disabledLabel);
    form->addWidget(new QCheckBox("Check box"));
    form->addWidget(new QPushButton("Browse..."));
    layout->addWidget(body);
    auto* status = new QStatusBar;
    status->showMessage("3 items, 1 items currently selected");
    layout->addWidget(status);
    window.resize(520, 420);
    window.show();
    // Processing events lets layout and painting settle before the grab.
    QApplication::processEvents();
    // The file name is the lower-cased look name after "scheme-", so "DarkGray" is saved as
    // scheme-darkgray.png.
    window.grab().save(QDir(folder).filePath("scheme-" + name.toLower() + ".png"));
  }
  // Returns to White and clears the style sheet so the look of the last loop pass does not outlive
  // the test.
  ApplyColorScheme(*qApp, "White", false);
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace rasterra

// TestApp is called before the tests run; ApplyingReachesTheApplication dereferences qApp, so an
// application object must exist by then.
int main(int argc, char** argv) {
  rasterra::test::TestApp();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
