// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;
class QWidget;

// Holds the focus of the window's client area while a menu of the bar is
// open. Qt gives the focus back to the control that had it as soon as a menu
// closes, before the chosen command runs; a command that switches panels
// would then hide that control just after a screen reader had announced it.
// So while a menu is open the control's focus proxy is the bar, where the
// keys' way back lands without a word, and the FocusIn that a click's way
// back sends it is held. Once the command has run, the control gets the
// focus back only if the command put it nowhere else. (None of the window's
// controls has a focus proxy of its own, which this would replace.)
class MenuFocus : public QObject
{
    Q_OBJECT

public:
    MenuFocus(QMenuBar *bar, QWidget *clientArea);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void menu_AboutToShow();
    void menus_Closed();
    void proxyToBar();

    QMenuBar *bar;
    QWidget *clientArea;
    // The control the focus goes back to, while a menu is open.
    QPointer<QWidget> held;
    // Whether Qt's FocusIn for it was held back.
    bool focusInHeld = false;
};
