// SPDX-License-Identifier: MIT
// A save killed at any moment must leave the data file whole: the old list
// or the new one, never a mix, a truncated file or an empty one.
#include "files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

class tst_KillSave : public QObject
{
    Q_OBJECT

private slots:
    void killedDuringSave_data();
    void killedDuringSave();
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

QTEST_GUILESS_MAIN(tst_KillSave)
#include "tst_killsave.moc"
