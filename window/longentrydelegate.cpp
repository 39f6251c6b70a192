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

// How far a long entry's row reaches beyond its start: the list's width, or
// for the picker's middle ellipsis two list widths.
int beyondStart(const QStyleOptionViewItem &option)
{
    return (option.textElideMode == Qt::ElideMiddle ? 2 : 1) * option.widget->width();
}

} // namespace

// Qt lays out an entry's whole text to draw or measure it (40 ms a pick for
// aliases of 6,000 characters), so it gets only what the row can show: a
// row's width and an ellipsis, or for the picker's middle ellipsis both ends.
void LongEntryDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString &text = option->text;
    if (!option->widget || text.size() <= ShortEntry)
        return;
    const bool ends = option->textElideMode == Qt::ElideMiddle;
    const QFontMetrics metrics(option->font);
    const int wide = metrics.horizontalAdvance(startOf(text)) + beyondStart(*option);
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
// by its start alone, and its row is given the width its text fills.
QSize LongEntryDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem start = option;
    QStyledItemDelegate::initStyleOption(&start, index);
    if (!start.widget || start.text.size() <= ShortEntry)
        return QStyledItemDelegate::sizeHint(option, index);
    start.text = startOf(start.text);
    const QStyle *style = start.widget->style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &start, QSize(), start.widget);
    size.rwidth() += beyondStart(start);
    return size;
}
