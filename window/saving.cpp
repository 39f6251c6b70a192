// SPDX-License-Identifier: MIT
// Saving, quitting and closing.
#include "announcer.h"
#include "fmain.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace {

// The save question takes Yes or No and nothing else. A message box would
// take Escape or a close request for its No button, and on Quit or Close
// that loses the changes; here the user has to choose.
class SaveQuestion : public QMessageBox
{
public:
    explicit SaveQuestion(QWidget *parent)
        : QMessageBox(QMessageBox::NoIcon, fMain::tr("Save"),
                      fMain::tr("Do you wish to save changes?"), QMessageBox::Yes | QMessageBox::No,
                      parent)
    {
        setDefaultButton(QMessageBox::Yes);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // Yes and No end the question without a close event.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

bool fMain::saveStore()
{
    std::optional<FileIdentity> agreed;
    for (;;) {
        const SaveResult result = SaveDataFile(store, dataFile, agreed ? &*agreed : nullptr);
        switch (result.status) {
        case SaveResult::Status::Saved:
            return true;
        case SaveResult::Status::NeedsConsent:
            // Asked again should the file change once more while the
            // question is open.
            if (!askToReplace(result.conflict))
                return false;
            agreed = result.found;
            break;
        case SaveResult::Status::Failed:
            showFailedSave(result);
            return false;
        }
    }
}

// The old file is still whole; the message says so, and what the user can
// do about the cause before leaving.
void fMain::showFailedSave(const SaveResult &result)
{
    QString advice;
    switch (result.cause) {
    case SaveResult::Cause::System:
        advice = tr("Free some space or fix the folder, then save again.");
        break;
    case SaveResult::Cause::LinkNotFollowed:
    case SaveResult::Cause::PlantedFile:
        advice = tr("Start the program from a folder of your own to keep the list there.");
        break;
    case SaveResult::Cause::ListTooLarge:
        advice = tr("Remove some aliases or shorten some values, then save again.");
        break;
    }
    QMessageBox::warning(
        this, windowTitle(),
        tr("The player list could not be saved to \"%1\": %2.\n\n"
           "The file was left as it was, and your changes are still here. %3")
            .arg(QDir::toNativeSeparators(dataFile.shownPath()), result.error, advice));
}

bool fMain::askToReplace(SaveResult::Conflict conflict)
{
    const QString path = QDir::toNativeSeparators(dataFile.shownPath());
    QString what;
    switch (conflict) {
    case SaveResult::Conflict::ChangedSinceRead:
        what =
            tr("The player list \"%1\" was changed by another program since it was opened here.");
        break;
    case SaveResult::Conflict::CreatedSinceStart:
        what = tr("The player list \"%1\" was made by another program after this one started.");
        break;
    case SaveResult::Conflict::UnreadableAtStart:
        what = tr("The player list \"%1\" could not be read when the program started, "
                  "so its players are not shown here.");
        break;
    case SaveResult::Conflict::ReadOnly:
        what = tr("The player list \"%1\" is read-only: it is marked so that it is not "
                  "written.");
        break;
    case SaveResult::Conflict::NotWritable:
        what = tr("The player list \"%1\" is read-only for you: its owner's settings do "
                  "not let you write it.");
        break;
    }
    QMessageBox question(
        QMessageBox::Warning, windowTitle(),
        what.arg(path) + QStringLiteral("\n\n")
            + tr("Replace it with the list shown here? What that file holds now will be lost."),
        QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(tr("Replace"));
    question.button(QMessageBox::No)->setText(tr("Keep That File"));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void fMain::mSave_Click()
{
    if (saveStore()) {
        store.DataChanged = false;
        announcer->announce(tr("Player list saved."));
    }
}

bool fMain::askToSave()
{
    SaveQuestion question(this);
    return question.exec() == QMessageBox::Yes;
}

bool fMain::OfferToSave()
{
    if (store.DataChanged && askToSave() && !saveStore())
        return false;
    // The program ends now: a signal that came while a box was open asks
    // for nothing more.
    endSignalWaiting = false;
    return true;
}

void fMain::mQuit_Click()
{
    if (!OfferToSave())
        return;
    // exit() ends the event loop without closing the window, so the close
    // step does not ask a second time; nothing may run after it.
    exitProgram(0);
}

void fMain::closeEvent(QCloseEvent *event)
{
    if (closingForSession || OfferToSave())
        event->accept();
    else
        event->ignore();
}
