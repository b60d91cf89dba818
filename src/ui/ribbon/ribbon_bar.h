#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "ui/ribbon/quick_access_toolbar.h"
#include "ui/ribbon/ribbon_application_menu.h"
#include "ui/ribbon/ribbon_gallery.h"
#include "ui/ribbon/ribbon_group.h"
#include "ui/ribbon/ribbon_tab.h"

class QStackedWidget;
class QTabBar;
class QToolButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace rasterra {

class KeyTipController;
class RibbonWindowButton;
class RibbonWindowFrame;

/// The ribbon: a row with the application button, the tab bar and (when it
/// sits above) the quick access toolbar; below it the current tab's page of
/// groups, and the quick access toolbar when it sits below.
class RibbonBar : public QWidget {
  Q_OBJECT
  // The line under the tabs, broken by the current tab; set by the scheme's style sheet.
  Q_PROPERTY(QColor lineColor READ LineColor WRITE SetLineColor)

 public:
  enum class QuickAccessPosition { AboveRibbon, BelowRibbon };
  Q_ENUM(QuickAccessPosition)

  explicit RibbonBar(QWidget* parent = nullptr);
  ~RibbonBar() override;

  /// Appends a tab; `keyTip` is the letter(s) typed in key tip mode to open it.
  RibbonTab* AddTab(const QString& caption, const QString& keyTip);
  int TabCount() const;
  RibbonTab* Tab(int index) const;
  void SetCurrentTab(int index);
  int CurrentTab() const;

  /// The menu the application button opens; the ribbon takes ownership.
  void SetApplicationMenu(RibbonApplicationMenu* menu);
  RibbonApplicationMenu* ApplicationMenu() const;
  QToolButton* ApplicationButton();
  void SetApplicationButtonVisible(bool visible);
  bool IsApplicationButtonVisible() const;

  QuickAccessToolBar* QuickAccess();
  void SetQuickAccessPosition(QuickAccessPosition position);
  QuickAccessPosition QuickAccessPositionValue() const;
  void SetQuickAccessVisible(bool visible);
  bool IsQuickAccessVisible() const;

  /// Larger buttons, icons and spacing for fingers.
  void SetTouchMode(bool on);
  bool IsTouchMode() const;

  /// Selects the colour scheme by name ("White" by default); a name without
  /// a style sheet of its own keeps the "White" look.
  void SetColorSchemeName(const QString& name);
  QString ColorSchemeName() const;

  /// Key tip mode: badges over the tabs (and then over the current tab's
  /// buttons) name the letters that open or trigger them.
  void ShowKeyTips();
  void HideKeyTips();
  bool IsKeyTipMode() const;
  /// The key tips the ribbon shows now, as typed (tabs, or the current tab's buttons).
  QStringList VisibleKeyTips() const;

  /// "Ribbon Form": the window loses the platform's frame and the ribbon
  /// draws its caption (title, quick access toolbar when above, window
  /// buttons) and lets the window be moved and resized from its edges.
  void SetRibbonForm(bool on);
  bool IsRibbonForm() const { return m_ribbonForm; }

  /// The caption row the ribbon draws on a frameless window.
  QWidget* CaptionRow() const { return m_captionRow; }
  RibbonWindowFrame* WindowFrame() const { return m_windowFrame; }

  /// Fits the shown tab to the ribbon's width again once the event loop
  /// runs: after a gallery gained or lost items.
  void ScheduleFit();

  QColor LineColor() const { return m_lineColor; }
  void SetLineColor(const QColor& color);

 signals:
  void CurrentTabChanged(int index);
  void ColorSchemeNameChanged(const QString& name);
  void TouchModeChanged(bool on);
  void QuickAccessPositionChanged(rasterra::RibbonBar::QuickAccessPosition position);
  void QuickAccessVisibleChanged(bool visible);
  void ApplicationButtonVisibleChanged(bool visible);
  void RibbonFormChanged(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceQuickAccess();
  void ApplyStyleSheet();
  void OpenApplicationMenu();
  void BuildCaptionRow();
  void UpdateCaption();
  /// The shown tab takes the ribbon's width: where its groups lack the room,
  /// galleries fold into columns first, then small buttons drop their captions.
  void FitTabs();

  QVBoxLayout* m_layout = nullptr;
  QWidget* m_captionRow = nullptr;
  QHBoxLayout* m_captionLayout = nullptr;
  QWidget* m_tabRow = nullptr;
  QHBoxLayout* m_tabRowLayout = nullptr;
  QToolButton* m_applicationButton = nullptr;
  QTabBar* m_tabBar = nullptr;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_belowRow = nullptr;
  QHBoxLayout* m_belowLayout = nullptr;
  QuickAccessToolBar* m_quickAccess = nullptr;
  RibbonApplicationMenu* m_applicationMenu = nullptr;
  KeyTipController* m_keyTips = nullptr;
  QLabel* m_titleLabel = nullptr;
  RibbonWindowButton* m_minimizeButton = nullptr;
  RibbonWindowButton* m_maximizeButton = nullptr;
  RibbonWindowButton* m_closeButton = nullptr;
  RibbonWindowFrame* m_windowFrame = nullptr;
  QWidget* m_watchedWindow = nullptr;
  bool m_ribbonForm = false;
  bool m_fitting = false;
  bool m_fitScheduled = false;
  QList<RibbonTab*> m_tabs;
  QuickAccessPosition m_quickAccessPosition = QuickAccessPosition::AboveRibbon;
  bool m_quickAccessVisible = true;
  bool m_applicationButtonVisible = true;
  bool m_touchMode = false;
  QString m_colorSchemeName = QStringLiteral("White");
  QColor m_lineColor{0xd5, 0xd5, 0xd5};
};

}  // namespace rasterra
