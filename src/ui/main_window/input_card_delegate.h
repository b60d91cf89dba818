#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace rasterra {

class ThumbnailLoader;

/// Draws a row of the input list as a card 90 pixels high (taller, with a
/// larger glyph, in touch mode): the file's thumbnail (the picture glyph
/// while it loads, when the file cannot be read or without thumbnails), the
/// file name in bold, the folder, the size, and the creation and
/// modification dates on the last line.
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

  /// Where thumbnails come from; none: the glyph on every card.
  void SetThumbnails(ThumbnailLoader* thumbnails) { m_thumbnails = thumbnails; }
  /// The largest box a thumbnail is drawn in (touch mode's).
  static QSize ThumbnailBox();
  /// Where the card of a row at `rowRect` draws its thumbnail or glyph.
  QRect PictureBox(const QRect& rowRect) const;

 private:
  void DrawPicture(QPainter& painter, const QRect& box, const QModelIndex& index, bool selected,
                   QColor edge) const;

  QIcon m_glyph;
  ThumbnailLoader* m_thumbnails = nullptr;
  bool m_touchMode = false;
};

}  // namespace rasterra
