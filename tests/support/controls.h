// SPDX-License-Identifier: MIT

#pragma once

// The window's controls, found by name and worked as a user works them:
// typing key by key, clicking rows, choosing from a context menu; and what a
// list or the picker shows.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QAction;
class QMenu;

// Where a test asked for a control: as a default argument, the caller's
// file and line.
struct CallSite
{
    const char *file;
    unsigned line;

    static constexpr CallSite here(const char *file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE())
    {
        return {file, line};
    }
};

// Stops the test that asked, naming the control and where it was asked for.
[[noreturn]] void missingControl(const char *name, CallSite where);

// The window's control of that object name. A test that names a control the
// window lacks fails there, in every build, rather than crash later.
template<typename T>
T *control(const QWidget *window, const char *name, CallSite where = CallSite::here())
{
    T *found = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        missingControl(name, where);
    return found;
}

// The object name of the widget that has the keyboard focus, or an empty
// string while none has it, as between a menu closing and its window taking
// the keyboard back.
QString focusName();

QStringList entries(const QListWidget *list);
QStringList entries(const QComboBox *combo);

// Types the text key by key at the box's cursor. Letters beyond ASCII go in
// as the text of a key without a code, one key for each character.
void typeKeys(QLineEdit *edit, const QString &text);

// Types the text into an entry box and adds it with Enter or with the box's
// button.
void typeAndAdd(QLineEdit *box, const QString &text, bool byEnter, QAbstractButton *button);

// Clicks a row of a list, scrolled into view first.
void clickRow(QListWidget *list, int row);

// Moves the pointer over the open menu to the entry, as a hand does, and
// clicks it.
void clickMenuEntry(QMenu *menu, QAction *entry);

// Opens the box's context menu with a right click on the box, as the window
// system delivers it, and clicks the menu entry of that caption (without its
// shortcut and underline mark). Returns false, with the menu closed, when
// there is no menu or the entry is missing or disabled.
bool chooseFromContextMenu(QLineEdit *box, const QString &entry);
