// SPDX-License-Identifier: MIT

#include "menufocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>

MenuFocus::MenuFocus(QMenuBar *bar, QWidget *clientArea)
    : QObject(bar), bar(bar), clientArea(clientArea)
{
    for (QAction *item : bar->actions()) {
        if (QMenu *menu = item->menu()) {
            connect(menu, &QMenu::aboutToShow, this, &MenuFocus::menu_AboutToShow);
            // Queued: a menu's command runs after the menu has hidden.
            connect(menu, &QMenu::aboutToHide, this, &MenuFocus::menus_Closed,
                    Qt::QueuedConnection);
        }
    }
}

void MenuFocus::menu_AboutToShow()
{
    // From one menu to the next the control is held already.
    if (held)
        return;
    // The client area's last focused control is the one Qt goes back to,
    // whether the focus is on it (a click) or on the bar (the keys).
    held = clientArea->focusWidget();
    if (!held)
        return;
    focusInHeld = false;
    held->installEventFilter(this);
    proxyToBar();
}

// Set while the focus is on the control, the proxy would move it at once;
// the keys put the focus on the bar before or after the menu shows.
void MenuFocus::proxyToBar()
{
    if (QApplication::focusWidget() != held)
        held->setFocusProxy(bar);
}

void MenuFocus::menus_Closed()
{
    if (!held || QApplication::activePopupWidget())
        return;
    QWidget *control = held;
    held = nullptr;
    control->removeEventFilter(this);
    control->setFocusProxy(nullptr);
    if (QApplication::focusWidget() == control && focusInHeld) {
        QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(control, &back);
    } else if (bar->window()->focusWidget() == bar && !bar->activeAction()) {
        // The keys' way back, which the bar kept, also while a box the
        // command opened is in front. With a caption still marked the user
        // goes on in the bar, and Escape comes back here.
        control->setFocus(Qt::MenuBarFocusReason);
    }
}

bool MenuFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == held && event->type() == QEvent::FocusOut) {
        proxyToBar();
    } else if (watched == held && event->type() == QEvent::FocusIn
               && static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason) {
        focusInHeld = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
