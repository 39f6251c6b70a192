// SPDX-License-Identifier: MIT
// Logging out of an X11 session with a session manager: the manager asks
// each program to save and lets it talk to the user; a program that cannot
// keep the user's changes cancels the logout. Runs under a stand-in manager
// (standinsessionmanager) on a real X server, where Qt connects to it; the
// test joins the session as a second client, asks for the logout as the
// desktop's "Log Out" does, and hears from the manager how it ended.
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

// How the manager ended a logout.
enum class Logout { Pending, Ended, Cancelled };

// The test's own place in the session: it saves at once when told to, and
// notes whether the manager then ends the session or cancels the logout.
class SessionClient
{
public:
    bool open()
    {
        SmcCallbacks callbacks = {};
        callbacks.save_yourself = {savedAtOnce, this};
        callbacks.die = {ended, this};
        callbacks.save_complete = {nothing, this};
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

    // Asks for a logout in which every program may talk to the user, or
    // none may.
    void logOut(bool interact)
    {
        outcome = Logout::Pending;
        SmcRequestSaveYourself(conn, SmSaveBoth, True,
                               interact ? SmInteractStyleAny : SmInteractStyleNone, False, True);
        IceFlush(SmcGetIceConnection(conn));
    }

    Logout outcome = Logout::Pending;

private:
    static void savedAtOnce(SmcConn conn, SmPointer, int, Bool, int, Bool)
    {
        SmcSaveYourselfDone(conn, True);
    }
    static void ended(SmcConn, SmPointer client)
    {
        static_cast<SessionClient *>(client)->outcome = Logout::Ended;
    }
    static void cancelled(SmcConn, SmPointer client)
    {
        static_cast<SessionClient *>(client)->outcome = Logout::Cancelled;
    }
    static void nothing(SmcConn, SmPointer) { }

    SmcConn conn = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

// The manager ends a program by telling Qt to quit, which would end every
// event loop of the test from then on; the request is noted instead.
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

Q_DECLARE_METATYPE(Logout)

class tst_SessionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logout_data();
    void logout();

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

void tst_SessionManager::logout_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("interact");
    QTest::addColumn<QString>("onSave");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<Logout>("outcome");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("nothing to save: the logout goes on, nothing asked")
        << false << true << QString() << QStringList {} << Logout::Ended << OldFile;
    QTest::newRow("a change, No: the logout goes on, nothing written")
        << true << true << QString() << QStringList {"No"} << Logout::Ended << OldFile;
    QTest::newRow("a change, Yes: saved, the logout goes on")
        << true << true << QString() << QStringList {"Yes"} << Logout::Ended << WithBob;
    QTest::newRow("a change, Yes, the file kept: the logout is cancelled")
        << true << true << QStringLiteral("changed by another")
        << QStringList {"Yes", "Keep That File"} << Logout::Cancelled << ByAnother;
    QTest::newRow("a change, Yes, the save fails: the logout is cancelled")
        << true << true << QStringLiteral("fails") << QStringList {"Yes", "OK"} << Logout::Cancelled
        << QByteArray();
    QTest::newRow("a change, nobody may talk to the user: nothing asked or written")
        << true << false << QString() << QStringList {} << Logout::Ended << OldFile;
}

// The save question comes as it does on closing the window; the logout goes
// on once the window has closed, and is cancelled where the window stays
// open with the changes that could not be saved.
void tst_SessionManager::logout()
{
    QFETCH(bool, change);
    QFETCH(bool, interact);
    QFETCH(QString, onSave);
    QFETCH(QStringList, answers);
    QFETCH(Logout, outcome);
    QFETCH(QByteArray, expected);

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
    session.logOut(interact);
    QTRY_VERIFY_WITH_TIMEOUT(session.outcome != Logout::Pending, WaitMs);
    // The manager ends the program once it has done with every client.
    if (outcome == Logout::Ended)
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
    // After the question the window has closed, as it closes when the user
    // closes it; without one it stays until the program ends.
    QCOMPARE(program.window()->isVisible(), answers.isEmpty() || outcome == Logout::Cancelled);
    QCOMPARE(quits->count, quitsBefore + (outcome == Logout::Ended ? 1 : 0));
    QCOMPARE(program.store().DataChanged, change);
    QVERIFY(program.exits.isEmpty());
}

QTEST_MAIN(tst_SessionManager)
#include "tst_sessionmanager.moc"
