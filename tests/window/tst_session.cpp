// SPDX-License-Identifier: MIT
// The end of the session: the signals that end it, taken as a request to
// close.
#include "endsignals.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QTest>

#include <csignal>
#include <utility>

namespace {

const QByteArray ByAnother = "Zed,DONE,z@x\r\n";

// Sends the program the signal, as the system does, and waits until the
// program has taken it.
void send(int signal)
{
    ::kill(::getpid(), signal);
    QTest::qWait(50);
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

QTEST_MAIN(tst_Session)
#include "tst_session.moc"
