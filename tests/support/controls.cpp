// SPDX-License-Identifier: MIT

#include "controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

// Drives Qt widgets with synthesized key and mouse events and reads the rows of lists and combo
// boxes back as strings in row order. The helpers keep no state between calls. A missing control
// is fatal, while a menu entry that can't be chosen is only reported as false.
void missingControl(const char *name, CallSite where)
{
    // Inside a test function this is reported as that function's failure.
    qFatal("%s:%u: the window has no control \"%s\"", where.file, where.line, name);
}

QString focusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

void typeKeys(QLineEdit *edit, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 128) {
            QTest::keyClick(edit, char(c.unicode()));
            continue;
        }
        // A character beyond U+FFFF comes as one key's text, both its halves.
        const qsizetype length =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        // For a surrogate pair length is 2: i moves on by 1 here and by 1 in the loop header, past
        // the low half.
        i += length - 1;
    }
}

void typeAndAdd(QLineEdit *box, const QString &text, bool byEnter, QAbstractButton *button)
{
    QTest::keyClicks(box, text);
    if (byEnter)
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

void clickRow(QListWidget *list, int row)
{
    // Item rectangles are in viewport coordinates, so a row scrolled out of view would be clicked
    // outside the viewport.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

void clickMenuEntry(QMenu *menu, QAction *entry)
{
    // Since Qt 6.8 a menu takes a click for a choice only once the pointer
    // has moved over it a few times, so that the release of the press that
    // opened it picks nothing: the pointer comes down from the menu's top.
    const QPoint target = menu->actionGeometry(entry).center();
    constexpr int Steps = 10;
    for (int i = 1; i <= Steps; ++i)
        QTest::mouseMove(menu, QPoint(target.x(), target.y() * i / Steps));
    QTest::mouseClick(menu, Qt::LeftButton, {}, target);
}

bool chooseFromContextMenu(QLineEdit *box, const QString &entry)
{
    QWidget *window = box->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      box->mapTo(window, box->rect().center()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        const QString caption =
            action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        if (caption == entry && action->isEnabled()) {
            clickMenuEntry(menu, action);
            return !menu->isVisible();
        }
    }
    menu->close();
    return false;
}
