// SPDX-License-Identifier: MIT

#include "listowner.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#  include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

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

// Tells the X11 desktop that the start with this id is complete, as Qt does
// for a start's first window: a startup notification message, sent to the
// root window in pieces of 20 bytes from a window of the sender's own. Qt
// sends none for a window already shown, and without one the desktop shows
// the program as starting for a long while.
void completeX11Start(const QByteArray &startupId)
{
#if QT_CONFIG(xcb)
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || startupId.isEmpty())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    const xcb_window_t sender = xcb_generate_id(connection);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    // A value with a blank, a quote or a backslash has them escaped.
    QByteArray message = "remove: ID=";
    for (const char c : startupId) {
        if (c == ' ' || c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += '\0';
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    size_t(qMin<qsizetype>(20, message.size() - offset)));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
#else
    Q_UNUSED(startupId);
#endif
}

} // namespace

ListOwner::Claim ListOwner::claim(const QByteArray &dataFilePath, const QString &startupId,
                                  const QString &activationToken)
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
        QDBusMessage raise =
            QDBusMessage::createMethodCall(name, ObjectPath, Interface, QStringLiteral("Raise"));
        raise << startupId << activationToken;
        const QDBusMessage answer = bus.call(raise, QDBus::Block, RaiseTimeout);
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

// Under Wayland Qt activates a window with the token it finds in the
// environment, and then drops it; under X11 the window manager decides
// whether the window comes first.
void ListOwner::Raise(const QString &startupId, const QString &activationToken)
{
    if (!window)
        return;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        completeX11Start(startupId.toUtf8());
    else if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
