// SPDX-License-Identifier: MIT

#include "listowner.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QWidget>

namespace {

const QString ObjectPath = QStringLiteral("/org/kelvorne/playertracker/List");
const QString Interface = QStringLiteral("org.kelvorne.playertracker.List");
// A window that does not come to the front within this time is taken for a
// program that hangs, and the start goes on as a separate program.
constexpr int RaiseTimeout = 10000;

// A bus name holds letters, digits and "_" only, and is at most 255 long;
// a path holds anything, so it is known by its hash.
QString serviceName(const QByteArray &dataFilePath)
{
    return QStringLiteral("org.kelvorne.playertracker.List_")
        + QString::fromLatin1(
               QCryptographicHash::hash(dataFilePath, QCryptographicHash::Sha256).toHex());
}

} // namespace

ListOwner::Claim ListOwner::claim(const QByteArray &dataFilePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()
        || !bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::Alone;
    const QString name = serviceName(dataFilePath);
    // The owner may end between a refused name and the call to it; then the
    // name is free again.
    for (int tries = 0; tries < 3; ++tries) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (!registered.isValid())
            return Claim::Alone;
        if (registered.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::Owner;
        const QDBusMessage answer = bus.call(
            QDBusMessage::createMethodCall(name, ObjectPath, Interface, QStringLiteral("Raise")),
            QDBus::Block, RaiseTimeout);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::Raised;
        if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return Claim::Alone;
    }
    return Claim::Alone;
}

void ListOwner::setWindow(QWidget *w)
{
    window = w;
}

// Qt 6.4 has no way to pass the second start's activation on to the window
// under Wayland; under X11 the window manager decides whether it comes first.
void ListOwner::Raise()
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
