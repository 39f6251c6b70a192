// SPDX-License-Identifier: MIT

#pragma once

#include <QDBusObjectPath>
#include <QObject>

class QDBusPendingCallWatcher;

// Holds the desktop's logout while it is asked to, through the desktop
// portal's Inhibit. The calls go out without waiting for their answers, so
// a slow or missing portal never holds the window up; without a portal or a
// session bus the program goes without the hold.
class LogoutInhibitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~LogoutInhibitor() override;

    void setHeld(bool held);

private:
    void inhibit();
    void inhibitAnswered(QDBusPendingCallWatcher *call);
    void release();

    bool wanted = false;
    // An Inhibit call has gone out and not been answered yet.
    bool asking = false;
    // The portal is not there, or refused: it is not asked again.
    bool unavailable = false;
    // The portal's request that holds the logout, while it does.
    QDBusObjectPath request;
};
