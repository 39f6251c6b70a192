// SPDX-License-Identifier: MIT

#pragma once

#include <QWidget>

// Tells assistive technology, such as a screen reader, what a command did
// where nothing that has the focus shows it: a search's result in the search
// box, a player added, the list saved. It takes one pixel of the window and
// draws nothing; screen readers speak a notification as it appears, which
// Qt's AT-SPI bridge passes on (it drops QAccessible::Alert events).
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
};
