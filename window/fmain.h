// SPDX-License-Identifier: MIT

#pragma once

#include "datafile.h"
#include "playerstore.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class Announcer;
class QCloseEvent;
class QSessionManager;

namespace Ui {
class fMain;
}

// The program's one window. It owns the player store for the whole run; its
// handlers, named by control and event, do all the work on the store's
// tables and on the named controls.
class fMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit fMain(QWidget *parent = nullptr);
    ~fMain() override;

    // Start-up: reads the data file into the store and shows the record
    // count in the Statistics caption. Runs once, before the window is shown.
    void fMain_Load();

    PlayerStore store;

    // Ends the program from inside a handler without taking the window
    // through its close step. Tests replace it to watch the exit.
    std::function<void(int)> exitProgram;

    // A signal that asks the program to close, as the end of the session or
    // of a terminal does (session.cpp); whoever sets up the process passes
    // them on.
    void endSignal_Received();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The key code the KeyPress handlers get for Enter and Return.
    static constexpr int EnterKey = 13;

    // The steps that build the window (fmain.cpp)
    void setUpHelpBox();
    void describeForScreenReaders();
    void setUpPicture();
    void setUpIcon();
    void placeWindow();
    void connectMenus();
    void connectPanels();

    // Menus and panel switching (fmain.cpp)
    void mAdd_Click();
    void mBrowse_Click();
    void mSearch_Click();
    // Shows one of the three panels, with the focus on the given control,
    // and hides the other two.
    void showPanel(QWidget *panel, QWidget *focus);
    void setHelpText(const QString &text);
    void showLoadNotice(const LoadResult &result);

    // New Player panel (newplayer.cpp)
    void cAdd_Click();
    void tAlias_KeyPress(int keyAscii);
    void cRemoveAlias_Click();
    void cAddPlayer_Click();

    // Browse/Edit panel (browse.cpp)
    void cNames_Click(int index);
    // Fills the alias list and the e-mail box for player p.
    void loadPlayer(int p);
    void bAddAlias_Click();
    void tAddNew_KeyPress(int keyAscii);
    void bRemove_Click();
    void tBemail_KeyUp();
    // Every change of the box's text that the program did not make itself.
    void tBemail_Change();
    // The box's text into the e-mail of the player the panel shows.
    void storeEmail();
    // Appends players 0 .. RecordCount - 1 to the picker, none of them picked.
    void appendPlayerNames();

    // Search panel (search.cpp)
    void tSearch_GotFocus();
    void cSearch_Click();

    // Save, quit and close (saving.cpp)
    void mSave_Click();
    void mQuit_Click();
    // Each returns false when the data file was not written: it could not
    // be, and the user has been told why, or the user chose not to replace a
    // file the window has not seen. The changes are kept. The question takes
    // only Yes or No: Escape and closing the question do not answer it.
    bool OfferToSave();
    // The save question alone: whether the user answered Yes.
    bool askToSave();
    bool saveStore();
    void showFailedSave(const SaveResult &result);
    bool askToReplace(SaveResult::Conflict conflict);

    // The end of the session (session.cpp)
    void watchSession();
    void sessionManager_CommitData(QSessionManager &manager);
    void sessionManager_Die();

    std::unique_ptr<Ui::fMain> ui;
    // Tells a screen reader what the commands did (announcer.h).
    Announcer *announcer;
    // The data file as the load found it and the last save left it.
    DataFileState dataFile;
    // Whether a pick or a search has put a player into the Browse/Edit
    // panel; until then its commands have no player to work on.
    bool playerShown = false;
    // A signal to close came while one of the program's boxes was open, and
    // waits until the command that opened it is done.
    bool endSignalWaiting = false;
    // The store as it stood when the user answered No to the session's save
    // question: should the session end the program with the list still so,
    // the window closes without asking again.
    std::unique_ptr<PlayerStore> declinedForSession;
    // The window is closing because the session ends the program.
    bool closingForSession = false;
};
