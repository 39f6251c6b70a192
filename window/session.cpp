// SPDX-License-Identifier: MIT
// The end of the session: signals taken as a request to close, and the
// desktop's logout held while there are unsaved changes.
#include "session.h"
#include "fmain.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSessionManager>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

LogoutInhibitor::~LogoutInhibitor()
{
    release();
}

void LogoutInhibitor::setHeld(bool held)
{
    if (held == wanted || unavailable)
        return;
    wanted = held;
    if (asking)
        return; // the answer sees to it
    if (wanted)
        inhibit();
    else
        release();
}

void LogoutInhibitor::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        unavailable = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    // The flag 1 is logout; the portal needs no window for it.
    const QVariantMap options {
        {QStringLiteral("reason"), tr("Unsaved changes to the player list")}};
    call << QString() << 1u << options;
    asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &LogoutInhibitor::inhibitAnswered);
}

void LogoutInhibitor::inhibitAnswered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    asking = false;
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        unavailable = true;
        return;
    }
    request = reply.value();
    // Saved while the call was out.
    if (!wanted)
        release();
}

void LogoutInhibitor::release()
{
    if (request.path().isEmpty())
        return;
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        PortalService, request.path(), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Close")));
    request = {};
}

void fMain::watchSession()
{
    connect(qApp, &QGuiApplication::commitDataRequest, this, &fMain::sessionManager_CommitData,
            Qt::DirectConnection);
    // Every command that changes the list sets DataChanged; looking at it
    // whenever the event loop falls idle catches each change and each save.
    auto *inhibitor = new LogoutInhibitor(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
            inhibitor, [this, inhibitor] { inhibitor->setHeld(store.DataChanged); });
}

// A signal asks the program to close, as the end of the session or of a
// terminal does: with nothing to save it ends at once; unsaved changes bring
// the save question first, and a save that fails or a file the user keeps
// leave the program open with them.
void fMain::endSignal_Received()
{
    // The user is already answering the program about saving.
    if (saveInProgress)
        return;
    if (OfferToSave())
        exitProgram(0);
}

// Qt closes nothing until the session manager ends the program, too late to
// hold the logout back; closing here asks while a kept file can still cancel
// it (a mere checkpoint closes the window too, rather than risk the changes).
void fMain::sessionManager_CommitData(QSessionManager &manager)
{
    if (!store.DataChanged || !manager.allowsInteraction())
        return;
    // Qt tells the manager whether the logout was cancelled once this
    // returns.
    if (!close())
        manager.cancel();
}
