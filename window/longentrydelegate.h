// SPDX-License-Identifier: MIT

#pragma once

#include <QStyledItemDelegate>

// Draws a list's entries as Qt does, but hands Qt no more of a very long
// entry than the list can show of it.
class LongEntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
