// Saving, quitting and closing.
#include "fmain.h"

#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>

bool fMain::SaveStore()
{
    const SaveResult result = SaveDataFile(Store, DataEncoding);
    if (result.ok) {
        DataEncoding = result.encoding;
        return true;
    }
    // The old file is still whole; say so, so the user can fix the cause
    // and save again before leaving.
    QMessageBox::warning(this, windowTitle(),
                         tr("The player list could not be saved to \"%1\": %2.\n\n"
                            "The file was left as it was, and your changes are still here. "
                            "Free some space or fix the folder, then save again.")
                             .arg(QDir::toNativeSeparators(DataFilePath()), result.error));
    return false;
}

void fMain::mSave_Click()
{
    if (SaveStore())
        Store.DataChanged = false;
}

bool fMain::OfferToSave()
{
    if (!Store.DataChanged)
        return true;
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Save"),
                         QStringLiteral("Do you wish to save changes?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::Yes);
    if (question.exec() != QMessageBox::Yes)
        return true;
    return SaveStore();
}

void fMain::mQuit_Click()
{
    if (!OfferToSave())
        return;
    // exit() ends the event loop without closing the window, so the close
    // step does not ask a second time; nothing may run after it.
    ExitProgram(0);
}

void fMain::closeEvent(QCloseEvent *event)
{
    if (OfferToSave())
        event->accept();
    else
        event->ignore();
}
