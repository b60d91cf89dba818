#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace rasterra {

/// Draws a row of the input list as a card 90 pixels high (taller, with a
/// larger glyph, in touch mode): the picture glyph, the file name in bold,
/// the folder, the size, and the creation and modification dates on the
/// last line.
class InputCardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kCardHeight = 90;
  static constexpr int kTouchCardHeight = 120;

  explicit InputCardDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  /// Touch mode: taller cards with a larger glyph; the view lays its rows out again.
  void SetTouchMode(bool on);
  bool IsTouchMode() const { return m_touchMode; }

 private:
  QIcon m_glyph;
  bool m_touchMode = false;
};

}  // namespace rasterra
