#pragma once

namespace rasterra {

/// Sizes of the ribbon's parts in device-independent pixels. Touch mode
/// makes buttons, icons and spacing larger; everything else stays alike.
struct RibbonMetrics {
  int largeIcon;          // large buttons
  int smallIcon;          // small buttons and the quick access toolbar
  int menuIcon;           // application menu items
  int smallButtonHeight;  // one of three stacked small buttons
  int buttonPadding;      // inside a button, around icon and caption
  int columnSpacing;      // between columns of a group
  int minLargeWidth;      // a large button is never narrower
  int contentHeight;      // a group's button area
};

inline const RibbonMetrics& RibbonMetricsFor(bool touch) {
  static constexpr RibbonMetrics kNormal{32, 16, 32, 22, 4, 2, 44, 3 * 22 + 2 * 1};
  static constexpr RibbonMetrics kTouch{48, 24, 48, 32, 6, 4, 64, 3 * 32 + 2 * 2};
  return touch ? kTouch : kNormal;
}

/// Spacing between stacked small buttons.
inline int SmallButtonSpacing(bool touch) { return touch ? 2 : 1; }

}  // namespace rasterra
