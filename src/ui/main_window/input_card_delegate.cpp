#include "ui/main_window/input_card_delegate.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>

#include "ui/main_window/input_list_model.h"
#include "ui/ribbon/command_icons.h"

namespace rasterra {

namespace {

constexpr int kGlyphColumn = 80;  // the picture glyph's box
constexpr int kGlyphSize = 48;
constexpr int kTouchGlyphColumn = 104;
constexpr int kTouchGlyphSize = 64;
constexpr int kPadding = 8;

QString DateTimeText(const QDateTime& when) {
  const QLocale locale;
  return locale.toString(when.date(), QLocale::ShortFormat) + " " + locale.toString(when.time(), QLocale::LongFormat);
}

}  // namespace

InputCardDelegate::InputCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_glyph(CommandIcon("image-file")) {}

QSize InputCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The card takes the view's width; texts are elided to fit it.
  return {(m_touchMode ? kTouchGlyphColumn : kGlyphColumn) + 2 * kPadding,
          m_touchMode ? kTouchCardHeight : kCardHeight};
}

void InputCardDelegate::SetTouchMode(bool on) {
  if (m_touchMode == on) return;
  m_touchMode = on;
  emit sizeHintChanged({});
}

void InputCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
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
  if (!selected) dim = option.palette.color(group, QPalette::PlaceholderText);

  const QRect card = option.rect.adjusted(kPadding / 2, kPadding / 2, -kPadding, -kPadding / 2);
  const int glyphColumn = m_touchMode ? kTouchGlyphColumn : kGlyphColumn;
  const int glyphSize = m_touchMode ? kTouchGlyphSize : kGlyphSize;
  const QRect glyphBox(card.left(), card.top(), glyphColumn, card.height());
  m_glyph.paint(painter, QRect(glyphBox.center() - QPoint(glyphSize / 2, glyphSize / 2), QSize(glyphSize, glyphSize)),
                Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

  const QRect textBox = card.adjusted(glyphColumn + kPadding, 0, 0, 0);
  QFont bold = option.font;
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  const QFontMetrics metrics(option.font);
  const int lineHeight = metrics.height();
  const int linesHeight = boldMetrics.height() + 3 * lineHeight + 3 * 2;
  int y = textBox.top() + (textBox.height() - linesHeight) / 2;

  auto drawLine = [&](const QFont& font, const QFontMetrics& fm, const QColor& colour, const QString& line) {
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(QRect(textBox.left(), y, textBox.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(line, Qt::ElideMiddle, textBox.width()));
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
  const QRect last(textBox.left(), y, textBox.width(), lineHeight);
  const int half = textBox.width() / 2;
  painter->drawText(last.adjusted(0, 0, -half, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(created, Qt::ElideRight, half - kPadding));
  painter->drawText(last.adjusted(half, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                    metrics.elidedText(modified, Qt::ElideRight, half));
  painter->restore();
}

}  // namespace rasterra
