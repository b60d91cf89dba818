/*
 * Assembles the ribbon as a vertical stack: a caption row shown only in ribbon-form mode, the tab
 * row with the application button and tab bar, a one-pixel gap where paintEvent draws the tab
 * line, a stack of pages, and a row for the quick access toolbar when it sits below. The tab bar
 * drives the page stack, and each tab change, show or resize schedules a fit. After the event
 * loop, that fit shrinks the current page's galleries and then its small buttons' captions until
 * the page's size hint fits the width. Setters for touch mode, colour scheme and quick access
 * return early on an unchanged value, otherwise re-apply the style sheet or layout and emit a
 * matching signal. In ribbon-form mode the window becomes frameless, and an event filter on it
 * keeps the drawn title and maximize glyph current.
 */
#include "ui/ribbon/ribbon_bar.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ribbon/color_scheme.h"
#include "ui/ribbon/key_tips.h"
#include "ui/ribbon/ribbon_button.h"
#include "ui/ribbon/ribbon_window_button.h"
#include "ui/ribbon/ribbon_window_frame.h"

namespace rasterra {

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RibbonBar"));
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);

  m_captionRow = new QWidget(this);
  m_captionRow->setObjectName(QStringLiteral("RibbonCaptionRow"));
  m_captionLayout = new QHBoxLayout(m_captionRow);
  m_captionLayout->setContentsMargins(4, 0, 0, 0);
  m_captionLayout->setSpacing(4);
  // The caption row stays hidden until SetRibbonForm(true). BuildCaptionRow needs m_captionLayout,
  // so the layout is created first.
  m_captionRow->hide();
  m_layout->addWidget(m_captionRow);
  BuildCaptionRow();

  m_tabRow = new QWidget(this);
  m_tabRow->setObjectName(QStringLiteral("RibbonTabRow"));
  m_tabRowLayout = new QHBoxLayout(m_tabRow);
  m_tabRowLayout->setContentsMargins(0, 0, 4, 0);
  m_tabRowLayout->setSpacing(0);
  m_applicationButton = new QToolButton(m_tabRow);
  m_applicationButton->setObjectName(QStringLiteral("RibbonApplicationButton"));
  m_applicationButton->setText(tr("File"));
  m_applicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_applicationButton->setFocusPolicy(Qt::NoFocus);
  m_applicationButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  m_tabRowLayout->addWidget(m_applicationButton);
  m_tabRowLayout->addSpacing(4);
  m_tabBar = new QTabBar(m_tabRow);
  m_tabBar->setObjectName(QStringLiteral("RibbonTabs"));
  m_tabBar->setDrawBase(false);
  m_tabBar->setExpanding(false);
  m_tabBar->setDocumentMode(true);
  m_tabBar->setUsesScrollButtons(false);
  m_tabBar->setFocusPolicy(Qt::NoFocus);
  m_tabRowLayout->addWidget(m_tabBar, 0, Qt::AlignBottom);
  m_tabRowLayout->addStretch(1);
  m_layout->addWidget(m_tabRow);
  m_layout->addSpacing(1);  // the line under the tabs, painted by the ribbon

  m_pages = new QStackedWidget(this);
  m_pages->setObjectName(QStringLiteral("RibbonPages"));
  m_layout->addWidget(m_pages);

  m_belowRow = new QWidget(this);
  m_belowRow->setObjectName(QStringLiteral("RibbonQuickAccessRow"));
  m_belowLayout = new QHBoxLayout(m_belowRow);
  m_belowLayout->setContentsMargins(4, 1, 4, 1);
  m_belowLayout->addStretch(1);
  m_layout->addWidget(m_belowRow);

  // The toolbar starts as a child of the ribbon; PlaceQuickAccess then reparents it into whichever
  // row the position and ribbon-form flag choose.
  m_quickAccess = new QuickAccessToolBar(this);
  m_quickAccess->setObjectName(QStringLiteral("QuickAccessToolBar"));
  PlaceQuickAccess();
  ApplyStyleSheet();

  m_keyTips = new KeyTipController(this);

  connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
    // The page index follows the tab index, which holds because AddTab adds to the tab bar and the
    // stack in the same order.
    m_pages->setCurrentIndex(index);
    ScheduleFit();
    update();
    emit CurrentTabChanged(index);
  });
  connect(m_applicationButton, &QToolButton::clicked, this, &RibbonBar::OpenApplicationMenu);
}

RibbonBar::~RibbonBar() = default;

RibbonTab* RibbonBar::AddTab(const QString& caption, const QString& keyTip) {
  // A new tab takes the current touch mode here, because SetTouchMode only reaches tabs already in
  // m_tabs.
  auto* tab = new RibbonTab(caption, keyTip, m_pages);
  tab->SetTouchMode(m_touchMode);
  m_tabs.append(tab);
  m_pages->addWidget(tab);
  m_tabBar->addTab(caption);
  return tab;
}

int RibbonBar::TabCount() const { return static_cast<int>(m_tabs.size()); }

RibbonTab* RibbonBar::Tab(int index) const {
  // Out-of-range indices, including the -1 an empty tab bar reports as current, give nullptr;
  // FitTabs relies on this to do nothing without a tab.
  return index >= 0 && index < m_tabs.size() ? m_tabs[index] : nullptr;
}

void RibbonBar::SetCurrentTab(int index) {
  if (index >= 0 && index < m_tabs.size()) m_tabBar->setCurrentIndex(index);
}

int RibbonBar::CurrentTab() const { return m_tabBar->currentIndex(); }

void RibbonBar::SetApplicationMenu(RibbonApplicationMenu* menu) {
  // The old menu is released with deleteLater. Passing the same menu again keeps it. Passing
  // nullptr leaves no menu, and the application button then does nothing.
  if (m_applicationMenu != nullptr && m_applicationMenu != menu) m_applicationMenu->deleteLater();
  m_applicationMenu = menu;
  if (menu != nullptr) {
    // Reparenting with Qt::Popup keeps the menu a popup window while the ribbon owns it.
    menu->setParent(this, Qt::Popup);
    menu->SetTouchMode(m_touchMode);
  }
}

RibbonApplicationMenu* RibbonBar::ApplicationMenu() const { return m_applicationMenu; }

QToolButton* RibbonBar::ApplicationButton() { return m_applicationButton; }

void RibbonBar::SetApplicationButtonVisible(bool visible) {
  if (m_applicationButtonVisible == visible) return;
  m_applicationButtonVisible = visible;
  m_applicationButton->setVisible(visible);
  emit ApplicationButtonVisibleChanged(visible);
}

bool RibbonBar::IsApplicationButtonVisible() const { return m_applicationButtonVisible; }

QuickAccessToolBar* RibbonBar::QuickAccess() { return m_quickAccess; }

void RibbonBar::SetQuickAccessPosition(QuickAccessPosition position) {
  if (m_quickAccessPosition == position) return;
  m_quickAccessPosition = position;
  PlaceQuickAccess();
  emit QuickAccessPositionChanged(position);
}

RibbonBar::QuickAccessPosition RibbonBar::QuickAccessPositionValue() const { return m_quickAccessPosition; }

void RibbonBar::SetQuickAccessVisible(bool visible) {
  if (m_quickAccessVisible == visible) return;
  m_quickAccessVisible = visible;
  PlaceQuickAccess();
  emit QuickAccessVisibleChanged(visible);
}

bool RibbonBar::IsQuickAccessVisible() const { return m_quickAccessVisible; }

void RibbonBar::PlaceQuickAccess() {
  // Above the ribbon the toolbar starts the caption the ribbon draws, or
  // ends the tab row under the platform's frame; below it, it has a row of its own.
  m_tabRowLayout->removeWidget(m_quickAccess);
  m_captionLayout->removeWidget(m_quickAccess);
  m_belowLayout->removeWidget(m_quickAccess);
  if (m_quickAccessPosition == QuickAccessPosition::AboveRibbon && m_ribbonForm) {
    m_quickAccess->setParent(m_captionRow);
    m_captionLayout->insertWidget(0, m_quickAccess, 0, Qt::AlignVCenter);
  } else if (m_quickAccessPosition == QuickAccessPosition::AboveRibbon) {
    m_quickAccess->setParent(m_tabRow);
    m_tabRowLayout->addWidget(m_quickAccess, 0, Qt::AlignVCenter);
  } else {
    m_quickAccess->setParent(m_belowRow);
    m_belowLayout->insertWidget(0, m_quickAccess);
  }
  // The below row shows only for BelowRibbon with the toolbar visible, so an empty row never takes
  // height.
  m_belowRow->setVisible(m_quickAccessPosition == QuickAccessPosition::BelowRibbon && m_quickAccessVisible);
  m_quickAccess->setVisible(m_quickAccessVisible);
}

void RibbonBar::BuildCaptionRow() {
  m_titleLabel = new QLabel(m_captionRow);
  m_titleLabel->setObjectName(QStringLiteral("RibbonWindowTitle"));
  m_titleLabel->setAlignment(Qt::AlignCenter);
  m_titleLabel->setTextFormat(Qt::PlainText);
  m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_captionLayout->addWidget(m_titleLabel, 1);
  m_minimizeButton = new RibbonWindowButton(RibbonWindowButton::Glyph::Minimize, m_captionRow);
  m_maximizeButton = new RibbonWindowButton(RibbonWindowButton::Glyph::Maximize, m_captionRow);
  m_closeButton = new RibbonWindowButton(RibbonWindowButton::Glyph::Close, m_captionRow);
  m_minimizeButton->setToolTip(tr("Minimize"));
  m_closeButton->setToolTip(tr("Close"));
  for (RibbonWindowButton* button : {m_minimizeButton, m_maximizeButton, m_closeButton})
    m_captionLayout->addWidget(button, 0, Qt::AlignTop);
  connect(m_minimizeButton, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
  connect(m_maximizeButton, &QToolButton::clicked, this, [this] {
    window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
  });
  connect(m_closeButton, &QToolButton::clicked, this, [this] { window()->close(); });
}

void RibbonBar::UpdateCaption() {
  QWidget* w = window();
  m_titleLabel->setText(w->windowTitle());
  const bool maximized = w->isMaximized();
  m_maximizeButton->SetGlyph(maximized ? RibbonWindowButton::Glyph::Restore : RibbonWindowButton::Glyph::Maximize);
  m_maximizeButton->setToolTip(maximized ? tr("Restore Down") : tr("Maximize"));
}

void RibbonBar::SetRibbonForm(bool on) {
  if (m_ribbonForm == on) return;
  m_ribbonForm = on;
  QWidget* w = window();
  // When the ribbon is itself the top-level window, window() is this, and the frame flag, event
  // filter and frame helper are skipped; only the caption row toggles.
  if (w != this) {
    // Changing the frame recreates the native window, which hides it.
    const bool wasVisible = w->isVisible();
    w->setWindowFlag(Qt::FramelessWindowHint, on);
    if (wasVisible) w->show();
    // The filter is installed once per window and moved if the ribbon now sits in a different
    // window.
    if (m_watchedWindow != w) {
      if (m_watchedWindow != nullptr) m_watchedWindow->removeEventFilter(this);
      w->installEventFilter(this);
      m_watchedWindow = w;
    }
    // The frame helper is created on first use and kept; turning ribbon form off disables it
    // rather than deleting it.
    if (m_windowFrame == nullptr) m_windowFrame = new RibbonWindowFrame(w, m_captionRow);
    m_windowFrame->SetEnabled(on);
  }
  m_captionRow->setVisible(on);
  UpdateCaption();
  PlaceQuickAccess();
  emit RibbonFormChanged(on);
}

bool RibbonBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow &&
      (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowStateChange)) {
    UpdateCaption();
  }
  // Title and state changes are only observed; the event is never consumed here.
  return QWidget::eventFilter(watched, event);
}

void RibbonBar::SetTouchMode(bool on) {
  if (m_touchMode == on) return;
  m_touchMode = on;
  for (RibbonTab* tab : std::as_const(m_tabs)) tab->SetTouchMode(on);
  m_quickAccess->SetTouchMode(on);
  for (RibbonWindowButton* button : {m_minimizeButton, m_maximizeButton, m_closeButton}) button->SetTouchMode(on);
  if (m_applicationMenu != nullptr) m_applicationMenu->SetTouchMode(on);
  ApplyStyleSheet();
  // Touch mode changes button sizes, so the current tab is fitted at once. A hidden ribbon skips
  // this and is fitted when shown.
  FitTabs();
  updateGeometry();
  emit TouchModeChanged(on);
}

bool RibbonBar::IsTouchMode() const { return m_touchMode; }

void RibbonBar::SetColorSchemeName(const QString& name) {
  if (m_colorSchemeName == name) return;
  m_colorSchemeName = name;
  ApplyStyleSheet();
  emit ColorSchemeNameChanged(name);
}

QString RibbonBar::ColorSchemeName() const { return m_colorSchemeName; }

void RibbonBar::ApplyStyleSheet() { setStyleSheet(RibbonStyleSheet(m_colorSchemeName, m_touchMode)); }

void RibbonBar::ShowKeyTips() { m_keyTips->ShowTabTips(); }
void RibbonBar::HideKeyTips() { m_keyTips->Leave(); }
bool RibbonBar::IsKeyTipMode() const { return m_keyTips->IsActive(); }
QStringList RibbonBar::VisibleKeyTips() const { return m_keyTips->VisibleTips(); }

void RibbonBar::SetLineColor(const QColor& color) {
  m_lineColor = color;
  update();
}

void RibbonBar::OpenApplicationMenu() {
  if (m_applicationMenu == nullptr) return;
  // The menu opens one pixel below the button's bottom-left corner, so its top edge sits just
  // under the button.
  m_applicationMenu->Popup(m_applicationButton->mapToGlobal(m_applicationButton->rect().bottomLeft() + QPoint(0, 1)));
}

void RibbonBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ScheduleFit();
}

void RibbonBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ScheduleFit();
}

void RibbonBar::ScheduleFit() {
  // Resizes arrive while the window lays itself out, when the buttons'
  // new sizes would not be laid out again; fitting waits for the event loop.
  if (m_fitScheduled) return;
  m_fitScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_fitScheduled = false;
    FitTabs();
  });
}

void RibbonBar::FitTabs() {
  // A hidden ribbon has no width of its own yet; showing it fits the tabs.
  // Showing and hiding a gallery's form may lay the window out again at
  // once, and so resize the ribbon from inside this loop.
  if (!isVisible() || m_fitting) return;
  // The rollback resets m_fitting to false on every return, including the early returns once the
  // tab fits.
  const QScopedValueRollback<bool> fitting(m_fitting, true);
  // Only the shown page is laid out, so only its sizes are current; the
  // others are fitted when they are shown.
  if (RibbonTab* tab = Tab(CurrentTab())) {
    const QList<RibbonGallery*> galleries = tab->findChildren<RibbonGallery*>();
    QList<RibbonButton*> smallButtons;
    // Small buttons inside a gallery are left out, so only the gallery's compact mode changes
    // them.
    for (RibbonButton* button : tab->findChildren<RibbonButton*>()) {
      const bool inGallery = std::any_of(galleries.begin(), galleries.end(),
                                         [button](RibbonGallery* gallery) { return gallery->isAncestorOf(button); });
      if (button->ButtonKind() == RibbonButton::Kind::Small && !inGallery) smallButtons.append(button);
    }
    // A button's new size reaches the tab's size hint only when the layouts
    // between them have been redone, which they ask for by posted events.
    auto fits = [&] {
      // Flushing pending layout requests for all objects makes tab->sizeHint reflect the captions
      // and compact modes just set.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      return tab->sizeHint().width() <= width();
    };
    // Each fit starts from the widest form, so a ribbon that grows gets its captions and full
    // galleries back. Example: a tab needing 900 px in full and 700 px with compact galleries
    // keeps captions at 800 px, and also loses them at 600 px.
    for (RibbonButton* button : smallButtons) button->SetCaptionShown(true);
    for (RibbonGallery* gallery : galleries) gallery->SetCompact(false);
    if (fits()) return;
    for (RibbonGallery* gallery : galleries) gallery->SetCompact(true);
    if (fits()) return;
    // This is the last reduction; if the tab still does not fit, it is left wider than the ribbon.
    for (RibbonButton* button : smallButtons) button->SetCaptionShown(false);
  }
}

void RibbonBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  // The line between tabs and page, open under the current tab so that the
  // tab and its page read as one sheet.
  const int y = m_tabRow->geometry().bottom() + 1;
  painter.setPen(m_lineColor);
  const QRect tab = m_tabBar->currentIndex() >= 0 ? m_tabBar->tabRect(m_tabBar->currentIndex()) : QRect();
  // With no current tab, the line runs across the whole width.
  if (tab.isNull()) {
    painter.drawLine(0, y, width() - 1, y);
    return;
  }
  // tabRect is in tab-bar coordinates, so it is mapped into the ribbon before drawing.
  const int left = m_tabBar->mapTo(this, tab.topLeft()).x();
  const int right = left + tab.width() - 1;
  // Example: a tab at x 60 with width 80 gives lines over 0..60 and 139..end, leaving pixels
  // 61..138 open under the tab.
  painter.drawLine(0, y, left, y);
  painter.drawLine(right, y, width() - 1, y);
}

}  // namespace rasterra
