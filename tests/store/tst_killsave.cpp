// SPDX-License-Identifier: MIT
// A save killed at any moment must leave the data file whole: the old list
// or the new one, never a mix, a truncated file or an empty one.
#include "datafile.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

class tst_KillSave : public QObject
{
    Q_OBJECT

private slots:
    void killedDuringSave_data();
    void killedDuringSave();
    void nothingLeftBehind_data();
    void nothingLeftBehind();
};

namespace {

const QString Looper = QStringLiteral(SAVELOOPER_PATH);

// Saves list a or b once in workDir; returns how long the save took in us, or -1.
qint64 SaveOnce(const QString &workDir, const char *which)
{
    QProcess child;
    child.setWorkingDirectory(workDir);
    child.start(Looper, {QString::fromLatin1(which)});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

// Stops the child where it is and tells whether it then holds a file in dir
// open, i.e. whether it was stopped in the middle of writing a save.
bool StopAndCheckWriting(qint64 pid, const QString &dir)
{
    ::kill(pid_t(pid), SIGSTOP);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    for (int i = 0; i < 10000; ++i) {
        stat.open(QIODevice::ReadOnly);
        const QByteArray line = stat.readAll();
        stat.close();
        const char state = line.mid(line.lastIndexOf(')') + 2, 1).at(0);
        if (state == 'T' || state == 't')
            break;
        QThread::usleep(100);
    }
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList fds =
        QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(),
                                     target, sizeof target);
        if (n > 0
            && QFile::decodeName(QByteArray(target, int(n))).startsWith(dir + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

void tst_KillSave::killedDuringSave_data()
{
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<int>("kills");

    QTest::newRow("replacing an existing file") << true << 300;
    QTest::newRow("first save, no file yet") << false << 100;
}

void tst_KillSave::killedDuringSave()
{
    QFETCH(bool, fileBefore);
    QFETCH(int, kills);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString dir = QDir(temp.path()).canonicalPath();
    // The data file lies beside the working directory: <dir>/listdata.dat.
    const QString workDir = dir + QStringLiteral("/list");
    QVERIFY(QDir().mkpath(workDir));
    const QString dataPath = dir + QStringLiteral("/listdata.dat");

    QVERIFY(SaveOnce(workDir, "b") >= 0);
    const QByteArray listB = bytesOf(dataPath);
    const qint64 saveUs = SaveOnce(workDir, "a");
    QVERIFY(saveUs >= 0);
    const QByteArray listA = bytesOf(dataPath);
    QVERIFY(listA.size() > 500000);
    QCOMPARE(listB.size(), listA.size());
    QVERIFY(listA != listB);

    // Kills land anywhere within the first two saves or so of the loop.
    const auto maxDelayUs = quint32(std::clamp<qint64>(2 * saveUs, 1000, 500000));
    int killedWhileWriting = 0;
    for (int i = 0; i < kills; ++i) {
        if (fileBefore)
            QVERIFY(writeOldFile(dataPath, listA));
        else
            QFile::remove(dataPath);

        QProcess child;
        child.setWorkingDirectory(workDir);
        child.start(Looper, {QStringLiteral("loop")});
        QVERIFY2(child.waitForReadyRead(30000), qPrintable(child.errorString()));
        // Stopped at a random moment; where that is not inside a save, the
        // child goes on a little and is stopped again, up to three times, so
        // that most kills land inside one (encoding the list before writing
        // takes most of a save under the sanitizers).
        QThread::usleep(QRandomGenerator::global()->bounded(maxDelayUs));
        bool writing = StopAndCheckWriting(child.processId(), dir);
        for (int aim = 1; aim < 3 && !writing; ++aim) {
            ::kill(pid_t(child.processId()), SIGCONT);
            QThread::usleep(QRandomGenerator::global()->bounded(maxDelayUs / 4));
            writing = StopAndCheckWriting(child.processId(), dir);
        }
        killedWhileWriting += writing ? 1 : 0;
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        if (QFile::exists(dataPath)) {
            const QByteArray after = bytesOf(dataPath);
            QVERIFY2(after == listA || after == listB,
                     qPrintable(QStringLiteral("kill %1: the file holds %2 bytes of neither list")
                                    .arg(i)
                                    .arg(after.size())));
        } else {
            QVERIFY2(!fileBefore,
                     qPrintable(QStringLiteral("kill %1: the data file is gone").arg(i)));
        }
        // A killed save may leave its unfinished copy beside the file.
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (name != QLatin1String("listdata.dat"))
                QFile::remove(dir + QLatin1Char('/') + name);
        }
    }
    qInfo("%d of %d kills landed while a save was writing", killedWhileWriting, kills);
    QVERIFY2(killedWhileWriting > kills / 4,
             "too few kills landed inside a save to prove anything");
}

void tst_KillSave::nothingLeftBehind_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<bool>("unnamedFiles");
    QTest::addColumn<bool>("leftUntilNextRun");
    QTest::addColumn<bool>("longestName"); // a list name of 255 bytes, the most there is

    QTest::newRow("killed while writing") << "hold-fsync" << true << true << false << false;
    QTest::newRow("killed while writing the first list")
        << "hold-fsync" << false << true << false << false;
    // The new list has a name for the moment it takes the old one's place.
    QTest::newRow("killed as the new list takes the old one's place")
        << "hold-rename" << true << true << true << false;
    QTest::newRow("no unnamed files, killed while writing")
        << "hold-fsync" << true << false << true << false;
    QTest::newRow("no unnamed files, killed while writing the first list")
        << "hold-fsync" << false << false << true << false;
    QTest::newRow("no unnamed files, killed as the new list takes the old one's place")
        << "hold-rename" << true << false << true << false;
    QTest::newRow("killed as the new list takes the old one's place, longest name")
        << "hold-rename" << true << true << true << true;
    QTest::newRow("no unnamed files, killed while writing the first list, longest name")
        << "hold-fsync" << false << false << true << true;
}

// A save killed at any step leaves no copy of the list for good: none at all
// where the file system makes unnamed files and the list is being written,
// and otherwise one that the next start removes. Files that only look like
// such a copy stay.
void tst_KillSave::nothingLeftBehind()
{
    QFETCH(QString, held);
    QFETCH(bool, fileBefore);
    QFETCH(bool, unnamedFiles);
    QFETCH(bool, leftUntilNextRun);
    QFETCH(bool, longestName);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString dir = QDir(temp.path()).canonicalPath();
    const QString work = longestName ? QString(247, u'l') : QStringLiteral("list");
    const QString workDir = dir + QLatin1Char('/') + work;
    QVERIFY(QDir().mkpath(workDir));
    const QString dataName = work + QStringLiteral("data.dat");
    const QString dataPath = dir + QLatin1Char('/') + dataName;
    // The copy's hidden name holds as much of the list's as leaves room for
    // its mark and letters.
    const QString copyStart =
        QLatin1Char('.') + dataName.left(255 - 17) + QStringLiteral(".saving-");
    if (unnamedFiles) {
        const int probe = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY, 0600);
        if (probe >= 0)
            ::close(probe);
        else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            QSKIP("this file system makes no unnamed files");
    }
    QByteArray before = "<no file>";
    if (fileBefore) {
        QVERIFY(SaveOnce(workDir, "b") >= 0);
        before = bytesOf(dataPath);
    }
    QStringList lookalikes {
        "listdata.dat.saving-abcdefgh",   ".listdata.dat.saving-abcdefg",
        ".listdata.dat.saving-abcdefghi", ".otherdata.dat.saving-abcdefgh",
        ".listdata.dat.saving-folder12",
    };
    // Another user's file, where root runs the tests; for anyone else such a
    // file of their own is a leftover like any other.
    const QString theirs = QStringLiteral(".listdata.dat.saving-theirs12");
    if (::geteuid() == 0)
        lookalikes << theirs;
    for (const QString &name : lookalikes) {
        const QString path = dir + QLatin1Char('/') + name;
        if (name.endsWith("folder12"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(writeOldFile(path, "not a list of this program's"));
    }
    if (lookalikes.contains(theirs))
        QCOMPARE(::chown(QFile::encodeName(dir + '/' + theirs).constData(), 4321, 4321), 0);
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    QProcess child;
    child.setWorkingDirectory(workDir);
    QStringList arguments {QStringLiteral("a"), held};
    if (!unnamedFiles)
        arguments << QStringLiteral("no-unnamed-files");
    child.start(Looper, arguments);
    QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.errorString()));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("held"));
    child.kill();
    QVERIFY(child.waitForFinished(30000));

    QCOMPARE(bytesOf(dataPath), before);
    QStringList now =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (leftUntilNextRun) {
        const QStringList left = QSet<QString>(now.begin(), now.end())
                                     .subtract(QSet<QString>(entries.begin(), entries.end()))
                                     .values();
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(copyStart), qPrintable(left.first()));
        QVERIFY(left.first().size() <= 255);
        // A whole list of half a megabyte, or nearly.
        QVERIFY(bytesOf(dir + QLatin1Char('/') + left.first()).size() > 500000);
    } else {
        QCOMPARE(now, entries);
    }

    // The next start removes it, and nothing else.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir));
    auto store = std::make_unique<PlayerStore>();
    const LoadResult loaded = LoadDataFile(*store);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(loaded.status, fileBefore ? LoadResult::Status::Loaded : LoadResult::Status::Missing);
    now =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(now, entries);
    for (const QString &name : lookalikes) {
        if (!name.endsWith("folder12"))
            QCOMPARE(bytesOf(dir + QLatin1Char('/') + name),
                     QByteArray("not a list of this program's"));
    }
}

QTEST_GUILESS_MAIN(tst_KillSave)
#include "tst_killsave.moc"
