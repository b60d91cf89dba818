#pragma once

namespace rasterra {

class RibbonBar;
class RibbonGallery;
struct TMainActions;

/// The colour schemes of the ribbon: names as stored, captions as shown.
struct TColorScheme {
  const char* name;
  const char* caption;
};
inline constexpr TColorScheme kColorSchemes[] = {
    {"Blue", "Blue"},           {"Black", "Black"},           {"Silver", "Silver"},
    {"DarkGray", "Dark Gray"}, {"LightGray", "Light Gray"}, {"White", "White"},
};

/// Fills the ribbon with the Home, Appearance and Help tabs, the quick access
/// toolbar and the application menu; returns the colour scheme gallery.
RibbonGallery* BuildMainRibbon(RibbonBar& ribbon, const TMainActions& actions);

}  // namespace rasterra
