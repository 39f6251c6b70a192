// SPDX-License-Identifier: MIT
// Logging out of an X11 session with a session manager, and the session's
// checkpoints: the manager asks each program to save and lets it talk to the
// user; a program that cannot keep the user's changes cancels the logout,
// and a checkpoint leaves the program running. Runs under a stand-in manager
// (standinsessionmanager) on a real X server, where Qt connects to it; the
// test joins the session as a second client, asks for the logout as the
// desktop's "Log Out" does (or for a checkpoint, as xsm's "Checkpoint"
// does), and hears from the manager how it ended.
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "savefailures.h"
#include "windowfixture.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const QByteArray ByAnother = "Zed,DONE,z@x\r\n";

// How the manager ended a logout or a checkpoint.
enum class Outcome { Pending, Ended, Cancelled, Completed };

// The test's own place in the session: it saves at once when told to, and
// notes whether the manager then ends the session, cancels the logout or
// completes the checkpoint.
class SessionClient
{
public:
    bool open()
    {
        SmcCallbacks callbacks = {};
        callbacks.save_yourself = {savedAtOnce, this};
        callbacks.die = {ended, this};
        callbacks.save_complete = {completed, this};
        callbacks.shutdown_cancelled = {cancelled, this};
        char *id = nullptr;
        char error[256] = "";
        conn = SmcOpenConnection(nullptr, this, SmProtoMajor, SmProtoMinor,
                                 SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask
                                     | SmcShutdownCancelledProcMask,
                                 &callbacks, nullptr, &id, sizeof error, error);
        std::free(id);
        if (!conn)
            return false;
        IceConn ice = SmcGetIceConnection(conn);
        notifier =
            std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated,
                         [ice] { IceProcessMessages(ice, nullptr, nullptr); });
        return true;
    }
    ~SessionClient()
    {
        notifier.reset();
        if (conn)
            SmcCloseConnection(conn, 0, nullptr);
    }

    // Asks every program to save, for a logout or a checkpoint, in which
    // every program may talk to the user, or none may.
    void save(bool logout, bool interact)
    {
        outcome = Outcome::Pending;
        SmcRequestSaveYourself(conn, SmSaveBoth, logout ? True : False,
                               interact ? SmInteractStyleAny : SmInteractStyleNone, False, True);
        IceFlush(SmcGetIceConnection(conn));
    }

    Outcome outcome = Outcome::Pending;

private:
    static void savedAtOnce(SmcConn conn, SmPointer, int, Bool, int, Bool)
    {
        SmcSaveYourselfDone(conn, True);
    }
    static void ended(SmcConn, SmPointer client)
    {
        static_cast<SessionClient *>(client)->outcome = Outcome::Ended;
    }
    static void cancelled(SmcConn, SmPointer client)
    {
        static_cast<SessionClient *>(client)->outcome = Outcome::Cancelled;
    }
    // The stand-in manager completes a save once every client is done, a
    // cancelled logout's too.
    static void completed(SmcConn, SmPointer client)
    {
        auto *self = static_cast<SessionClient *>(client);
        if (self->outcome == Outcome::Pending)
            self->outcome = Outcome::Completed;
    }

    SmcConn conn = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

// The manager ends a program by telling Qt to quit: Qt closes each window,
// as here, and once all have closed it ends every event loop of the test
// from then on, which is left out.
class QuitRequests : public QObject
{
public:
    QuitRequests() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit)
            return false;
        ++count;
        QApplication::closeAllWindows();
        return true;
    }
};

class Program : public WindowFixture
{
public:
    using WindowFixture::WindowFixture;

    [[nodiscard]] bool open(const QByteArray &list) { return start(list, Wait::Active); }
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class tst_SessionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionSave_data();
    void sessionSave();
    void afterCheckpoint_data();
    void afterCheckpoint();

private:
    SessionClient session;
    std::unique_ptr<QuitRequests> quits;
};

void tst_SessionManager::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("SESSION_MANAGER"))
        QSKIP("no session manager: run under standinsessionmanager");
    quits = std::make_unique<QuitRequests>();
    QVERIFY(session.open());
}

void tst_SessionManager::sessionSave_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("interact");
    QTest::addColumn<QString>("onSave");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("unsaved");

    QTest::newRow("logout, nothing to save: the logout goes on, nothing asked")
        << true << false << true << QString() << QStringList {} << Outcome::Ended << OldFile
        << false;
    QTest::newRow("logout, a change, No: the logout goes on, nothing written or asked again")
        << true << true << true << QString() << QStringList {"No"} << Outcome::Ended << OldFile
        << true;
    QTest::newRow("logout, a change, Yes: saved, the logout goes on")
        << true << true << true << QString() << QStringList {"Yes"} << Outcome::Ended << WithBob
        << false;
    QTest::newRow("logout, a change, Yes, the file kept: the logout is cancelled")
        << true << true << true << QStringLiteral("changed by another")
        << QStringList {"Yes", "Keep That File"} << Outcome::Cancelled << ByAnother << true;
    QTest::newRow("logout, a change, Yes, the save fails: the logout is cancelled")
        << true << true << true << QStringLiteral("fails") << QStringList {"Yes", "OK"}
        << Outcome::Cancelled << QByteArray() << true;
    QTest::newRow("logout, a change, nobody may talk to the user: asked only as the window closes")
        << true << true << false << QString() << QStringList {"No"} << Outcome::Ended << OldFile
        << true;

    QTest::newRow("checkpoint, nothing to save: nothing asked, the program goes on")
        << false << false << true << QString() << QStringList {} << Outcome::Completed << OldFile
        << false;
    QTest::newRow("checkpoint, a change, No: the changes stay in the window")
        << false << true << true << QString() << QStringList {"No"} << Outcome::Completed << OldFile
        << true;
    QTest::newRow("checkpoint, a change, Yes: saved, the window stays open")
        << false << true << true << QString() << QStringList {"Yes"} << Outcome::Completed
        << WithBob << false;
    QTest::newRow("checkpoint, a change, Yes, the file kept: the changes stay in the window")
        << false << true << true << QStringLiteral("changed by another")
        << QStringList {"Yes", "Keep That File"} << Outcome::Completed << ByAnother << true;
    QTest::newRow("checkpoint, a change, nobody may talk to the user: nothing asked or written")
        << false << true << false << QString() << QStringList {} << Outcome::Completed << OldFile
        << true;
}

// The save question comes as it does on closing the window, but the window
// stays: Yes saves, No leaves the changes in it. The session then decides:
// a logout ends the program, without asking again, unless the changes could
// not be kept (then the logout is cancelled); a checkpoint leaves it running.
void tst_SessionManager::sessionSave()
{
    QFETCH(bool, logout);
    QFETCH(bool, change);
    QFETCH(bool, interact);
    QFETCH(QString, onSave);
    QFETCH(QStringList, answers);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, expected);
    QFETCH(bool, unsaved);

    // A folder at the data path: the save fails, and says so.
    QTemporaryDir tmp;
    std::optional<SaveFailureCause> cause;
    if (onSave == "fails")
        cause.emplace(SaveFailure::PathIsFolder, tmp.path());
    Program program(cause ? cause->base() : tmp.path());
    if (cause)
        QVERIFY(program.start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    else
        QVERIFY(program.open(OldFile));
    if (change)
        program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    if (onSave == "changed by another")
        QVERIFY(writeOldFile(program.dataFile, ByAnother));
    if (cause)
        QVERIFY(cause->arrange(program));

    MessageBoxAnswerer answerer(answers);
    const int quitsBefore = quits->count;
    session.save(logout, interact);
    QTRY_VERIFY_WITH_TIMEOUT(session.outcome != Outcome::Pending, WaitMs);
    // The manager ends the program once it has done with every client.
    if (outcome == Outcome::Ended)
        QTRY_COMPARE_WITH_TIMEOUT(quits->count, quitsBefore + 1, WaitMs);
    QTest::qWait(50);

    QCOMPARE(session.outcome, outcome);
    QCOMPARE(answerer.seen.size(), answers.size());
    if (!answers.isEmpty())
        QCOMPARE(answerer.seen.first().summary(), SaveQuestion);
    if (cause)
        QCOMPARE(cause->changes(program), QString());
    else
        QCOMPARE(bytesOf(program.dataFile), expected);
    QCOMPARE(program.window()->isVisible(), outcome != Outcome::Ended);
    QCOMPARE(quits->count, quitsBefore + (outcome == Outcome::Ended ? 1 : 0));
    QCOMPARE(program.store().DataChanged, unsaved);
    QVERIFY(program.exits.isEmpty());
}

void tst_SessionManager::afterCheckpoint_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("answers");

    QTest::newRow("the session ends the program: not asked again") << "quit" << QStringList {"No"};
    QTest::newRow("the user closes the window: asked again") << "close" << QStringList {"No", "No"};
    QTest::newRow("another change, then the session ends the program: asked again")
        << "change, quit" << QStringList {"No", "No"};
}

// No at a checkpoint stands for the list as it was then, should the session
// end the program without asking (as on "Shutdown Immediately"); it is no
// answer to the user's own close, nor for later changes.
void tst_SessionManager::afterCheckpoint()
{
    QFETCH(QString, then);
    QFETCH(QStringList, answers);

    Program program;
    QVERIFY(program.open(OldFile));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    MessageBoxAnswerer answerer(answers);
    session.save(false, true);
    QTRY_COMPARE_WITH_TIMEOUT(session.outcome, Outcome::Completed, WaitMs);
    QCOMPARE(answerer.seen.size(), 1);

    if (then.startsWith("change"))
        program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
    if (then.endsWith("quit")) {
        // As Qt passes on the manager's Die.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    } else {
        QVERIFY(program.finish(Finish::Close));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!program.window()->isVisible(), WaitMs);
    QTest::qWait(50);

    QCOMPARE(answerer.summaries(), QStringList(answers.size(), SaveQuestion));
    QVERIFY(untouched(program.dataFile));
    QVERIFY(program.exits.isEmpty());
}

QTEST_MAIN(tst_SessionManager)
#include "tst_sessionmanager.moc"
