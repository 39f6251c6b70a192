// File > Save, File > Quit and closing the window, driven through the real
// menus, panels and message boxes, in a working folder of the test's own.
// The data file lies beside that folder: <folder>data.dat.
#include "fmain.h"
#include "programfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the message boxes that the window shows, one after another, with
// the given buttons in turn, and notes what each box showed. Once the
// answers run out it presses No or, lacking that, the first button, so an
// unexpected box cannot hang the test; the notes show it.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {}) : answers(std::move(answers))
    {
        connect(&poll, &QTimer::timeout, this, &BoxAnswerer::answer);
        poll.start(10);
    }

    QList<BoxSeen> seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        QMessageBox::StandardButton def = QMessageBox::NoButton;
        if (box->defaultButton())
            def = box->standardButton(box->defaultButton());
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), def});

        QAbstractButton *button = nullptr;
        if (!answers.isEmpty())
            button = box->button(answers.takeFirst());
        if (!button)
            button = box->button(QMessageBox::No);
        if (!button)
            button = box->buttons().value(0);
        button->click();
    }

    QList<QMessageBox::StandardButton> answers;
    QTimer poll;
};

const QByteArray OldFile = "Ann,Red,DONE,a@x\r\n";
const QByteArray WithBob = "Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\n";
const QByteArray WithBobAndCy = "Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\nCy,DONE,c@x\r\n";

bool untouched(const QString &path)
{
    return QFileInfo(path).lastModified().toUTC() == OldTime;
}

void verifyQuestion(const BoxSeen &box)
{
    QCOMPARE(box.title, QStringLiteral("Save"));
    QCOMPARE(box.text, QStringLiteral("Do you wish to save changes?"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
}

// The program in its working folder, active, with its exits noted
// instead of ending the test.
class Program : public ProgramFixture
{
public:
    using ProgramFixture::ProgramFixture;

    void start()
    {
        w = std::make_unique<fMain>();
        realExit = w->ExitProgram;
        w->ExitProgram = [this](int code) { exits << code; };
        w->fMain_Load();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void addPlayer(const QString &name, const QString &email)
    {
        trigger("mAdd");
        type("tName", name);
        type("tEmail", email);
        click("cAddPlayer");
    }

    void addPendingAlias(const QString &alias)
    {
        trigger("mAdd");
        type("tAlias", alias);
        click("cAdd");
    }

    // Makes the changes a row names, each as the user would.
    void make(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step == "add Bob")
                addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
            else if (step == "add Cy")
                addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
            else if (step == "pending alias")
                addPendingAlias(QStringLiteral("Zed"));
            else if (step == "save")
                trigger("mSave");
            else
                QFAIL(qPrintable("unknown step " + step));
        }
    }

    // Quit from the menu, or close the window as its close button does.
    // Returns whether the program ended.
    bool end(const QString &how)
    {
        if (how == "quit") {
            const qsizetype before = exits.size();
            trigger("mQuit");
            return exits.size() > before;
        }
        return w->close();
    }

    std::function<void(int)> realExit;
    QList<int> exits;
};

// Mounts a small tmpfs for one test and removes it again.
class TmpfsMount
{
public:
    explicit TmpfsMount(const QString &dir, const char *options)
        : dir(QFile::encodeName(dir))
    {
        mounted = ::mount("tmpfs", this->dir.constData(), "tmpfs", 0, options) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(dir.constData(), MNT_DETACH);
    }
    bool remount(unsigned long flags)
    {
        return ::mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
    }

    QByteArray dir;
    bool mounted = false;
};

// Fills a file system up to its last byte.
bool fill(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) == chunk.size()) { }
    while (filler.write("x", 1) == 1) { }
    return filler.error() != QFileDevice::NoError;
}

} // namespace

class tst_Saving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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

private:
    // Mounting needs root and a mount namespace of the test's own, so that
    // nothing is left mounted if the test dies.
    bool canMount = false;
};

void tst_Saving::initTestCase()
{
    canMount = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
               && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void tst_Saving::save_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("without changes the file is still rewritten") << QStringList {} << OldFile;
    QTest::newRow("a player added") << QStringList {"add Bob"} << WithBob;
    QTest::newRow("a pending alias is not saved") << QStringList {"pending alias"} << OldFile;
}

// File > Save writes the file, asks nothing and clears DataChanged.
void tst_Saving::save()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, expected);

    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.make(steps);
    QCOMPARE(program.w->Store.DataChanged, !steps.isEmpty());

    BoxAnswerer answerer;
    program.trigger("mSave");
    QTest::qWait(50);
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(program.w->Store.DataChanged, false);
    QVERIFY(!untouched(program.dataFile));
    QCOMPARE(bytesOf(program.dataFile), expected);
    QVERIFY(program.exits.isEmpty());
}

void tst_Saving::quitAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("written");

    const auto Yes = QMessageBox::Yes;
    const auto No = QMessageBox::No;
    for (const QString &how : QStringList {"quit", "close"}) {
        const auto row = [&how](const char *tag) -> QTestData & {
            return QTest::newRow(qPrintable(how + QStringLiteral(": ") + QLatin1String(tag)));
        };
        row("no change, no question") << how << QStringList {} << No << false << OldFile << false;
        row("a change, No keeps the file") << how << QStringList {"add Bob"} << No << true << OldFile << false;
        row("a change, Yes writes it") << how << QStringList {"add Bob"} << Yes << true << WithBob << true;
        row("saved, then no question") << how << QStringList {"add Bob", "save"} << No << false << WithBob
                                        << true;
        row("saved and changed again, Yes") << how << QStringList {"add Bob", "save", "add Cy"} << Yes << true
                                             << WithBobAndCy << true;
        row("saved and changed again, No") << how << QStringList {"add Bob", "save", "add Cy"} << No << true
                                            << WithBob << true;
        row("a pending alias alone asks, No") << how << QStringList {"pending alias"} << No << true << OldFile
                                               << false;
        row("a pending alias alone asks, Yes saves without it")
            << how << QStringList {"pending alias"} << Yes << true << OldFile << true;
    }
}

// Quit and closing the window offer to save only when there are changes,
// ask once, and end the program whatever the answer.
void tst_Saving::quitAndClose()
{
    QFETCH(QString, how);
    QFETCH(QStringList, steps);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, expected);
    QFETCH(bool, written);

    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.make(steps);

    BoxAnswerer answerer({answer});
    QVERIFY(program.end(how));
    QTest::qWait(50);

    QCOMPARE(answerer.seen.size(), asked ? 1 : 0);
    if (asked)
        verifyQuestion(answerer.seen.first());
    QCOMPARE(bytesOf(program.dataFile), expected);
    QCOMPARE(untouched(program.dataFile), !written);
    // Quit ends through the exit call alone; a closed window ends the
    // program by being the last one, without it.
    QCOMPARE(program.exits, how == "quit" ? QList<int> {0} : QList<int> {});
    QCOMPARE(program.w->isVisible(), how == "quit");
}

void tst_Saving::questionWaitsForAnAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("refusals");
    QTest::addColumn<QString>("answer");

    const QStringList everyWay {"Escape", "window manager close", "close event"};
    for (const QString &how : QStringList {"quit", "close"}) {
        const auto row = [&how](const char *tag) -> QTestData & {
            return QTest::newRow(qPrintable(how + QStringLiteral(": ") + QLatin1String(tag)));
        };
        row("Escape, then No") << how << QStringList {"Escape"} << "No";
        row("Escape, then Yes") << how << QStringList {"Escape"} << "Yes";
        row("closed by the window manager, then No") << how << QStringList {"window manager close"} << "No";
        row("closed by the window manager, then Yes") << how << QStringList {"window manager close"} << "Yes";
        row("a close event, then No") << how << QStringList {"close event"} << "No";
        row("every way out, then Enter") << how << everyWay << "Enter";
    }
}

// The save question takes Yes or No only: Escape or closing the question
// answers nothing, and the program goes on with the changes kept until the
// user presses Yes or No.
void tst_Saving::questionWaitsForAnAnswer()
{
    QFETCH(QString, how);
    QFETCH(QStringList, refusals);
    QFETCH(QString, answer);

    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    QList<BoxSeen> seen;
    QStringList afterRefusals;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->standardButton(box->defaultButton())});
        for (const QString &refusal : refusals) {
            if (refusal == "Escape") {
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            } else if (refusal == "window manager close") {
                // What the window system delivers for the title bar's close
                // button or Alt+F4.
                QCloseEvent request;
                QCoreApplication::sendEvent(box->windowHandle(), &request);
            } else {
                QCloseEvent request;
                QCoreApplication::sendEvent(box, &request);
            }
            QTest::qWait(20);
            const bool asking = box->isVisible() && QApplication::activeModalWidget() == box;
            const bool running = program.exits.isEmpty() && program.w->isVisible();
            const bool kept = program.w->Store.DataChanged && untouched(program.dataFile);
            afterRefusals << refusal + (asking && running && kept ? ": still asked" : ": answered");
        }
        if (answer == "Enter")
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        else
            box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    poll.start(10);
    QVERIFY(program.end(how));
    QTest::qWait(50);

    QCOMPARE(seen.size(), 1);
    verifyQuestion(seen.first());
    QStringList stillAsked;
    for (const QString &refusal : refusals)
        stillAsked << refusal + ": still asked";
    QCOMPARE(afterRefusals, stillAsked);
    const bool yes = answer != "No";
    QCOMPARE(bytesOf(program.dataFile), yes ? WithBob : OldFile);
    QCOMPARE(untouched(program.dataFile), !yes);
    QCOMPARE(program.exits, how == "quit" ? QList<int> {0} : QList<int> {});
    QCOMPARE(program.w->isVisible(), how == "quit");
}

// A file from an 8-bit Windows system is saved in its own code page; once
// a value outside it has made a save write UTF-8, the file stays UTF-8, even
// after that value is gone again.
void tst_Saving::savingKeepsTheFileEncoding()
{
    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, "Zo\xEB,DONE,z@x\r\n"));
    program.start();

    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Zo\xEB,DONE,z@x\r\n"));

    program.trigger("mSearch");
    QTest::mouseClick(program.child<QRadioButton>("oEmail"), Qt::LeftButton);
    program.type("tSearch", QStringLiteral("z@x"));
    QTest::mouseClick(program.child<QPushButton>("cSearch"), Qt::LeftButton);
    program.type("tAddNew", QStringLiteral("Łódź"));
    QTest::mouseClick(program.child<QPushButton>("bAddAlias"), Qt::LeftButton);
    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QStringLiteral("Zoë,Łódź,DONE,z@x\r\n").toUtf8());

    auto *Balias = program.child<QListWidget>("Balias");
    QCOMPARE(Balias->count(), 1);
    QTest::mouseClick(Balias->viewport(), Qt::LeftButton, {}, Balias->visualItemRect(Balias->item(0)).center());
    QTest::mouseClick(program.child<QPushButton>("bRemove"), Qt::LeftButton);
    program.trigger("mSave");
    QCOMPARE(bytesOf(program.dataFile), QStringLiteral("Zoë,DONE,z@x\r\n").toUtf8());
    QVERIFY(!program.w->Store.DataChanged);
}

// An e-mail changed with the mouse alone, in the context menu of the
// Browse/Edit panel's box, is what Save writes, and Quit asks for it.
void tst_Saving::emailEditedByMouse()
{
    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.trigger("mSearch");
    QTest::mouseClick(program.child<QRadioButton>("oEmail"), Qt::LeftButton);
    program.type("tSearch", QStringLiteral("a@x"));
    QTest::mouseClick(program.child<QPushButton>("cSearch"), Qt::LeftButton);
    QVERIFY(!program.w->Store.DataChanged);

    auto *tBemail = program.child<QLineEdit>("tBemail");
    QCOMPARE(tBemail->text(), QStringLiteral("a@x"));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Select All")));
    QGuiApplication::clipboard()->setText(QStringLiteral("ann@new"));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Paste")));
    QVERIFY(program.w->Store.DataChanged);
    {
        BoxAnswerer none;
        program.trigger("mSave");
        QTest::qWait(50);
        QCOMPARE(none.seen.size(), 0);
    }
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Ann,Red,DONE,ann@new\r\n"));
    QVERIFY(!program.w->Store.DataChanged);

    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Select All")));
    QVERIFY(chooseFromContextMenu(tBemail, QStringLiteral("Delete")));
    BoxAnswerer yes({QMessageBox::Yes});
    QVERIFY(program.end(QStringLiteral("quit")));
    QTest::qWait(50);
    QCOMPARE(yes.seen.size(), 1);
    verifyQuestion(yes.seen.first());
    QCOMPARE(program.exits, QList<int> {0});
    QCOMPARE(bytesOf(program.dataFile), QByteArray("Ann,Red,DONE,\r\n"));
}

void tst_Saving::programEnds_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("File > Quit") << "quit";
    QTest::newRow("closing the window") << "close";
}

// The program's real ending inside its event loop: Quit leaves the loop
// without taking the window through its close step, so the question comes
// once; closing the only window ends the loop as well.
void tst_Saving::programEnds()
{
    QFETCH(QString, how);

    QTemporaryDir tmp;
    Program program(tmp.path());
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    program.w->ExitProgram = program.realExit;

    BoxAnswerer answerer({QMessageBox::No, QMessageBox::No});
    QTimer::singleShot(0, program.w.get(), [&] {
        if (how == "quit")
            program.trigger("mQuit");
        else
            program.w->close();
    });
    // Should the program fail to end, the test ends the loop with a code of
    // its own.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(answerer.seen.size(), 1);
    verifyQuestion(answerer.seen.first());
    QCOMPARE(program.w->isVisible(), how == "quit");
    QVERIFY(untouched(program.dataFile));
}

void tst_Saving::failedSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");

    const QList<std::pair<QString, QString>> kinds {
        {"path is a folder", "it is a folder, not a file"},
        {"folder not writable", "Permission denied"},
        {"read-only file system", "Read-only file system"},
        {"disk full", "No space left on device"},
    };
    for (const auto &[kind, reason] : kinds) {
        for (const QString &how : QStringList {"save", "quit", "close"})
            QTest::newRow(qPrintable(kind + QStringLiteral(", ") + how)) << kind << how << reason;
    }
}

// A save that cannot be written says why, keeps the changes and the old
// file, and does not let the program end; once the cause is gone, saving
// works, and quitting with No still ends the program.
void tst_Saving::failedSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    QString base = tmp.path();
    std::optional<TmpfsMount> mount;
    if (kind == "read-only file system" || kind == "disk full") {
        if (!canMount)
            QSKIP("mounting a small file system needs root");
        base = tmp.filePath(QStringLiteral("mnt"));
        QVERIFY(QDir().mkpath(base));
        mount.emplace(base, "size=256k");
        if (!mount->mounted)
            QSKIP("this machine does not let the test mount a file system");
    }

    Program program(base);
    const bool folderKind = kind == "path is a folder";
    if (!folderKind)
        QVERIFY(writeOldFile(program.dataFile, OldFile));
    program.start();
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    QVERIFY(program.w->Store.DataChanged);

    // The cause arises while the program runs.
    const QString filler = base + QStringLiteral("/filler");
    bool dropRights = false;
    if (folderKind) {
        QVERIFY(QDir().mkdir(program.dataFile));
    } else if (kind == "folder not writable") {
        QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(program.dataFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Root passes any permission; a file-system user of no rights does not.
        dropRights = ::geteuid() == 0;
    } else if (kind == "read-only file system") {
        QVERIFY(mount->remount(MS_RDONLY));
    } else {
        QVERIFY(fill(filler));
    }

    if (dropRights)
        ::setfsuid(65534);
    if (kind == "folder not writable" && QFile(base + QStringLiteral("/probe")).open(QIODevice::WriteOnly)) {
        ::setfsuid(0);
        QSKIP("this machine does not let the test give up root's rights");
    }
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    bool ended = false;
    if (how == "save")
        program.trigger("mSave");
    else
        ended = program.end(how);
    if (dropRights)
        ::setfsuid(0);
    QTest::qWait(50);

    const qsizetype question = how == "save" ? 0 : 1;
    QCOMPARE(answerer.seen.size(), question + 1);
    if (question)
        verifyQuestion(answerer.seen.first());
    const BoxSeen &message = answerer.seen.last();
    QCOMPARE(message.title, program.w->windowTitle());
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(program.dataFile)), qPrintable(message.text));
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    QCOMPARE(message.buttons, QMessageBox::Ok);

    QVERIFY(!ended);
    QVERIFY(program.exits.isEmpty());
    QVERIFY(program.w->isVisible());
    QVERIFY(program.w->Store.DataChanged);
    if (folderKind) {
        QVERIFY(QFileInfo(program.dataFile).isDir());
        QVERIFY(QDir(program.dataFile).isEmpty());
    } else {
        QCOMPARE(bytesOf(program.dataFile), OldFile);
        QVERIFY(untouched(program.dataFile));
    }
    // No half-written copy is left behind.
    QStringList files;
    if (kind == "disk full")
        files << QStringLiteral("filler");
    if (!folderKind)
        files << QStringLiteral("workdata.dat");
    QCOMPARE(QDir(base).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);

    // The cause removed, the kept changes are saved.
    if (folderKind) {
        QVERIFY(QDir().rmdir(program.dataFile));
    } else if (kind == "folder not writable") {
        QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else if (kind == "read-only file system") {
        QVERIFY(mount->remount(0));
    } else {
        QVERIFY(QFile::remove(filler));
    }
    BoxAnswerer none;
    program.trigger("mSave");
    QTest::qWait(50);
    QCOMPARE(none.seen.size(), 0);
    const QByteArray saved = folderKind ? QByteArray("Bob,DONE,b@x\r\n") : WithBob;
    QCOMPARE(bytesOf(program.dataFile), saved);
    QVERIFY(!program.w->Store.DataChanged);

    // A failed save from Quit leaves the user free to quit without saving.
    program.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));
    BoxAnswerer no({QMessageBox::No});
    QVERIFY(program.end(QStringLiteral("quit")));
    QCOMPARE(program.exits, QList<int> {0});
    QCOMPARE(bytesOf(program.dataFile), saved);
}

QTEST_MAIN(tst_Saving)
#include "tst_saving.moc"
