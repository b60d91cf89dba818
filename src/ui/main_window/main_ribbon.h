#pragma once

namespace rasterra {

class RibbonBar;
class RibbonGallery;
struct TMainActions;

/// The galleries of the main ribbon.
struct TMainGalleries {
  RibbonGallery* skins = nullptr;    // the colour schemes (Appearance)
  RibbonGallery* presets = nullptr;  // the saved presets (Home), filled by its commands
};

/// Fills the ribbon with the Home, Appearance and Help tabs, the quick access
/// toolbar and the application menu.
TMainGalleries BuildMainRibbon(RibbonBar& ribbon, const TMainActions& actions);

}  // namespace rasterra
