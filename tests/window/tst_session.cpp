// SPDX-License-Identifier: MIT
// The end of the session: the signals that end it, taken as a request to
// close, and the desktop's logout held through a stand-in for the desktop
// portal while there are unsaved changes. Run on a session bus of its own;
// run without one, the portal's tests skip.
#include "endsignals.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "savefailures.h"
#include "windowfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <utility>

namespace {

const QByteArray ByAnother = "Zed,DONE,z@x\r\n";

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString HoldReason = QStringLiteral("Unsaved changes to the player list");

// One hold the stand-in portal has given: closing the request releases it.
class FakeRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    FakeRequest(QStringList &log, const QString &name, QObject *parent)
        : QObject(parent), log(log), name(name)
    {
    }

public slots:
    Q_SCRIPTABLE void Close() { log << QStringLiteral("Close ") + name; }

private:
    QStringList &log;
    QString name;
};

// The desktop portal's Inhibit, on a connection of its own to the test's
// bus. It notes each call; with a delay it answers Inhibit that much later,
// as a busy portal does.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit FakePortal(int delay = 0)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("fake portal"))),
          delay(delay)
    {
        registered = bus.registerObject(PortalPath, this, QDBusConnection::ExportScriptableSlots)
            && bus.registerService(PortalService);
    }
    ~FakePortal() override
    {
        bus.unregisterService(PortalService);
        QDBusConnection::disconnectFromBus(bus.name());
    }

    bool registered = false;
    QStringList log;

public slots:
    Q_SCRIPTABLE QDBusObjectPath Inhibit(const QString &window, uint flags,
                                         const QVariantMap &options)
    {
        const QString name = QStringLiteral("t%1").arg(++requests);
        const QString path = PortalPath + QStringLiteral("/request/") + name;
        bus.registerObject(path, new FakeRequest(log, name, this),
                           QDBusConnection::ExportScriptableSlots);
        log << QStringLiteral("Inhibit window '%1' flags %2 reason '%3' as %4")
                   .arg(window, QString::number(flags), options.value("reason").toString(), name);
        if (delay > 0) {
            setDelayedReply(true);
            const QDBusMessage answer =
                message().createReply(QVariant::fromValue(QDBusObjectPath(path)));
            QTimer::singleShot(delay, this, [this, answer] { bus.send(answer); });
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus;
    int delay;
    int requests = 0;
};

QString inhibited(const char *request)
{
    return QStringLiteral("Inhibit window '' flags 1 reason '%1' as %2")
        .arg(HoldReason, QLatin1String(request));
}

QString closed(const char *request)
{
    return QStringLiteral("Close ") + QLatin1String(request);
}

bool haveBus()
{
    return QDBusConnection::sessionBus().isConnected();
}

// Lets the program's event loop run and fall idle, as it does between the
// user's commands; QTest's waits never let it wait for events.
void runIdle(int ms = 100)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with the signals passed on to it, as main() sets them up; a
// signal that comes while it starts reaches it too.
class Program : public WindowFixture
{
public:
    Program() { passSignalsOn(); }
    explicit Program(const QString &base) : WindowFixture(base) { passSignalsOn(); }

    [[nodiscard]] bool open(const QByteArray &list) { return start(list, Wait::Active); }

    // Sends the program the signal, as the system does, and waits until its
    // event loop has taken it.
    [[nodiscard]] bool send(int signal)
    {
        const int before = taken;
        ::kill(::getpid(), signal);
        return QTest::qWaitFor([&] { return taken > before; }, WaitMs);
    }

private:
    void passSignalsOn()
    {
        QObject::connect(&endSignals, &EndSignals::received, [this] {
            ++taken;
            if (window())
                window()->endSignal_Received();
        });
    }

    EndSignals endSignals;
    int taken = 0;
};

} // namespace

class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void endSignals_data();
    void endSignals();
    void signalWhileAsking();
    void signalWhileBoxOpen_data();
    void signalWhileBoxOpen();
    void ignoredSignalStaysIgnored();
    void logoutHeldWhileUnsaved_data();
    void logoutHeldWhileUnsaved();
    void withoutPortal();
};

void tst_Session::endSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QByteArray>("expected");

    const std::pair<const char *, int> endings[] = {
        {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
    for (const auto &[name, number] : endings) {
        QTest::addRow("%s, nothing to save: ends at once", name)
            << number << false << QStringList {} << true << OldFile;
        QTest::addRow("%s, a change, No: ends without saving", name)
            << number << true << QStringList {"No"} << true << OldFile;
        QTest::addRow("%s, a change, Yes: saves and ends", name)
            << number << true << QStringList {"Yes"} << true << WithBob;
    }
    QTest::newRow("SIGTERM, a change, Yes, but the file kept: the program stays")
        << SIGTERM << true << QStringList {"Yes", "Keep That File"} << false << ByAnother;
}

// A signal is a request to close: nothing to save ends the program without a
// word; unsaved changes bring the save question, and only Yes writes.
void tst_Session::endSignals()
{
    QFETCH(int, signal);
    QFETCH(bool, change);
    QFETCH(QStringList, answers);
    QFETCH(bool, ends);
    QFETCH(QByteArray, expected);

    Program program;
    QVERIFY(program.open(OldFile));
    if (change)
        program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    if (answers.contains("Keep That File"))
        QVERIFY(writeOldFile(program.dataFile, ByAnother));

    MessageBoxAnswerer answerer(answers);
    QVERIFY(program.send(signal));
    QTRY_VERIFY_WITH_TIMEOUT(!program.exits.isEmpty() || answerer.seen.size() == answers.size(),
                             WaitMs);
    QTest::qWait(50);

    QCOMPARE(answerer.seen.size(), answers.size());
    if (change)
        QCOMPARE(answerer.seen.first().summary(), SaveQuestion);
    QCOMPARE(program.exits, ends ? QList<int> {0} : QList<int> {});
    QCOMPARE(bytesOf(program.dataFile), expected);
    QCOMPARE(program.store().DataChanged, change);
    QVERIFY(program.window()->isVisible());
}

// A signal that comes while the save question is up asks nothing more once
// the answer has ended the program.
void tst_Session::signalWhileAsking()
{
    Program program;
    QVERIFY(program.open(OldFile));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    MessageBoxAnswerer answerer({QStringLiteral("No")});
    bool sent = false;
    answerer.onShown = [&](QMessageBox *) {
        if (std::exchange(sent, true))
            return;
        QVERIFY(program.send(SIGTERM));
        QVERIFY(program.send(SIGHUP));
    };
    QVERIFY(program.send(SIGTERM));
    QTRY_COMPARE_WITH_TIMEOUT(program.exits, QList<int> {0}, WaitMs);
    QTest::qWait(50);
    QCOMPARE(answerer.summaries(), QStringList {SaveQuestion});
    QCOMPARE(program.exits, QList<int> {0});
    QVERIFY(untouched(program.dataFile));
}

void tst_Session::signalWhileBoxOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the notice of a list not read, nothing to save: ends once it is closed")
        << "load notice" << false << QStringList {"OK"} << QByteArray();
    QTest::newRow("a refusal, nothing to save: ends once it is closed")
        << "refusal" << false << QStringList {"OK"} << OldFile;
    QTest::newRow("a refusal, a change: then the save question, Yes")
        << "refusal" << true << QStringList {"OK", "Yes"} << WithBob;
    QTest::newRow("File > Save, the file changed by another, kept: then the save question, No")
        << "changed by another" << true << QStringList {"Keep That File", "No"} << ByAnother;
    QTest::newRow("File > Save fails: then the save question, No")
        << "save fails" << true << QStringList {"OK", "No"} << QByteArray();
    QTest::newRow("File > Quit, Yes, the file kept: the save question again, No")
        << "quit, file kept" << true << QStringList {"Yes", "Keep That File", "No"} << ByAnother;
}

// A signal that comes while one of the program's boxes is open is not lost:
// once the command that opened the box is done, it asks to close as it does
// at any other time.
void tst_Session::signalWhileBoxOpen()
{
    QFETCH(QString, box);
    QFETCH(bool, change);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, expected);

    QTemporaryDir tmp;
    std::optional<SaveFailureCause> cause;
    if (box == "save fails")
        cause.emplace(SaveFailure::PathIsFolder, tmp.path());
    Program program(cause ? cause->base() : tmp.path());
    MessageBoxAnswerer answerer(answers);
    bool sent = false;
    QList<int> exitsWhileOpen;
    answerer.onShown = [&](QMessageBox *) {
        if (std::exchange(sent, true))
            return;
        QVERIFY(program.send(SIGTERM));
        exitsWhileOpen = program.exits;
    };
    if (box == "load notice") {
        // The notice comes as the window does, and takes the focus.
        QVERIFY(QDir().mkpath(program.dataFile));
        QVERIFY(program.start());
    } else if (cause) {
        QVERIFY(program.start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    } else {
        QVERIFY(program.open(OldFile));
    }
    if (change)
        program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    if (box.contains("kept") || box == "changed by another")
        QVERIFY(writeOldFile(program.dataFile, ByAnother));
    if (cause)
        QVERIFY(cause->arrange(program));

    if (box == "refusal") {
        program.trigger("mAdd");
        program.click("cAddPlayer");
    } else if (box == "changed by another" || box == "save fails") {
        program.trigger("mSave");
    } else if (box == "quit, file kept") {
        program.trigger("mQuit");
    }
    QTRY_COMPARE(program.exits, QList<int> {0});
    QTest::qWait(50);

    QVERIFY(sent);
    QCOMPARE(exitsWhileOpen, QList<int> {});
    QCOMPARE(answerer.seen.size(), answers.size());
    if (change)
        QCOMPARE(answerer.seen.last().summary(), SaveQuestion);
    QCOMPARE(program.exits, QList<int> {0});
    if (cause)
        QCOMPARE(cause->changes(program), QString());
    else if (!expected.isEmpty())
        QCOMPARE(bytesOf(program.dataFile), expected);
}

// A program started to ignore SIGHUP (nohup) goes on ignoring it.
void tst_Session::ignoredSignalStaysIgnored()
{
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &before);
    {
        Program program;
        QVERIFY(program.open(OldFile));
        program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
        MessageBoxAnswerer answerer({QStringLiteral("Yes")});
        // The system drops an ignored signal at once: nothing comes to wait for.
        ::kill(::getpid(), SIGHUP);
        QTest::qWait(100);
        QCOMPARE(answerer.seen.size(), 0);
        QVERIFY(program.exits.isEmpty());
    }
    struct sigaction after = {};
    sigaction(SIGHUP, &before, &after);
    QVERIFY(after.sa_handler == SIG_IGN);
}

void tst_Session::logoutHeldWhileUnsaved_data()
{
    QTest::addColumn<int>("delay");

    QTest::newRow("the portal answers at once") << 0;
    QTest::newRow("the portal answers late") << 300;
}

// The logout is held from the first unsaved change until the save, asked for
// once however many changes follow, and held again by the next change; a
// start without changes asks the portal nothing.
void tst_Session::logoutHeldWhileUnsaved()
{
    QFETCH(int, delay);
    if (!haveBus())
        QSKIP("no session bus");
    FakePortal portal(delay);
    QVERIFY(portal.registered);

    {
        Program program;
        QVERIFY(program.open(OldFile));
        runIdle();
        QCOMPARE(portal.log, QStringList {});

        program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
        runIdle();
        // A late portal has not answered yet when the list is saved: the
        // hold it then gives is released as soon as it comes.
        QCOMPARE(portal.log, QStringList {inhibited("t1")});
        program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
        program.trigger("mSave");
        runIdle(delay + 100);
        QCOMPARE(portal.log, (QStringList {inhibited("t1"), closed("t1")}));

        program.trigger("mAdd");
        program.type("tAlias", QStringLiteral("Zed"));
        program.click("cAdd");
        runIdle(delay + 100);
        QCOMPARE(portal.log, (QStringList {inhibited("t1"), closed("t1"), inhibited("t2")}));
    }
    // The window gone, its hold goes too.
    runIdle();
    QCOMPARE(portal.log,
             (QStringList {inhibited("t1"), closed("t1"), inhibited("t2"), closed("t2")}));
}

void tst_Session::withoutPortal()
{
    if (haveBus())
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalService));
    Program program;
    QVERIFY(program.open(OldFile));
    MessageBoxAnswerer answerer({QStringLiteral("Yes")});
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    runIdle();
    program.trigger("mSave");
    runIdle();
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(bytesOf(program.dataFile), WithBob);

    program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
    runIdle();
    QVERIFY(program.finish(Finish::Quit));
    QCOMPARE(answerer.summaries(), QStringList {SaveQuestion});
    QCOMPARE(program.exits, QList<int> {0});
}

QTEST_MAIN(tst_Session)
#include "tst_session.moc"
