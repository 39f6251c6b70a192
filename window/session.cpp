// SPDX-License-Identifier: MIT
// The end of the session: the session manager's logout, and signals taken
// as a request to close.
#include "fmain.h"

#include <QApplication>
#include <QSessionManager>

void fMain::watchSession()
{
    connect(qApp, &QGuiApplication::commitDataRequest, this, &fMain::sessionManager_CommitData,
            Qt::DirectConnection);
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
