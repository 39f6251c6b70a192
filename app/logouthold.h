// SPDX-License-Identifier: MIT

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>

class QDBusPendingCall;
class QWidget;

// Holds the desktop's logout while the window is open with unsaved changes,
// through what the running desktop honours: GNOME's session manager where it
// is on the bus, else the desktop portal's Inhibit where the portal knows
// the program (in a sandbox, or told by the portal's registry). A portal
// that cannot name the program answers but holds nothing, so it is not asked
// then. Whether to hold is looked at each time the event loop falls idle.
//
// The calls go out on a bus connection of the hold's own without waiting for
// their answers, so a slow or missing service never holds the window up;
// without a session manager, a portal that knows the program, or a session
// bus, nothing is held. The connection goes with the hold, and with it,
// whatever the services still hold for it.
class LogoutHold : public QObject
{
    Q_OBJECT

public:
    LogoutHold(QWidget *window, std::function<bool()> unsaved, QObject *parent = nullptr);
    ~LogoutHold() override;

    // Whether the desktop holds the logout now, as it has answered.
    bool isHeld() const { return held; }

private slots:
    void portal_Response(uint response, const QVariantMap &results);

private:
    enum class Way { Unknown, SessionManager, Portal, None };

    void setHeld(bool hold);
    void askSessionManager();
    void registerWithPortal();
    void askPortal();
    void release();
    // Stops listening on the portal's request, which holds nothing now.
    void forgetRequest();
    void watch(const QDBusPendingCall &call, std::function<void(const QDBusMessage &)> answered);
    quint32 windowId() const;

    QPointer<QWidget> window;
    std::function<bool()> unsaved;
    const QString busName;
    QDBusConnection bus;
    Way way = Way::Unknown;
    bool wanted = false;
    // A call that decides the hold is out and not answered yet.
    bool asking = false;
    bool held = false;
    // What the service gave for the hold: the session manager's cookie, or
    // the portal's request.
    quint32 cookie = 0;
    QString request;
    int requests = 0;
};
