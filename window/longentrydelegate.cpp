// SPDX-License-Identifier: MIT

#include "longentrydelegate.h"

#include <QFontMetrics>
#include <QWidget>

// Qt lays out and measures the whole text of an entry each time it draws or
// sizes it. With entries of 6,000 characters that took 11 ms to draw at each
// pick of a player, 40 ms to measure, and 28 ms at each opening of the player
// picker. So an entry is given only as much of its start as is as wide as the
// list, and ends in an ellipsis: the list scrolls sideways to that ellipsis,
// which tells the user there is more. The drop-down list, which shows a
// name's start and end around an ellipsis of its own, is given as much of its
// start and of its end as is twice as wide as the list, and looks the same.
void LongEntryDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString &text = option->text;
    if (!option->widget)
        return;
    const bool ends = option->textElideMode == Qt::ElideMiddle;
    const int wide = (ends ? 2 : 1) * option->widget->width();
    const QFontMetrics metrics(option->font);
    const auto wideEnough = [&](qsizetype n) {
        return metrics.horizontalAdvance(text.first(n)) >= wide
            && (!ends || metrics.horizontalAdvance(text.last(n)) >= wide);
    };
    qsizetype n = 64;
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
