// SPDX-License-Identifier: MIT

#include "longentrydelegate.h"

#include <QFontMetrics>
#include <QWidget>

// Qt lays out the whole text of an entry each time it draws it, though the
// list shows only its start, cut with an ellipsis (a drop-down list: its
// start and its end, around one). With entries of 6,000 characters that
// took 11 ms at each pick of a player and 28 ms at each opening of the
// player picker. So an entry is given only as much of its start (and end)
// as is twice as wide as the list: Qt cuts it at the same place, long before
// the rest would begin, and it looks the same.
void LongEntryDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString &text = option->text;
    if (!option->widget)
        return;
    const int wide = 2 * option->widget->width();
    const bool ends = option->textElideMode == Qt::ElideMiddle;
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
    option->text = ends ? text.first(n) + text.last(n) : text.first(n);
}
