// SPDX-License-Identifier: MIT

#include "longentrydelegate.h"

#include <QFontMetrics>
#include <QWidget>

// Qt lays out an entry's whole text to draw or measure it (40 ms a pick for
// aliases of 6,000 characters), so it gets only what the list can show: a
// list width and an ellipsis, or for the picker's middle ellipsis both ends.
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
