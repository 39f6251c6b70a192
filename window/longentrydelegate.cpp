// SPDX-License-Identifier: MIT

#include "longentrydelegate.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

// Entries up to this length are handed to Qt whole.
constexpr qsizetype ShortEntry = 128;
// A long entry's row is as high as its first characters make it.
constexpr qsizetype MeasuredStart = 16;

QString startOf(const QString &text)
{
    qsizetype n = MeasuredStart;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.first(n);
}

} // namespace

// Qt lays out an entry's whole text to draw or measure it, which makes a pick
// among entries thousands of characters long lag behind the keys
// (bench_commands), so it gets only what the row can show: a row's width and
// an ellipsis, or for the picker's middle ellipsis both ends.
void LongEntryDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString &text = option->text;
    if (!option->widget || text.size() <= ShortEntry)
        return;
    const bool ends = option->textElideMode == Qt::ElideMiddle;
    const QFontMetrics metrics(option->font);
    // Qt's middle ellipsis shows less than a row's width of either end.
    const int wide = metrics.horizontalAdvance(startOf(text)) + option->widget->width();
    const auto wideEnough = [&](qsizetype n) {
        return metrics.horizontalAdvance(text.first(n)) >= wide
            && (!ends || metrics.horizontalAdvance(text.last(n)) >= wide);
    };
    qsizetype n = ShortEntry / 2;
    while (2 * n < text.size() && !wideEnough(n))
        n *= 2;
    if (2 * n >= text.size())
        return;
    if (ends) {
        option->text = text.first(n) + text.last(n);
        return;
    }
    // The cut shows when the list is scrolled to it: it keeps a character
    // beyond U+FFFF whole.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    option->text = text.first(n) + QChar(0x2026);
}

// No entry holds a line break (the file and the entry boxes keep them out),
// so Qt need not look through a long one for line breaks to show otherwise.
QString LongEntryDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return value.toString();
}

// The list measures every row to lay itself out; a long entry is measured
// by its start alone, and its row reaches a list's width beyond the start,
// where Qt ends the part it is given with an ellipsis.
QSize LongEntryDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!option.widget || text.size() <= ShortEntry)
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem start = option;
    QStyledItemDelegate::initStyleOption(&start, index);
    start.text = startOf(text);
    const QStyle *style = option.widget->style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &start, QSize(), option.widget);
    size.rwidth() += option.widget->width();
    return size;
}
