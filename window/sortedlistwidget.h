// SPDX-License-Identifier: MIT

#pragma once

#include <QListWidget>

// A list box that keeps its entries in alphabetical order, as a desktop's
// sorted list box does: letters compare without regard to case first, and
// case only breaks ties. A new entry equal to existing ones goes before them.
class SortedListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit SortedListWidget(QWidget *parent = nullptr);

    void addEntry(const QString &text);
    // The selected entry's text; the empty text when nothing is selected.
    QString selectedText() const;
    // Removes the selected entry and leaves no entry selected.
    void removeSelected();
};
