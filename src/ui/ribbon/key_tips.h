#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QRect>
#include <QStringList>

class QKeyEvent;
class QWidget;

namespace rasterra {

class RibbonBar;

/// Key tip mode of a ribbon. Holding Alt shows the tabs' key tips; releasing
/// it alone keeps them shown. Typing a tab's key tip opens the tab and shows
/// its buttons' key tips; typing one of those triggers the button. Esc, a
/// click or leaving the window ends the mode.
class KeyTipController : public QObject {
  Q_OBJECT

 public:
  explicit KeyTipController(RibbonBar* ribbon);
  ~KeyTipController() override;

  void ShowTabTips();
  void ShowButtonTips();
  void Leave();
  bool IsActive() const { return m_level != Level::None; }
  /// The tips of the badges shown now.
  QStringList VisibleTips() const;

  /// The key tips of the buttons of a list, as the ribbon resolves them:
  /// given tips first, then the captions' mnemonic letters, then other
  /// letters of the caption, so that no tip is another's prefix.
  static QStringList ResolveTips(const QStringList& given, const QStringList& mnemonics,
                                 const QStringList& captions);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Level { None, Held, Tabs, Buttons };
  struct Target {
    QString tip;
    QPointer<QWidget> anchor;   // what the badge points at
    QRect rect;                 // in the anchor's coordinates
    bool below = true;          // badge at the bottom centre, else at the icon
    std::function<void()> run;  // what typing the tip does
    bool enabled = true;
  };

  bool InRibbonWindow(QObject* object) const;
  bool HandleKey(QKeyEvent* event);
  void Show(Level level);
  void ShowBadges();
  void ClearBadges();
  QList<Target> TabTargets();
  QList<Target> ButtonTargets();

  RibbonBar* m_ribbon;
  Level m_level = Level::None;
  QList<Target> m_targets;
  QList<QPointer<QWidget>> m_badges;
  QString m_typed;
};

}  // namespace rasterra
