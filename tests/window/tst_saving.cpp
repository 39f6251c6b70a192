// SPDX-License-Identifier: MIT
// File > Save, File > Quit and closing the window, driven through the real
// menus, panels and message boxes, in a working folder of the test's own.
// The data file lies beside that folder: <folder>data.dat.
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "savefailures.h"
#include "windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray WithBobAndCy = "Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\nCy,DONE,c@x\r\n";

void verifyQuestion(const ShownBox &box)
{
    QCOMPARE(box.summary(), SaveQuestion);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
}

// The changes a row makes, each as the user makes them.
enum class Step { AddBob, AddCy, PendingAlias, Save };
using Steps = QList<Step>;

void make(WindowFixture &program, const Steps &steps)
{
    for (const Step step : steps) {
        switch (step) {
        case Step::AddBob:
            program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
            break;
        case Step::AddCy:
            program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
            break;
        case Step::PendingAlias:
            program.addPendingAlias(QStringLiteral("Zed"));
            break;
        case Step::Save:
            program.trigger("mSave");
            break;
        }
    }
}

// Ways of leaving the save question without pressing Yes or No.
enum class Refusal { Escape, WindowManagerClose, CloseEvent };
using Refusals = QList<Refusal>;

QString nameOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Escape:
        return QStringLiteral("Escape");
    case Refusal::WindowManagerClose:
        return QStringLiteral("window manager close");
    case Refusal::CloseEvent:
        return QStringLiteral("close event");
    }
    return {};
}

// Counts the key presses and close requests that reach the question's box or
// its window, so that each refusal is judged once it has arrived.
class Arrivals : public QObject
{
public:
    explicit Arrivals(QMessageBox *box)
    {
        box->installEventFilter(this);
        box->windowHandle()->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

// What answers the question in the end: a click on Yes or No, or Enter for
// the default button.
enum class Answer { Yes, No, Enter };

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Refusals)
Q_DECLARE_METATYPE(Answer)

class tst_Saving : public QObject
{
    Q_OBJECT

private slots:
    void save_data();
    void save();
    void quitAndClose_data();
    void quitAndClose();
    void questionWaitsForAnAnswer_data();
    void questionWaitsForAnAnswer();
    void savingKeepsTheFileEncoding();
    void emailEditedByMouse();
    void programEnds_data();
    void programEnds();
    void failedSave_data();
    void failedSave();
};

void tst_Saving::save_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("without changes the file is still rewritten") << Steps {} << OldFile;
    QTest::newRow("a player added") << Steps {Step::AddBob} << WithBob;
    QTest::newRow("a pending alias is not saved") << Steps {Step::PendingAlias} << OldFile;
}

// File > Save writes the file, asks nothing and clears DataChanged.
void tst_Saving::save()
{
    QFETCH(Steps, steps);
    QFETCH(QByteArray, expected);

    WindowFixture program;
    QVERIFY(program.start(OldFile, WindowFixture::Wait::Active));
    make(program, steps);
    QCOMPARE(program.store().DataChanged, !steps.isEmpty());

    MessageBoxAnswerer answerer;
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(program.store().DataChanged, false);
    QVERIFY(!untouched(program.dataFile));
    QCOMPARE(bytesOf(program.dataFile), expected);
    QVERIFY(program.exits.isEmpty());
}

void tst_Saving::quitAndClose_data()
{
    QTest::addColumn<Finish>("how");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("written");

    const QString Yes = QStringLiteral("Yes");
    const QString No = QStringLiteral("No");
    const Steps bob {Step::AddBob};
    const Steps saved {Step::AddBob, Step::Save};
    const Steps savedAndCy {Step::AddBob, Step::Save, Step::AddCy};
    const Steps pending {Step::PendingAlias};
    for (const Finish how : {Finish::Quit, Finish::Close}) {
        const auto row = [how](const char *tag) -> QTestData & {
            return QTest::addRow("%s: %s", nameOf(how), tag);
        };
        row("no change, no question") << how << Steps {} << No << false << OldFile << false;
        row("a change, No keeps the file") << how << bob << No << true << OldFile << false;
        row("a change, Yes writes it") << how << bob << Yes << true << WithBob << true;
        row("saved, then no question") << how << saved << No << false << WithBob << true;
        row("saved and changed again, Yes")
            << how << savedAndCy << Yes << true << WithBobAndCy << true;
        row("saved and changed again, No") << how << savedAndCy << No << true << WithBob << true;
        row("a pending alias alone asks, No") << how << pending << No << true << OldFile << false;
        row("a pending alias alone asks, Yes saves without it")
            << how << pending << Yes << true << OldFile << true;
    }
}

// Quit and closing the window offer to save only when there are changes,
// ask once, and end the program whatever the answer.
void tst_Saving::quitAndClose()
{
    QFETCH(Finish, how);
    QFETCH(Steps, steps);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, expected);
    QFETCH(bool, written);

    WindowFixture program;
    QVERIFY(program.start(OldFile, WindowFixture::Wait::Active));
    make(program, steps);

    MessageBoxAnswerer answerer({answer});
    QVERIFY(program.finish(how));
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), asked ? 1 : 0);
    if (asked)
        verifyQuestion(answerer.seen.first());
    QCOMPARE(bytesOf(program.dataFile), expected);
    QCOMPARE(untouched(program.dataFile), !written);
    // Quit ends through the exit call alone; a closed window ends the
    // program by being the last one, without it.
    QCOMPARE(program.exits, how == Finish::Quit ? QList<int> {0} : QList<int> {});
    QCOMPARE(program.window()->isVisible(), how == Finish::Quit);
}

void tst_Saving::questionWaitsForAnAnswer_data()
{
    QTest::addColumn<Finish>("how");
    QTest::addColumn<Refusals>("refusals");
    QTest::addColumn<Answer>("answer");

    const Refusals everyWay {Refusal::Escape, Refusal::WindowManagerClose, Refusal::CloseEvent};
    for (const Finish how : {Finish::Quit, Finish::Close}) {
        const auto row = [how](const char *tag) -> QTestData & {
            return QTest::addRow("%s: %s", nameOf(how), tag);
        };
        row("Escape, then No") << how << Refusals {Refusal::Escape} << Answer::No;
        row("Escape, then Yes") << how << Refusals {Refusal::Escape} << Answer::Yes;
        row("closed by the window manager, then No")
            << how << Refusals {Refusal::WindowManagerClose} << Answer::No;
        row("closed by the window manager, then Yes")
            << how << Refusals {Refusal::WindowManagerClose} << Answer::Yes;
        row("a close event, then No") << how << Refusals {Refusal::CloseEvent} << Answer::No;
        row("every way out, then Enter") << how << everyWay << Answer::Enter;
    }
}

// The save question takes Yes or No only: Escape or closing the question
// answers nothing, and the program goes on with the changes kept until the
// user presses Yes or No.
void tst_Saving::questionWaitsForAnAnswer()
{
    QFETCH(Finish, how);
    QFETCH(Refusals, refusals);
    QFETCH(Answer, answer);

    WindowFixture program;
    QVERIFY(program.start(OldFile, WindowFixture::Wait::Active));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    QStringList afterRefusals;
    MessageBoxAnswerer answerer(answer == Answer::Enter     ? QStringList()
                                    : answer == Answer::Yes ? QStringList {QStringLiteral("Yes")}
                                                            : QStringList {QStringLiteral("No")});
    answerer.onShown = [&](QMessageBox *box) {
        Arrivals arrivals(box);
        for (const Refusal refusal : refusals) {
            const int before = arrivals.count;
            switch (refusal) {
            case Refusal::Escape:
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                break;
            case Refusal::WindowManagerClose: {
                // What the window system delivers for the title bar's close
                // button or Alt+F4.
                QCloseEvent request;
                QCoreApplication::sendEvent(box->windowHandle(), &request);
                break;
            }
            case Refusal::CloseEvent: {
                QCloseEvent request;
                QCoreApplication::sendEvent(box, &request);
                break;
            }
            }
            QTRY_VERIFY_WITH_TIMEOUT(arrivals.count > before, WaitMs);
            const bool asking = box->isVisible() && QApplication::activeModalWidget() == box;
            const bool running = program.exits.isEmpty() && program.window()->isVisible();
            const bool kept = program.store().DataChanged && untouched(program.dataFile);
            afterRefusals << nameOf(refusal)
                    + (asking && running && kept ? ": still asked" : ": answered");
        }
        if (answer == Answer::Enter)
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    };
    QVERIFY(program.finish(how));
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), 1);
    verifyQuestion(answerer.seen.first());
    QStringList stillAsked;
    for (const Refusal refusal : refusals)
        stillAsked << nameOf(refusal) + ": still asked";
    QCOMPARE(afterRefusals, stillAsked);
    const bool yes = answer != Answer::No;
    QCOMPARE(bytesOf(program.dataFile), yes ? WithBob : OldFile);
    QCOMPARE(untouched(program.dataFile), !yes);
    QCOMPARE(program.exits, how == Finish::Quit ? QList<int> {0} : QList<int> {});
    QCOMPARE(program.window()->isVisible(), how == Finish::Quit);
}

// A file from an 8-bit Windows system is saved in its own code page; once
// a value outside it has made a save write UTF-8, the file stays UTF-8, even
// after that value is gone again.
void tst_Saving::savingKeepsTheFileEncoding()
{
    WindowFixture program;
    QVERIFY(program.start("Zo\xEB,DONE,z@x\r\n", WindowFixture::Wait::Active));

    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Zo\xEB,DONE,z@x\r\n"));

    program.trigger("mSearch");
    QTest::mouseClick(program.control<QRadioButton>("oEmail"), Qt::LeftButton);
    program.type("tSearch", QStringLiteral("z@x"));
    QTest::mouseClick(program.control<QPushButton>("cSearch"), Qt::LeftButton);
    program.type("tAddNew", QStringLiteral("Łódź"));
    QTest::mouseClick(program.control<QPushButton>("bAddAlias"), Qt::LeftButton);
    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QStringLiteral("Zoë,Łódź,DONE,z@x\r\n").toUtf8());

    auto *Balias = program.control<QListWidget>("Balias");
    QCOMPARE(Balias->count(), 1);
    QTest::mouseClick(Balias->viewport(), Qt::LeftButton, {},
                      Balias->visualItemRect(Balias->item(0)).center());
    QTest::mouseClick(program.control<QPushButton>("bRemove"), Qt::LeftButton);
    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QStringLiteral("Zoë,DONE,z@x\r\n").toUtf8());
    QVERIFY(!program.store().DataChanged);
}

// An e-mail changed with the mouse alone, in the context menu of the
// Browse/Edit panel's box, is what Save writes, and Quit asks for it.
void tst_Saving::emailEditedByMouse()
{
    WindowFixture program;
    QVERIFY(program.start(OldFile, WindowFixture::Wait::Active));
    program.trigger("mSearch");
    QTest::mouseClick(program.control<QRadioButton>("oEmail"), Qt::LeftButton);
    program.type("tSearch", QStringLiteral("a@x"));
    QTest::mouseClick(program.control<QPushButton>("cSearch"), Qt::LeftButton);
    QVERIFY(!program.store().DataChanged);

    auto *tBemail = program.control<QLineEdit>("tBemail");
    QCOMPARE(tBemail->text(), QStringLiteral("a@x"));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Select All")));
    QGuiApplication::clipboard()->setText(QStringLiteral("ann@new"));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Paste")));
    QVERIFY(program.store().DataChanged);
    {
        MessageBoxAnswerer none;
        program.trigger("mSave");
        QVERIFY(program.runQueuedCalls());
        QCOMPARE(none.seen.size(), 0);
    }
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Ann,Red,DONE,ann@new\r\n"));
    QVERIFY(!program.store().DataChanged);

    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Select All")));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Delete")));
    MessageBoxAnswerer yes({QStringLiteral("Yes")});
    QVERIFY(program.finish(Finish::Quit));
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(yes.seen.size(), 1);
    verifyQuestion(yes.seen.first());
    QCOMPARE(program.exits, QList<int> {0});
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Ann,Red,DONE,\r\n"));
}

void tst_Saving::programEnds_data()
{
    QTest::addColumn<Finish>("how");

    QTest::newRow("File > Quit") << Finish::Quit;
    QTest::newRow("closing the window") << Finish::Close;
}

// The program's real ending inside its event loop: Quit leaves the loop
// without taking the window through its close step, so the question comes
// once; closing the only window ends the loop as well.
void tst_Saving::programEnds()
{
    QFETCH(Finish, how);

    WindowFixture program;
    QVERIFY(program.start(OldFile, WindowFixture::Wait::Active));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    program.exitForReal();

    MessageBoxAnswerer answerer({QStringLiteral("No"), QStringLiteral("No")});
    QTimer::singleShot(0, program.window(), [&] {
        if (how == Finish::Quit)
            program.trigger("mQuit");
        else
            program.window()->close();
    });
    // Should the program fail to end, the test ends the loop with a code of
    // its own; the timer goes with the test, as an exit called outside the
    // loop would make every later dialog return at once.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    deadline.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(answerer.seen.size(), 1);
    verifyQuestion(answerer.seen.first());
    QCOMPARE(program.window()->isVisible(), how == Finish::Quit);
    QVERIFY(untouched(program.dataFile));
}

void tst_Saving::failedSave_data()
{
    QTest::addColumn<SaveFailure>("failure");
    QTest::addColumn<Finish>("how");
    QTest::addColumn<QString>("reason");

    for (const SaveFailureRow &row : saveFailures()) {
        for (const Finish how : {Finish::Save, Finish::Quit, Finish::Close})
            QTest::addRow("%s, %s", row.tag, nameOf(how)) << row.failure << how << row.reason;
    }
}

// A save that cannot be written says why, keeps the changes and the old
// file, and does not let the program end; once the cause is gone, saving
// works, and quitting with No still ends the program.
void tst_Saving::failedSave()
{
    QFETCH(SaveFailure, failure);
    QFETCH(Finish, how);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    SaveFailureCause cause(failure, tmp.path());
    if (!cause.unavailable().isEmpty())
        QSKIP(qPrintable(cause.unavailable()));
    WindowFixture program(cause.base());
    QVERIFY(program.isValid());
    if (cause.hasFile())
        QVERIFY(program.start(cause.fileBefore(), WindowFixture::Wait::Active));
    else
        QVERIFY(program.start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    const Player bob = SaveFailureCause::bob();
    program.addPlayer(bob.name, bob.email);
    QVERIFY(program.store().DataChanged);

    // The cause arises while the program runs.
    QVERIFY(cause.arrange(program));
    MessageBoxAnswerer answerer({QStringLiteral("Yes"), QStringLiteral("OK")});
    bool ended = false;
    {
        const auto during = cause.duringSave();
        QVERIFY(during.isValid());
        ended = program.finish(how);
    }
    QVERIFY(program.runQueuedCalls());

    const qsizetype question = how == Finish::Save ? 0 : 1;
    QCOMPARE(answerer.seen.size(), question + 1);
    if (question)
        verifyQuestion(answerer.seen.first());
    const ShownBox &message = answerer.seen.last();
    QCOMPARE(message.title, program.window()->windowTitle());
    QCOMPARE(message.icon, QMessageBox::Warning);
    QVERIFY2(message.text.startsWith(
                 QStringLiteral("The player list could not be saved to \"%1\": %2.\n")
                     .arg(QDir::toNativeSeparators(program.dataFile), reason)),
             qPrintable(message.text));
    QCOMPARE(message.buttons, QMessageBox::Ok);

    QVERIFY(!ended);
    QVERIFY(program.exits.isEmpty());
    QVERIFY(program.window()->isVisible());
    QVERIFY(program.store().DataChanged);
    // The old file stays, and no half-written copy is left behind.
    QCOMPARE(cause.changes(program), QString());

    // The cause removed, the kept changes are saved.
    QVERIFY(cause.remove(program));
    MessageBoxAnswerer none;
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(none.seen.size(), 0);
    const QByteArray saved = listFile(cause.playersBefore() << bob);
    QCOMPARE(bytesOf(program.dataFile), saved);
    QVERIFY(!program.store().DataChanged);

    // A failed save from Quit leaves the user free to quit without saving.
    program.addPendingAlias(QStringLiteral("Zed"));
    QVERIFY(program.store().DataChanged);
    MessageBoxAnswerer no({QStringLiteral("No")});
    QVERIFY(program.finish(Finish::Quit));
    QCOMPARE(program.exits, QList<int> {0});
    QCOMPARE(bytesOf(program.dataFile), saved);
}

QTEST_MAIN(tst_Saving)
#include "tst_saving.moc"
