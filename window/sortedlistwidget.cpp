// SPDX-License-Identifier: MIT

#include "sortedlistwidget.h"

#include "longentrydelegate.h"

#include <QCollator>
#include <QLocale>

namespace {

QCollator makeCollator()
{
    // Under the C locale the system collation is plain code-point order,
    // which would put "Bob" before "alice".
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

const QCollator &collator()
{
    static const QCollator instance = makeCollator();
    return instance;
}

class SortedItem : public QListWidgetItem
{
public:
    explicit SortedItem(const QString &text) : QListWidgetItem(text) { }

    bool operator<(const QListWidgetItem &other) const override
    {
        return collator().compare(text(), other.text()) < 0;
    }
};

} // namespace

SortedListWidget::SortedListWidget(QWidget *parent) : QListWidget(parent)
{
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new LongEntryDelegate(this));
    // At a fractional scale factor the viewport's background, rounded to
    // whole device pixels, can cover the frame's bottom line. So the list
    // paints the background under its frame and the viewport only the entries.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(false);
}

void SortedListWidget::addEntry(const QString &text)
{
    addItem(new SortedItem(text));
}

QString SortedListWidget::selectedText() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void SortedListWidget::removeSelected()
{
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return;
    const int row = this->row(selected.first());
    // Taking the row would otherwise make its neighbour current and selected.
    setCurrentItem(nullptr);
    delete takeItem(row);
}
