// SPDX-License-Identifier: MIT
// The end of the session: the signals that end it, taken as a request to
// close.
#include "endsignals.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "savefailures.h"
#include "windowfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <utility>

namespace {

const QByteArray ByAnother = "Zed,DONE,z@x\r\n";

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
    QTRY_COMPARE_WITH_TIMEOUT(program.exits, QList<int> {0}, WaitMs);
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

QTEST_MAIN(tst_Session)
#include "tst_session.moc"
