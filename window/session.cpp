// SPDX-License-Identifier: MIT
// The end of the session: the session manager's logout, and signals taken
// as a request to close.
#include "fmain.h"

#include <QApplication>
#include <QDialog>
#include <QScopedValueRollback>
#include <QSessionManager>

#include <functional>

namespace {

// The application's Quit event, passed on before Qt acts on it.
class QuitWatch : public QObject
{
public:
    QuitWatch(QObject *parent, std::function<void()> quit) : QObject(parent), quit(std::move(quit))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit)
            quit();
        return false;
    }

private:
    std::function<void()> quit;
};

} // namespace

void fMain::watchSession()
{
    connect(qApp, &QGuiApplication::commitDataRequest, this, &fMain::sessionManager_CommitData,
            Qt::DirectConnection);
    // Qt passes the session manager's Die on as the application's Quit, and
    // then closes the window.
    new QuitWatch(this, [this] { sessionManager_Die(); });
}

// A signal asks the program to close, as the end of the session or of a
// terminal does: with nothing to save it ends at once; unsaved changes bring
// the save question first, and a save that fails or a file the user keeps
// leave the program open with them.
void fMain::endSignal_Received()
{
    // The command that opened the box goes on once it closes, and may open
    // another or end the program: the request waits until it is done.
    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        endSignalWaiting = true;
        connect(
            box, &QDialog::finished, this,
            [this] {
                if (endSignalWaiting)
                    endSignal_Received();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    endSignalWaiting = false;
    if (OfferToSave())
        exitProgram(0);
}

// The session manager asks the program to save, at a logout or at a mere
// checkpoint, which Qt does not tell apart: the window stays either way. Yes
// saves and No leaves the changes in the window; the manager then ends the
// program at a logout (sessionManager_Die) and lets it go on at a
// checkpoint. Changes that could not be saved cancel a logout while it can
// still be held back.
void fMain::sessionManager_CommitData(QSessionManager &manager)
{
    declinedForSession.reset();
    if (!store.DataChanged || !manager.allowsInteraction())
        return;
    if (!askToSave()) {
        declinedForSession = std::make_unique<PlayerStore>(store);
        return;
    }
    mSave_Click();
    // Qt tells the manager whether the logout was cancelled once this
    // returns; a checkpoint goes on whatever it is told.
    if (store.DataChanged)
        manager.cancel();
}

// The user has answered the session's question about this very list: the
// window closes without asking again. Otherwise Qt's own close asks, as any
// close does.
void fMain::sessionManager_Die()
{
    const std::unique_ptr<PlayerStore> declined = std::move(declinedForSession);
    if (!declined || *declined != store || !isVisible())
        return;
    const QScopedValueRollback closing(closingForSession, true);
    close();
}
