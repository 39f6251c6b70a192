// SPDX-License-Identifier: MIT

#include "logouthold.h"

#include <QAbstractEventDispatcher>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

const QString AppId = QStringLiteral(KELVORNE_APP_ID);

const QString SessionService = QStringLiteral("org.gnome.SessionManager");
const QString SessionPath = QStringLiteral("/org/gnome/SessionManager");

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Both services take 1 for logout.
constexpr uint Logout = 1;

// The portal knows a Flatpak's or a Snap's program by its sandbox.
bool sandboxed()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

int connections = 0;

QString reason()
{
    return LogoutHold::tr("Unsaved changes to the player list");
}

} // namespace

LogoutHold::LogoutHold(QWidget *window, std::function<bool()> unsaved, QObject *parent)
    : QObject(parent),
      window(window),
      unsaved(std::move(unsaved)),
      // The portal's registry takes a connection's first call only, and Qt
      // may have asked the portal already on the shared one.
      busName(QStringLiteral("kelvorne-logout-hold-%1").arg(++connections)),
      bus(busName)
{
    // A window closed with its changes left is ending the program.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { setHeld(this->window && this->window->isVisible() && this->unsaved()); });
}

LogoutHold::~LogoutHold()
{
    release();
    if (bus.isConnected())
        QDBusConnection::disconnectFromBus(busName);
}

void LogoutHold::setHeld(bool hold)
{
    if (hold == wanted || way == Way::None)
        return;
    wanted = hold;
    if (asking)
        return; // the answer sees to it
    if (!wanted) {
        release();
        return;
    }
    if (way == Way::Unknown) {
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName);
        if (!bus.isConnected()) {
            way = Way::None;
            return;
        }
        if (sandboxed())
            way = Way::Portal;
    }
    if (way == Way::Portal)
        askPortal();
    else
        askSessionManager();
}

void LogoutHold::askSessionManager()
{
    QDBusMessage call = QDBusMessage::createMethodCall(SessionService, SessionPath, SessionService,
                                                       QStringLiteral("Inhibit"));
    call << AppId << windowId() << reason() << Logout;
    call.setAutoStartService(false);
    watch(bus.asyncCall(call), [this](const QDBusMessage &answer) {
        if (answer.type() != QDBusMessage::ReplyMessage) {
            // No session manager: the portal is next, if it can know the program.
            if (way == Way::Unknown)
                registerWithPortal();
            return;
        }
        way = Way::SessionManager;
        cookie = answer.arguments().value(0).toUInt();
        held = true;
        if (!wanted)
            release();
    });
}

void LogoutHold::registerWithPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    call << AppId << QVariantMap();
    call.setAutoStartService(false);
    watch(bus.asyncCall(call), [this](const QDBusMessage &answer) {
        way = answer.type() == QDBusMessage::ReplyMessage ? Way::Portal : Way::None;
        if (way == Way::Portal && wanted)
            askPortal();
    });
}

void LogoutHold::askPortal()
{
    // The portal says whether it holds in a signal on the request, which is
    // named by the caller and the token; it is watched before asking.
    const QString token = QStringLiteral("kelvorne%1").arg(++requests);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(PortalService, request, RequestInterface, QStringLiteral("Response"), this,
                SLOT(portal_Response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
        QStringLiteral("Inhibit"));
    const quint32 id = windowId();
    call << (id ? QStringLiteral("x11:%1").arg(id, 0, 16) : QString()) << Logout
         << QVariantMap {{QStringLiteral("reason"), reason()},
                         {QStringLiteral("handle_token"), token}};
    call.setAutoStartService(false);
    watch(bus.asyncCall(call), [this](const QDBusMessage &answer) {
        if (answer.type() != QDBusMessage::ReplyMessage) {
            forgetRequest();
            way = Way::None;
            return;
        }
        // The portal's Response, on the request, says whether it holds.
        asking = !held && !request.isEmpty();
    });
}

void LogoutHold::portal_Response(uint response, const QVariantMap &)
{
    asking = false;
    if (response != 0) {
        // The portal holds nothing for the program, now or later.
        forgetRequest();
        way = Way::None;
        return;
    }
    held = true;
    if (!wanted)
        release();
}

void LogoutHold::release()
{
    if (cookie != 0) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            SessionService, SessionPath, SessionService, QStringLiteral("Uninhibit"));
        call << cookie;
        bus.send(call);
        cookie = 0;
    }
    if (held && !request.isEmpty()) {
        bus.send(QDBusMessage::createMethodCall(PortalService, request, RequestInterface,
                                                QStringLiteral("Close")));
        forgetRequest();
    }
    held = false;
}

void LogoutHold::forgetRequest()
{
    bus.disconnect(PortalService, request, RequestInterface, QStringLiteral("Response"), this,
                   SLOT(portal_Response(uint, QVariantMap)));
    request.clear();
}

void LogoutHold::watch(const QDBusPendingCall &call,
                       std::function<void(const QDBusMessage &)> answered)
{
    asking = true;
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                asking = false;
                answered(finished->reply());
            });
}

// The session manager and the portal take the window's X11 id; elsewhere
// there is none to give.
quint32 LogoutHold::windowId() const
{
    if (!window || !window->windowHandle()
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return quint32(window->windowHandle()->winId());
}
