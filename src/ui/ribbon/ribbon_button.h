#pragma once

#include <QString>
#include <QToolButton>

class QAction;

namespace rasterra {

/// A ribbon button that follows its action: text (with its "&" underline and
/// any trailing "..."), icon, tooltip, enabled and checked state.
class RibbonButton : public QToolButton {
  Q_OBJECT

 public:
  enum class Kind {
    Large,        // icon above a caption of up to two lines
    Small,        // icon left of a one-line caption
    IconOnly,     // quick access toolbar
    MenuItem,     // application menu: large icon left of the caption
    GalleryItem,  // gallery: icon above a one-line caption
  };

  /// With `triggersAction` false the button only mirrors the action and
  /// its owner triggers it (a menu that must close first).
  RibbonButton(QAction* action, Kind kind, QWidget* parent = nullptr, bool triggersAction = true);

  QAction* Action() const { return m_action; }

  Kind ButtonKind() const { return m_kind; }
  /// The letters typed in key tip mode; empty when the ribbon picks them.
  QString KeyTip() const { return m_keyTip; }
  void SetKeyTip(const QString& keyTip) { m_keyTip = keyTip; }
  /// The caption's mnemonic letter (after "&"), upper case; empty if none.
  QString MnemonicLetter() const;
  /// The caption as the action gives it, "&" included.
  QString Caption() const;

  void SetTouchMode(bool on);
  bool IsTouchMode() const { return m_touchMode; }

  /// A small button may show its icon alone where its group lacks the room;
  /// the tooltip still names it.
  void SetCaptionShown(bool shown);
  bool IsCaptionShown() const { return m_captionShown; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int IconExtent() const;
  void MirrorAction();
  /// The large caption split at the best space into at most two lines.
  QStringList CaptionLines() const;

  Kind m_kind;
  QAction* m_action = nullptr;
  QString m_keyTip;
  bool m_touchMode = false;
  bool m_captionShown = true;
};

}  // namespace rasterra
