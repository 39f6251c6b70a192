// SPDX-License-Identifier: MIT
// The end of the session: the signals that end it, taken as a request to
// close, and the desktop's logout held through a stand-in for the desktop
// portal while there are unsaved changes. Run on a session bus of its own;
// run without one, the portal's tests skip.
#include "endsignals.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <csignal>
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

// Sends the program the signal, as the system does, and waits until the
// program has taken it.
void send(int signal)
{
    ::kill(::getpid(), signal);
    QTest::qWait(50);
}

// Lets the program's event loop run and fall idle, as it does between the
// user's commands; QTest's waits never let it wait for events.
void runIdle(int ms = 100)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with the signals passed on to it, as main() sets them up.
class Program : public WindowFixture
{
public:
    using WindowFixture::WindowFixture;

    [[nodiscard]] bool open(const QByteArray &list)
    {
        if (!start(list, Wait::Active))
            return false;
        QObject::connect(&endSignals, &EndSignals::received, window(), &fMain::endSignal_Received);
        return true;
    }

private:
    EndSignals endSignals;
};

} // namespace

class tst_Session : public QObject
{
    Q_OBJECT

private slots:
    void endSignals_data();
    void endSignals();
    void signalWhileAsking();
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
    send(signal);
    QTRY_VERIFY(!program.exits.isEmpty() || answerer.seen.size() == answers.size());
    QTest::qWait(50);

    QCOMPARE(answerer.seen.size(), answers.size());
    if (change)
        QCOMPARE(answerer.seen.first().summary(), SaveQuestion);
    QCOMPARE(program.exits, ends ? QList<int> {0} : QList<int> {});
    QCOMPARE(bytesOf(program.dataFile), expected);
    QCOMPARE(program.store().DataChanged, change);
    QVERIFY(program.window()->isVisible());
}

// A signal that comes while the save question is up asks nothing more: the
// user's answer to the question decides.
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
        send(SIGTERM);
        send(SIGHUP);
    };
    send(SIGTERM);
    QTRY_COMPARE(program.exits, QList<int> {0});
    QTest::qWait(50);
    QCOMPARE(answerer.summaries(), QStringList {SaveQuestion});
    QCOMPARE(program.exits, QList<int> {0});
    QVERIFY(untouched(program.dataFile));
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
        send(SIGHUP);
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
