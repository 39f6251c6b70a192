// SPDX-License-Identifier: MIT

#pragma once

// The program's window in a working folder of the test's own, as a user has
// it: the list loaded (or the store left at its start values for a test that
// fills it), the window shown, and its ending noted instead of ending the
// test. The data file lies beside the working folder: <base>/workdata.dat.
#include "controls.h"
#include "files.h"
#include "fmain.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The longest a test waits for what the event loop brings about: a window
// shown or active, a message box, a change on the screen. Each wait ends as
// soon as its condition holds, so the limit only matters when the test fails;
// it is set for a loaded two-core machine running the sanitizer build.
constexpr int WaitMs = 60'000;

// What typing into a box does with the text already in it.
enum class Typing { Append, Replace };

// What the user does with the changes: saves them with File > Save, or ends
// the program with File > Quit or the window's close button.
enum class Finish { Save, Quit, Close };
Q_DECLARE_METATYPE(Finish)
// "save", "quit" or "close", for the names of test rows.
const char *nameOf(Finish how);

class WindowFixture : public WorkFolder
{
public:
    using WorkFolder::WorkFolder;
    // The window goes before the folder.
    ~WindowFixture();

    // Whether start() loads the data file first, as the program does.
    enum class Load { DataFile, Nothing };
    // What start() waits for: the window on the screen, or also active, so
    // that the focus and the keys reach it.
    enum class Wait { Exposed, Active };
    // Makes and shows the window; false if it did not come up.
    [[nodiscard]] bool start(Load load = Load::DataFile, Wait wait = Wait::Exposed);
    // The same on a data file of these bytes, dated back (see untouched()).
    [[nodiscard]] bool start(const QByteArray &list, Wait wait = Wait::Exposed);
    // Brings the window to the front, as a click on it does.
    [[nodiscard]] bool use();
    // Lets the calls the window queued run, a load notice among them, so that
    // any box they show has been answered; false if they did not end.
    [[nodiscard]] bool runQueuedCalls();
    // After a menu has closed: lets the calls it queued run, and brings the
    // window back to the front, which the offscreen platform hands to a menu
    // some time after the menu has shown (a desktop leaves it where it was).
    [[nodiscard]] bool backFromMenu();

    fMain *window() const { return w.get(); }
    PlayerStore &store() const { return w->store; }

    template<typename T>
    T *control(const char *name, CallSite where = CallSite::here()) const
    {
        return ::control<T>(w.get(), name, where);
    }
    void trigger(const char *action, CallSite where = CallSite::here());
    void click(const char *button, CallSite where = CallSite::here());
    // Clicks into the box and types, key by key.
    void type(const char *box, const QString &text, Typing typing = Typing::Append,
              CallSite where = CallSite::here());
    // Clicks into the box, selects all and pastes with Ctrl+V.
    void paste(const char *box, const QString &text, CallSite where = CallSite::here());

    // Adds a player on the New Player panel, as the user does.
    void addPlayer(const QString &name, const QString &email);
    // Types an alias for a new player and adds it to the pending list, leaving
    // the player itself unadded.
    void addPendingAlias(const QString &alias);
    // Presses Enter in the box.
    void enter(const char *box, CallSite where = CallSite::here());
    // Opens the Browse/Edit panel and picks the player from its list.
    void pick(int player);
    // What the Browse/Edit panel's picker lists, the panel opened to see it.
    QStringList pickerNames();

    // Does it as the user does; returns whether the program ended.
    bool finish(Finish how);
    // From now on File > Quit ends the event loop, as in the program.
    void exitForReal();

    // The exit codes the program ended with.
    QList<int> exits;

private:
    std::unique_ptr<fMain> w;
    std::function<void(int)> realExit;
};
