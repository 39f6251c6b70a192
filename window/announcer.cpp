// SPDX-License-Identifier: MIT

#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *notificationInterface(const QString &key, QObject *object)
{
    if (key == QLatin1String("Announcer") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(notificationInterface);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
}

void Announcer::announce(const QString &text)
{
    setAccessibleName(text);
    // Shown again, it appears to the screen reader with its new text.
    hide();
    show();
}
