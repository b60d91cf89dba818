#pragma once

namespace rasterra {

class RibbonBar;
class RibbonGallery;
struct TMainActions;

/// Fills the ribbon with the Home, Appearance and Help tabs, the quick access
/// toolbar and the application menu; returns the colour scheme gallery.
RibbonGallery* BuildMainRibbon(RibbonBar& ribbon, const TMainActions& actions);

}  // namespace rasterra
