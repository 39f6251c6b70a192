#pragma once

// Small helpers shared by the window tests: finding a control, typing and
// clicking as a user does, what a list or the picker shows, what the store
// holds, and the refusals both alias lists give.
#include "playerstore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

inline const QString AliasNotAllowed = QStringLiteral(
    "Alias Not Allowed: \"DONE\" cannot be an alias: the data file uses it to mark the end "
    "of a player's aliases.");
inline const QString TooManyAliases = QStringLiteral(
    "Too Many Aliases: A player can have at most 101 aliases. This alias was not added.");

inline bool sameStore(const PlayerStore &a, const PlayerStore &b)
{
    return a.PlayerName == b.PlayerName && a.PlayerEmail == b.PlayerEmail
        && a.AliasCount == b.AliasCount && a.PlayerAlias == b.PlayerAlias
        && a.RecordCount == b.RecordCount && a.CurrentPlayer == b.CurrentPlayer
        && a.DataChanged == b.DataChanged;
}

inline QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

inline QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// A player's aliases in slot order, as far as its count goes.
inline QStringList storedAliases(const PlayerStore &store, int player)
{
    QStringList texts;
    for (int s = 0; s < store.AliasCount[player]; ++s)
        texts << store.PlayerAlias[player][s];
    return texts;
}

// The window's control of that object name; a test that names a control the
// window lacks stops here rather than crash later.
template<typename T>
T *control(const QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Types the text key by key at the box's cursor. Letters beyond ASCII go in
// as the text of a key without a code.
inline void typeKeys(QLineEdit *edit, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types the text into an entry box and adds it with Enter or with the
// box's button.
inline void typeAndAdd(QLineEdit *box, const QString &text, bool byEnter, QAbstractButton *button)
{
    QTest::keyClicks(box, text);
    if (byEnter)
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a row of a list, scrolled into view first.
inline void clickRow(QListWidget *list, int row)
{
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Opens the box's context menu with a right click on the box, as the window
// system delivers it, and clicks the menu entry of that caption (without its
// shortcut and underline mark). Returns false, with the menu closed, when
// there is no menu or the entry is missing or disabled.
inline bool chooseFromContextMenu(QLineEdit *box, const QString &entry)
{
    QWidget *window = box->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      box->mapTo(window, box->rect().center()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        const QString caption = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        if (caption == entry && action->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return !menu->isVisible();
        }
    }
    menu->close();
    return false;
}
