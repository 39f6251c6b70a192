// Hostile input and failing saves, through the real window: whatever the
// user types or pastes and whatever the data file holds, the file that a
// save writes loads back as exactly the list the window holds; a save that
// cannot be written says so, keeps the changes and leaves the old file as
// it was.
#include "datafile.h"
#include "fmain.h"
#include "messageboxanswerer.h"
#include "programfixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

QByteArray Players(int count, int aliases)
{
    QByteArray bytes;
    for (int p = 0; p < count; ++p) {
        bytes += "P" + QByteArray::number(p);
        for (int s = 0; s < aliases; ++s)
            bytes += ",a" + QByteArray::number(s);
        bytes += ",DONE,p" + QByteArray::number(p) + "@x\r\n";
    }
    return bytes;
}

// The window in its working folder, answering a load notice if any.
class Program : public ProgramFixture
{
public:
    using ProgramFixture::ProgramFixture;

    void start()
    {
        w = std::make_unique<fMain>();
        w->ExitProgram = [](int) { };
        w->fMain_Load();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::qWait(20); // a load notice, if any, is answered
    }

    void paste(const char *box, const QString &text)
    {
        auto *edit = child<QLineEdit>(box);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }

    void enter(const char *box) { QTest::keyClick(child<QLineEdit>(box), Qt::Key_Return); }

    void pick(int player)
    {
        trigger("mBrowse");
        emit child<QComboBox>("cNames")->activated(player);
    }
};

// What a fresh start would load from the data file, against the window's list.
QString CompareWithFile(const PlayerStore &held)
{
    auto loaded = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*loaded);
    if (result.status != LoadResult::Status::Loaded)
        return QStringLiteral("the saved file does not load");
    if (result.playersLeftOut || result.aliasesLeftOut)
        return QStringLiteral("the saved file holds more than the tables");
    if (held.RecordCount > PlayerStore::MaxPlayers || loaded->RecordCount != held.RecordCount)
        return QStringLiteral("%1 players held, %2 loaded").arg(held.RecordCount).arg(loaded->RecordCount);
    for (int p = 0; p < held.RecordCount; ++p) {
        if (held.AliasCount[p] > PlayerStore::MaxAliases || loaded->AliasCount[p] != held.AliasCount[p])
            return QStringLiteral("player %1: alias count differs").arg(p);
        if (loaded->PlayerName[p] != held.PlayerName[p] || loaded->PlayerEmail[p] != held.PlayerEmail[p])
            return QStringLiteral("player %1: name or e-mail differs").arg(p);
        for (int s = 0; s < held.AliasCount[p]; ++s) {
            if (loaded->PlayerAlias[p][s] != held.PlayerAlias[p][s])
                return QStringLiteral("player %1 alias %2 differs").arg(p).arg(s);
        }
    }
    return {};
}

} // namespace

class tst_robustness : public QObject
{
    Q_OBJECT

private slots:
    void hostileInput_data();
    void hostileInput();
    void saveFault_data();
    void saveFault();
};

void tst_robustness::hostileInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("input");

    const QByteArray two = "Ann,Red,Blue,DONE,a@x\r\nBob,DONE,\r\n";
    QTest::newRow("comma typed") << two << "type a,b,c";
    QTest::newRow("line breaks pasted") << two << "paste x\ny\r\nz\rw";
    QTest::newRow("alias DONE") << two << "type DONE";
    QTest::newRow("1 MB pasted") << two << "paste 1MB";
    QTest::newRow("NUL and control characters pasted")
        << two << QStringLiteral("paste a") + QChar(0) + QStringLiteral("b\x01\t\x1b\x7f") + QChar(0x85) + "c";
    QTest::newRow("a 102nd player") << Players(101, 1) << "type Extra";
    QTest::newRow("a 102nd alias") << Players(3, 101) << "type Extra";
    QTest::newRow("invalid UTF-8 in the file")
        << QByteArray("Jos\xe9,K\xf6nig,DONE,\x80uro\r\nZo\xc3,\xff\xfe,DONE,\r\n") << QStringLiteral("type \u00e9t\u00e9 \u00d8\u2022");
}

// The value goes into every box of both panels (name, e-mail and a pending
// alias of a new player; an alias and the e-mail of player 1), then the
// list is saved: the file must load back as exactly what the window holds.
void tst_robustness::hostileInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, input);

    const bool pasted = input.startsWith(QLatin1String("paste "));
    QString value = input.mid(input.indexOf(QLatin1Char(' ')) + 1);
    if (value == QLatin1String("1MB"))
        value = QString(1 << 20, QLatin1Char('m'));
    const auto put = [&](Program &program, const char *box) {
        if (pasted)
            program.paste(box, value);
        else
            program.type(box, value, Typing::Replace);
    };

    QTemporaryDir temp;
    Program program(temp.path());
    QVERIFY(writeOldFile(program.dataFile, file));
    MessageBoxAnswerer answerer;
    program.start();
    const int before = program.w->Store.RecordCount;

    program.trigger("mAdd");
    put(program, "tAlias");
    program.enter("tAlias");
    put(program, "tAlias");
    program.click("cAdd");
    put(program, "tName");
    put(program, "tEmail");
    program.click("cAddPlayer");

    program.pick(1);
    put(program, "tAddNew");
    program.enter("tAddNew");
    put(program, "tBemail");
    QVERIFY(program.w->Store.DataChanged);

    program.trigger("mSave");
    QTest::qWait(20);
    QVERIFY2(!program.w->Store.DataChanged, qPrintable(answerer.seen.join(QLatin1Char('\n'))));
    const QString fault = CompareWithFile(program.w->Store);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(program.w->Store.RecordCount >= before);
}

void tst_robustness::saveFault_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("data file read-only") << "permission denied";
    QTest::newRow("folder read-only, data file writable") << "read-only folder";
    QTest::newRow("working folder removed while running") << "working folder removed";
}

// File > Save fails with a message, DataChanged stays and the old file is
// left byte for byte, with no copy beside it. (tst_saving covers a full
// disk, a data path that is a folder and a read-only file system.)
void tst_robustness::saveFault()
{
    QFETCH(QString, fault);

    QTemporaryDir temp;
    const QString base = QDir(temp.path()).canonicalPath();
    Program program(base);
    const QByteArray old = "Ann,Red,DONE,a@x\r\n";
    QVERIFY(writeOldFile(program.dataFile, old));
    program.start();
    program.trigger("mAdd");
    program.type("tName", QStringLiteral("Bob"), Typing::Replace);
    program.click("cAddPlayer");
    QVERIFY(program.w->Store.DataChanged);

    // Root passes every permission check; a file-system user of no rights does not.
    bool dropRights = false;
    if (fault == QLatin1String("permission denied")) {
        QVERIFY(QFile::setPermissions(program.dataFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        dropRights = ::geteuid() == 0;
    } else if (fault == QLatin1String("read-only folder")) {
        QVERIFY(QFile::setPermissions(program.dataFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                            | QFile::WriteGroup | QFile::ReadOther
                                                            | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        dropRights = ::geteuid() == 0;
    } else {
        QVERIFY(QDir().rmdir(program.workDir));
    }
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    MessageBoxAnswerer answerer;
    if (dropRights)
        ::setfsuid(65534);
    program.trigger("mSave");
    if (dropRights)
        ::setfsuid(0);
    QTest::qWait(20);

    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen.first().contains(QLatin1String("could not be saved")), qPrintable(answerer.seen.first()));
    QVERIFY(program.w->Store.DataChanged);
    QCOMPARE(bytesOf(program.dataFile), old);
    QCOMPARE(QFileInfo(program.dataFile).lastModified().toUTC(), OldTime);
    QStringList expected {QStringLiteral("workdata.dat")};
    if (fault != QLatin1String("working folder removed"))
        expected.prepend(QStringLiteral("work"));
    QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
}

QTEST_MAIN(tst_robustness)
#include "tst_robustness.moc"
