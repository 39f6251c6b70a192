// SPDX-License-Identifier: MIT
// The desktop's logout held while the list has unsaved changes, through
// stand-ins on a session bus of the test's own: one for GNOME's session
// manager, which behaves as gnome-session does (it refuses a hold without an
// application id, answers IsInhibited and drops the holds of a program that
// leaves the bus), and one for the desktop portal, with or without its
// registry. Run without a session bus, only the test without services runs.
#include "logouthold.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

const QString AppId = QStringLiteral("org.kelvorne.playertracker");
const QString HoldReason = QStringLiteral("Unsaved changes to the player list");

const QString SessionService = QStringLiteral("org.gnome.SessionManager");
const QString SessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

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

// Answers the call that much later, as a busy service does.
template<typename T>
void answerLate(QDBusConnection &bus, const QDBusMessage &call, int delay, const T &value)
{
    const QDBusMessage answer = call.createReply(QVariant::fromValue(value));
    QTimer::singleShot(delay, [bus, answer]() mutable { bus.send(answer); });
}

// GNOME's session manager as gnome-session 43 is to its programs, on a
// connection of its own.
class FakeSessionManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    explicit FakeSessionManager(int delay = 0)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("fake session manager"))),
          delay(delay)
    {
        registered = bus.registerObject(SessionPath, this, QDBusConnection::ExportScriptableSlots)
            && bus.registerService(SessionService);
        // A program's holds go with it.
        watcher.setConnection(bus);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString &name) {
                    for (auto i = holds.begin(); i != holds.end();)
                        i = i->sender == name ? holds.erase(i) : i + 1;
                });
    }
    ~FakeSessionManager() override
    {
        bus.unregisterService(SessionService);
        QDBusConnection::disconnectFromBus(bus.name());
    }

    bool registered = false;
    // Each hold asked for, as "app id, window, reason, flags".
    QStringList asked;

    struct Hold
    {
        uint cookie;
        QString sender;
        uint flags;
    };
    QList<Hold> holds;

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &appId, uint window, const QString &reason, uint flags)
    {
        asked << QStringLiteral("%1, %2, %3, %4").arg(appId).arg(window).arg(reason).arg(flags);
        if (appId.isEmpty()) {
            sendErrorReply(QStringLiteral("org.gnome.SessionManager.GeneralError"),
                           QStringLiteral("Application ID not specified"));
            return 0;
        }
        const uint cookie = ++cookies;
        holds.append({cookie, message().service(), flags});
        watcher.addWatchedService(message().service());
        if (delay > 0) {
            setDelayedReply(true);
            answerLate(bus, message(), delay, cookie);
        }
        return cookie;
    }

    Q_SCRIPTABLE void Uninhibit(uint cookie)
    {
        for (auto i = holds.begin(); i != holds.end(); ++i) {
            if (i->cookie == cookie) {
                holds.erase(i);
                return;
            }
        }
        sendErrorReply(QStringLiteral("org.gnome.SessionManager.GeneralError"),
                       QStringLiteral("Unable to uninhibit: Invalid cookie"));
    }

    Q_SCRIPTABLE bool IsInhibited(uint flags)
    {
        for (const Hold &hold : std::as_const(holds)) {
            if (hold.flags & flags)
                return true;
        }
        return false;
    }

    Q_SCRIPTABLE QList<QDBusObjectPath> GetInhibitors()
    {
        QList<QDBusObjectPath> paths;
        for (const Hold &hold : std::as_const(holds))
            paths << QDBusObjectPath(SessionPath + QStringLiteral("/Inhibitor%1").arg(hold.cookie));
        return paths;
    }

private:
    QDBusConnection bus;
    QDBusServiceWatcher watcher;
    int delay;
    uint cookies = 0;
};

// Whether the session manager holds the logout, asked over the bus as
// gnome-session's own tools ask it.
bool logoutInhibited()
{
    QDBusMessage call = QDBusMessage::createMethodCall(SessionService, SessionPath, SessionService,
                                                       QStringLiteral("IsInhibited"));
    call << 1u;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui);
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
}

class FakePortal;

// The portal's Inhibit: a hold is a request, answered by its Response
// signal and released by closing it.
class InhibitAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit InhibitAdaptor(FakePortal *portal);

public slots:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options);

private:
    FakePortal *portal;
};

// The portal's registry (xdg-desktop-portal 1.18 and later), which lets a
// program outside a sandbox say who it is.
class RegistryAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.host.portal.Registry")

public:
    explicit RegistryAdaptor(FakePortal *portal);

public slots:
    void Register(const QString &appId, const QVariantMap &options);

private:
    FakePortal *portal;
};

class FakeRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    FakeRequest(QStringList &log, QObject *parent) : QObject(parent), log(log) { }

public slots:
    Q_SCRIPTABLE void Close()
    {
        log << QStringLiteral("Close");
        deleteLater();
    }

private:
    QStringList &log;
};

// The desktop portal on a connection of its own. It notes each call, and
// answers each hold with the given response (0 holds; 2, as its GTK backend
// outside GNOME answers, holds nothing), after the delay.
class FakePortal : public QObject, public QDBusContext
{
    Q_OBJECT

public:
    enum class Registry { Absent, Present };

    FakePortal(Registry registry, uint response = 0, int delay = 0)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("fake portal"))),
          response(response),
          delay(delay)
    {
        new InhibitAdaptor(this);
        if (registry == Registry::Present)
            new RegistryAdaptor(this);
        registered = bus.registerObject(PortalPath, this, QDBusConnection::ExportAdaptors)
            && bus.registerService(PortalService);
    }
    ~FakePortal() override
    {
        bus.unregisterService(PortalService);
        QDBusConnection::disconnectFromBus(bus.name());
    }

    // The holds given and not closed.
    int holding() const { return int(findChildren<FakeRequest *>().size()); }

    bool registered = false;
    QStringList log;
    QDBusConnection bus;
    uint response;
    int delay;
};

InhibitAdaptor::InhibitAdaptor(FakePortal *portal)
    : QDBusAbstractAdaptor(portal), portal(portal) { }

QDBusObjectPath InhibitAdaptor::Inhibit(const QString &window, uint flags,
                                        const QVariantMap &options)
{
    const QDBusMessage call = portal->message();
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
        + options.value(QStringLiteral("handle_token")).toString();
    portal->log << QStringLiteral("Inhibit window '%1' flags %2 reason '%3'")
                       .arg(window)
                       .arg(flags)
                       .arg(options.value(QStringLiteral("reason")).toString());
    if (portal->response == 0)
        portal->bus.registerObject(path, new FakeRequest(portal->log, portal),
                                   QDBusConnection::ExportScriptableSlots);
    // The answer names the request; the response follows it.
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        call.service(), path, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    signal << portal->response << QVariantMap();
    portal->setDelayedReply(true);
    const QDBusMessage answer = call.createReply(QVariant::fromValue(QDBusObjectPath(path)));
    QTimer::singleShot(portal->delay, portal, [this, answer, signal] {
        portal->bus.send(answer);
        portal->bus.send(signal);
    });
    return {};
}

RegistryAdaptor::RegistryAdaptor(FakePortal *portal) : QDBusAbstractAdaptor(portal), portal(portal)
{
}

void RegistryAdaptor::Register(const QString &appId, const QVariantMap &)
{
    portal->log << QStringLiteral("Register '%1'").arg(appId);
}

QString portalInhibit()
{
    return QStringLiteral("Inhibit window '' flags 1 reason '%1'").arg(HoldReason);
}

// The window with the logout hold that main() gives it.
class Program : public WindowFixture
{
public:
    using WindowFixture::WindowFixture;

    [[nodiscard]] bool open(const QByteArray &list)
    {
        if (!start(list, Wait::Active))
            return false;
        hold.emplace(window(), [this] { return store().DataChanged; });
        return true;
    }

    std::optional<LogoutHold> hold;
};

// A sandbox the portal knows the program by, for as long as this lives.
class InSnap
{
public:
    explicit InSnap(bool on) : on(on)
    {
        if (on)
            qputenv("SNAP", "/snap/kelvorne-tracker/1");
    }
    ~InSnap()
    {
        if (on)
            qunsetenv("SNAP");
    }

private:
    bool on;
};

enum class Service { SessionManager, SessionManagerBesidePortal, RegisteredPortal, PortalInSnap };

} // namespace

Q_DECLARE_METATYPE(Service)

class tst_LogoutHold : public QObject
{
    Q_OBJECT

private slots:
    void heldWhileUnsaved_data();
    void heldWhileUnsaved();
    void releasedWhenTheWindowGoes_data();
    void releasedWhenTheWindowGoes();
    void portalThatHoldsNothing_data();
    void portalThatHoldsNothing();
    void withoutServices();
    void namesTheX11Window_data();
    void namesTheX11Window();
};

void tst_LogoutHold::heldWhileUnsaved_data()
{
    QTest::addColumn<Service>("service");
    QTest::addColumn<int>("delay");

    const std::pair<const char *, Service> services[] = {
        {"session manager", Service::SessionManager},
        {"session manager beside a portal with a registry", Service::SessionManagerBesidePortal},
        {"portal with a registry", Service::RegisteredPortal},
        {"portal, in a snap", Service::PortalInSnap}};
    for (const auto &[name, service] : services) {
        QTest::addRow("%s, answering at once", name) << service << 0;
        QTest::addRow("%s, answering late", name) << service << 300;
    }
}

// The logout is held from the first unsaved change until the save, asked for
// once however many changes follow, and held again by the next change; a
// start without changes asks nothing. Outside a sandbox the session manager
// is asked where it is there, the portal only once it knows the program.
void tst_LogoutHold::heldWhileUnsaved()
{
    QFETCH(Service, service);
    QFETCH(int, delay);
    if (!haveBus())
        QSKIP("no session bus");
    const bool viaManager =
        service == Service::SessionManager || service == Service::SessionManagerBesidePortal;
    InSnap snap(service == Service::PortalInSnap);
    std::optional<FakeSessionManager> manager;
    std::optional<FakePortal> portal;
    if (viaManager) {
        manager.emplace(delay);
        QVERIFY(manager->registered);
    }
    if (service != Service::SessionManager) {
        portal.emplace(service == Service::PortalInSnap ? FakePortal::Registry::Absent
                                                        : FakePortal::Registry::Present,
                       0, delay);
        QVERIFY(portal->registered);
    }
    const auto holds = [&] { return viaManager ? logoutInhibited() : portal->holding() == 1; };
    const QStringList registered = service == Service::RegisteredPortal
        ? QStringList {QStringLiteral("Register '%1'").arg(AppId)}
        : QStringList {};

    Program program;
    QVERIFY(program.open(OldFile));
    runIdle();
    QVERIFY(!program.hold->isHeld());
    QVERIFY(!holds());

    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    runIdle(delay + 100);
    QVERIFY(program.hold->isHeld());
    QVERIFY(holds());
    program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
    // A late service has not answered yet when the list is saved: the hold
    // it then gives is released as soon as it comes.
    program.trigger("mSave");
    runIdle(delay + 100);
    QVERIFY(!program.hold->isHeld());
    QVERIFY(!holds());

    program.trigger("mAdd");
    program.type("tAlias", QStringLiteral("Zed"));
    program.click("cAdd");
    runIdle(delay + 100);
    QVERIFY(program.hold->isHeld());
    QVERIFY(holds());

    const QString asked = QStringLiteral("%1, 0, %2, 1").arg(AppId, HoldReason);
    if (viaManager) {
        QCOMPARE(manager->asked, (QStringList {asked, asked}));
        if (portal)
            QCOMPARE(portal->log, QStringList {});
    } else {
        const QStringList held {portalInhibit(), QStringLiteral("Close"), portalInhibit()};
        QCOMPARE(portal->log, registered + held);
    }
}

void tst_LogoutHold::releasedWhenTheWindowGoes_data()
{
    QTest::addColumn<Finish>("how");
    QTest::addColumn<bool>("stillHeld");

    // Quit ends the event loop; the hold goes as main() returns, with the
    // window.
    QTest::newRow("quit without saving") << Finish::Quit << true;
    QTest::newRow("close without saving") << Finish::Close << false;
}

// Changes left unsaved as the program ends hold nothing from then on.
void tst_LogoutHold::releasedWhenTheWindowGoes()
{
    QFETCH(Finish, how);
    QFETCH(bool, stillHeld);
    if (!haveBus())
        QSKIP("no session bus");
    FakeSessionManager manager;
    QVERIFY(manager.registered);

    auto program = std::make_unique<Program>();
    QVERIFY(program->open(OldFile));
    program->addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    runIdle();
    QVERIFY(logoutInhibited());

    MessageBoxAnswerer answerer({QStringLiteral("No")});
    QVERIFY(program->finish(how));
    QCOMPARE(answerer.summaries(), QStringList {SaveQuestion});
    runIdle();
    QCOMPARE(logoutInhibited(), stillHeld);
    QCOMPARE(program->hold->isHeld(), stillHeld);

    program.reset();
    runIdle();
    QVERIFY(!logoutInhibited());
    QVERIFY(manager.holds.isEmpty());
}

void tst_LogoutHold::portalThatHoldsNothing_data()
{
    QTest::addColumn<FakePortal::Registry>("registry");
    QTest::addColumn<bool>("inSnap");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("no registry, outside a sandbox: not asked")
        << FakePortal::Registry::Absent << false << QStringList {};
    QTest::newRow("holds nothing, in a snap: asked once")
        << FakePortal::Registry::Absent << true << QStringList {portalInhibit()};
    QTest::newRow("holds nothing, registered: asked once")
        << FakePortal::Registry::Present << false
        << QStringList {QStringLiteral("Register '%1'").arg(AppId), portalInhibit()};
}

// A portal that cannot name the program answers a hold and holds nothing;
// one whose backend cannot hold a logout says so. Neither is taken for a
// hold, nor asked again.
void tst_LogoutHold::portalThatHoldsNothing()
{
    QFETCH(FakePortal::Registry, registry);
    QFETCH(bool, inSnap);
    QFETCH(QStringList, asked);
    if (!haveBus())
        QSKIP("no session bus");
    InSnap snap(inSnap);
    // What its backend answers outside GNOME: "Inhibiting other than idle
    // not supported".
    FakePortal portal(registry, registry == FakePortal::Registry::Absent && !inSnap ? 0 : 2);
    QVERIFY(portal.registered);

    Program program;
    QVERIFY(program.open(OldFile));
    for (const char *name : {"Bob", "Cy"}) {
        program.addPlayer(QLatin1String(name), QStringLiteral("x@x"));
        runIdle();
        QVERIFY(!program.hold->isHeld());
        program.trigger("mSave");
        runIdle();
    }
    QCOMPARE(portal.log, asked);
}

// With neither service on the bus, or no bus at all, nothing is held and
// nothing is said: the window saves and quits as ever.
void tst_LogoutHold::withoutServices()
{
    if (haveBus()) {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SessionService));
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalService));
    }
    Program program;
    QVERIFY(program.open(OldFile));
    MessageBoxAnswerer answerer({QStringLiteral("Yes")});
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    runIdle();
    QVERIFY(!program.hold->isHeld());
    program.trigger("mSave");
    runIdle();
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(bytesOf(program.dataFile), WithBob);

    program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
    runIdle();
    QVERIFY(!program.hold->isHeld());
    QVERIFY(program.finish(Finish::Quit));
    QCOMPARE(answerer.summaries(), QStringList {SaveQuestion});
    QCOMPARE(program.exits, QList<int> {0});
}

void tst_LogoutHold::namesTheX11Window_data()
{
    QTest::addColumn<Service>("service");

    QTest::newRow("session manager") << Service::SessionManager;
    QTest::newRow("portal, in a snap") << Service::PortalInSnap;
}

// Under X11 the hold names the window, so that the desktop can show it
// beside the reason.
void tst_LogoutHold::namesTheX11Window()
{
    QFETCH(Service, service);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !haveBus())
        QSKIP("needs an X server and a session bus");
    InSnap snap(service == Service::PortalInSnap);
    std::optional<FakeSessionManager> manager;
    std::optional<FakePortal> portal;
    if (service == Service::SessionManager)
        manager.emplace();
    else
        portal.emplace(FakePortal::Registry::Absent);

    Program program;
    QVERIFY(program.open(OldFile));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    runIdle();
    QVERIFY(program.hold->isHeld());
    const WId window = program.window()->windowHandle()->winId();
    QVERIFY(window != 0);
    if (manager) {
        QCOMPARE(
            manager->asked,
            QStringList {QStringLiteral("%1, %2, %3, 1").arg(AppId).arg(window).arg(HoldReason)});
    } else {
        QCOMPARE(portal->log,
                 QStringList {QStringLiteral("Inhibit window 'x11:%1' flags 1 reason '%2'")
                                  .arg(window, 0, 16)
                                  .arg(HoldReason)});
    }
}

QTEST_MAIN(tst_LogoutHold)
#include "tst_logouthold.moc"
