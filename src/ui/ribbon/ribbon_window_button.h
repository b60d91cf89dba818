#pragma once

#include <QToolButton>

namespace rasterra {

/// A caption button of a frameless window. Its glyph is drawn in the
/// button's text colour, so it follows every colour scheme.
class RibbonWindowButton : public QToolButton {
  Q_OBJECT

 public:
  enum class Glyph { Minimize, Maximize, Restore, Close };

  RibbonWindowButton(Glyph glyph, QWidget* parent = nullptr);
  void SetGlyph(Glyph glyph);
  Glyph GlyphValue() const { return m_glyph; }
  void SetTouchMode(bool on);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph m_glyph;
  bool m_touchMode = false;
};

}  // namespace rasterra
