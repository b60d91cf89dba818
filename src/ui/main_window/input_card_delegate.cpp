/*
 * Paints input list rows as cards: the style's item background first, then a thumbnail or glyph on
 * the left and four text lines beside it, centred vertically as a block. A normal and a touch set
 * of sizes are chosen by m_touchMode, which sizeHint, PictureBox and paint all read; changing it
 * emits sizeHintChanged so the view lays its rows out again. Thumbnails are looked up by full path
 * in an optional ThumbnailLoader, and the glyph stands in while none is available.
 */
#include "ui/main_window/input_card_delegate.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include "ui/main_window/input_list_model.h"
#include "ui/main_window/thumbnail_loader.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {

constexpr int kGlyphColumn = 80;  // the picture glyph's box
constexpr int kGlyphSize = 48;
constexpr int kTouchGlyphColumn = 104;
constexpr int kTouchGlyphSize = 64;
constexpr int kPadding = 8;
constexpr int kPictureInset = 4;  // between a thumbnail and its box's edge

// The card within a row's rectangle.
QRect CardOf(const QRect& rowRect) { return rowRect.adjusted(kPadding / 2, kPadding / 2, -kPadding, -kPadding / 2); }

// Date in the short format and time in the long one, both from the default locale.
QString DateTimeText(const QDateTime& when) {
  const QLocale locale;
  return locale.toString(when.date(), QLocale::ShortFormat) + " " + locale.toString(when.time(), QLocale::LongFormat);
}

}  // namespace

InputCardDelegate::InputCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_glyph(CommandIcon("image-file")) {}

// In touch mode: 104 - 8 = 96 wide and 120 - 8 - 8 = 104 high, the room DrawPicture leaves inside
// a 120-pixel touch card.
QSize InputCardDelegate::ThumbnailBox() {
  return {kTouchGlyphColumn - 2 * kPictureInset, kTouchCardHeight - kPadding - 2 * kPictureInset};
}

QRect InputCardDelegate::PictureBox(const QRect& rowRect) const {
  const QRect card = CardOf(rowRect);
  // The glyph column's width and the card's full height, from the card's top left.
  return {card.left(), card.top(), m_touchMode ? kTouchGlyphColumn : kGlyphColumn, card.height()};
}

// The width is only a minimum: 80 + 16 = 96, or 104 + 16 = 120 in touch mode.
QSize InputCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The card takes the view's width; texts are elided to fit it.
  return {(m_touchMode ? kTouchGlyphColumn : kGlyphColumn) + 2 * kPadding,
          m_touchMode ? kTouchCardHeight : kCardHeight};
}

void InputCardDelegate::SetTouchMode(bool on) {
  if (m_touchMode == on) return;
  m_touchMode = on;
  // The index is left invalid because every row's size changes.
  emit sizeHintChanged({});
}

void InputCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Text and icon are cleared so the style paints only the row's background and selection state;
  // the card's content is drawn over it below.
  background.text.clear();
  background.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  const bool active = option.state & QStyle::State_Active;
  const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
  const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  QColor dim = text;
  // Secondary lines use the placeholder colour, except on a selected row, where they share the
  // highlighted text colour.
  if (!selected) dim = option.palette.color(group, QPalette::PlaceholderText);

  const QRect card = CardOf(option.rect);
  const int glyphColumn = m_touchMode ? kTouchGlyphColumn : kGlyphColumn;
  DrawPicture(*painter, PictureBox(option.rect), index, selected, dim);

  const QRect textBox = card.adjusted(glyphColumn + kPadding, 0, 0, 0);
  QFont bold = option.font;
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  const QFontMetrics metrics(option.font);
  const int lineHeight = metrics.height();
  // The bold name plus three normal lines, with 2 pixels after each of the first three; y starts
  // where that block is centred in the text box.
  const int linesHeight = boldMetrics.height() + 3 * lineHeight + 3 * 2;
  int y = textBox.top() + (textBox.height() - linesHeight) / 2;

  auto drawLine = [&](const QFont& font, const QFontMetrics& fm, const QColor& colour, const QString& line) {
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(QRect(textBox.left(), y, textBox.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(line, Qt::ElideMiddle, textBox.width()));
    // Each line moves y down by its own height and the 2-pixel gap, so the bold line may be taller
    // than the rest.
    y += fm.height() + 2;
  };
  drawLine(bold, boldMetrics, text, index.data(InputListModel::FileNameRole).toString());
  drawLine(option.font, metrics, dim,
           "Containing Folder:   " + index.data(InputListModel::FolderRole).toString());
  drawLine(option.font, metrics, dim, "Size (KB):   " + index.data(InputListModel::SizeTextRole).toString());

  const QString created = "Date Created:   " + DateTimeText(index.data(InputListModel::CreatedRole).toDateTime());
  const QString modified =
      "Date Modified:   " + DateTimeText(index.data(InputListModel::ModifiedRole).toDateTime());
  painter->setFont(option.font);
  painter->setPen(dim);
  // The last line splits the text box in two halves: creation date on the left, modification date
  // right-aligned.
  const QRect last(textBox.left(), y, textBox.width(), lineHeight);
  const int half = textBox.width() / 2;
  painter->drawText(last.adjusted(0, 0, -half, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(created, Qt::ElideRight, half - kPadding));
  painter->drawText(last.adjusted(half, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                    metrics.elidedText(modified, Qt::ElideRight, half));
  painter->restore();
}

void InputCardDelegate::DrawPicture(QPainter& painter, const QRect& box, const QModelIndex& index,
                                    bool selected, QColor edge) const {
  const QImage thumbnail =
      m_thumbnails ? m_thumbnails->Thumbnail(index.data(InputListModel::FullPathRole).toString()) : QImage();
  // Without a thumbnail the glyph is drawn at its fixed size around the box centre, such as 48x48
  // in an 80-wide box.
  if (thumbnail.isNull()) {
    const int glyphSize = m_touchMode ? kTouchGlyphSize : kGlyphSize;
    m_glyph.paint(&painter, QRect(box.center() - QPoint(glyphSize / 2, glyphSize / 2), QSize(glyphSize, glyphSize)),
                  Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    return;
  }
  // Whole and centred; a picture smaller than the box keeps its size.
  const QRect room = box.adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
  QSize size = thumbnail.size();
  // Only shrinks: a 300x200 thumbnail in the normal 72x74 room becomes 72x48, while a 40x30 one
  // stays 40x30.
  if (size.width() > room.width() || size.height() > room.height()) size.scale(room.size(), Qt::KeepAspectRatio);
  // expandedTo keeps the target at least 1x1 when scaling a very thin image rounds a side to zero.
  QRect target(QPoint(), size.expandedTo(QSize(1, 1)));
  target.moveCenter(room.center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, thumbnail);
  // A hairline keeps white pictures apart from a white card.
  edge.setAlphaF(0.35f);
  painter.setPen(edge);
  painter.setBrush(Qt::NoBrush);
  // The half-pixel outset puts the hairline just outside the picture instead of over its edge
  // pixels.
  painter.drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
}

}  // namespace rasterra
