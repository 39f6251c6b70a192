// SPDX-License-Identifier: MIT
// While a save runs, the new list must never be open to a user the old file
// kept out, not even for the moment between two of its steps: another user
// who opens each new file as it appears keeps what it read. The test looks
// at the new file just before each system call of the save, as such a user
// would, and checks that it has the old file's owner, mode and access list
// before its first byte is written.
#include "datafile.h"
#include "files.h"
#include "players.h"
#include "system.h"
#include "systemcalls.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Users and groups of the tests' own making, none of them root's.
constexpr uid_t Owner = 4321;
constexpr gid_t OwnersGroup = 4321;
constexpr uid_t Named = 1235;
constexpr uid_t Stranger = 1236;
constexpr gid_t StrangersGroup = 1236;

const char *callName(SystemCall call)
{
    switch (call) {
    case SystemCall::Fchown:
        return "fchown";
    case SystemCall::Fchmod:
        return "fchmod";
    case SystemCall::Fsetxattr:
        return "fsetxattr";
    case SystemCall::Fremovexattr:
        return "fremovexattr";
    case SystemCall::Fsync:
        return "fsync";
    case SystemCall::Linkat:
        return "linkat";
    case SystemCall::Renameat:
        return "renameat";
    case SystemCall::Renameat2:
        return "renameat2";
    case SystemCall::Write:
        return "write";
    }
    return "?";
}

// What the file system keeps of a file's rights.
struct Rights
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QByteArray accessList;

    friend bool operator==(const Rights &, const Rights &) = default;
    QString toString() const
    {
        return QStringLiteral("%1:%2 %3 list %4")
            .arg(owner)
            .arg(group)
            .arg(mode, 4, 8, QLatin1Char('0'))
            .arg(QString::fromLatin1(accessList.toHex()));
    }
};

Rights rightsOf(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return {};
    QByteArray list(4096, Qt::Uninitialized);
    const ssize_t size =
        ::fgetxattr(fd, "system.posix_acl_access", list.data(), size_t(list.size()));
    list.truncate(size > 0 ? size : 0);
    return {st.st_uid, st.st_gid, st.st_mode & 07777, list};
}

Rights rightsOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    const auto close = qScopeGuard([fd] { ::close(fd); });
    return fd >= 0 ? rightsOf(fd) : Rights();
}

// The descriptor through which this process writes a new file in the
// folder, named or not yet; -1 where there is none.
int newFileDescriptor(const QString &folder, const QString &dataFile)
{
    const QString fds = QStringLiteral("/proc/self/fd");
    const QStringList entries =
        QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries) {
        char target[4096];
        const ssize_t size = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                        target, sizeof target);
        const QString named = QFile::decodeName(QByteArray(target, size > 0 ? size : 0));
        if (!named.startsWith(folder + QLatin1Char('/')) || named == dataFile)
            continue;
        const int flags = ::fcntl(fd.toInt(), F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY)
            return fd.toInt();
    }
    return -1;
}

} // namespace

class tst_PrivateSave : public QObject
{
    Q_OBJECT

private slots:
    void newListKeepsOthersOut_data();
    void newListKeepsOthersOut();
};

void tst_PrivateSave::newListKeepsOthersOut_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("namedUserLetIn");
    QTest::addColumn<uint>("strangersGroup");
    QTest::addColumn<bool>("unnamedFiles");

    struct Row
    {
        const char *tag;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool namedUserLetIn;
        gid_t strangersGroup;
    };
    const Row rows[] = {
        {"another user's private list", Owner, OwnersGroup, 0600, false, StrangersGroup},
        {"another user's private list, read by one of its group", Owner, OwnersGroup, 0600, false,
         OwnersGroup},
        {"root's own private list", 0, 0, 0600, false, StrangersGroup},
        {"a list its group reads, read by another", Owner, OwnersGroup, 0640, false,
         StrangersGroup},
        {"a private list that lets one user in", Owner, OwnersGroup, 0600, true, StrangersGroup},
    };
    for (const bool unnamed : {true, false}) {
        for (const Row &row : rows)
            QTest::addRow("%s%s", row.tag, unnamed ? "" : ", no unnamed files")
                << uint(row.owner) << uint(row.group) << int(row.mode) << row.namedUserLetIn
                << uint(row.strangersGroup) << unnamed;
    }
}

void tst_PrivateSave::newListKeepsOthersOut()
{
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(int, mode);
    QFETCH(bool, namedUserLetIn);
    QFETCH(uint, strangersGroup);
    QFETCH(bool, unnamedFiles);

    if (::geteuid() != 0)
        QSKIP("giving files to other users and reading as them needs root");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    // Others reach the folder; only the files' own rights keep them out.
    QCOMPARE(::chmod(QFile::encodeName(folder.base).constData(), 0755), 0);
    const QByteArray path = folder.nativeDataFile();
    QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,a@x\r\n"));
    QCOMPARE(::chown(path.constData(), owner, group), 0);
    QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    if (namedUserLetIn) {
        using E = AccessEntry;
        if (!setAccessList(folder.dataFile,
                           accessList({{E::Owner, 6},
                                       {E::User, 4, Named},
                                       {E::OwningGroup, 0},
                                       {E::Mask, 4},
                                       {E::Others, 0}})))
            QSKIP("this file system keeps no access lists");
    }
    const Rights old = rightsOf(folder.dataFile);

    auto store = std::make_unique<PlayerStore>();
    DataFileState file = LoadDataFile(*store).file;
    QCOMPARE(store->RecordCount, 1);
    addPlayers(*store, {{QStringLiteral("Bob"), QStringLiteral("b@x")}});

    // Just before each call of the save: whether the stranger could open the
    // new file, and what rights it has when its first byte is written.
    QStringList opened;
    std::optional<Rights> atFirstWrite;
    int looks = 0;
    bool looking = false;
    noUnnamedFiles = !unnamedFiles;
    beforeSystemCall = [&](SystemCall call) {
        if (looking)
            return;
        looking = true;
        const auto done = qScopeGuard([&] { looking = false; });
        const int fd = newFileDescriptor(folder.base, folder.dataFile);
        if (fd < 0)
            return;
        ++looks;
        struct stat st
        {
        };
        if (call == SystemCall::Write && !atFirstWrite && ::fstat(fd, &st) == 0 && st.st_size == 0)
            atFirstWrite = rightsOf(fd);
        const AsUser stranger(Stranger, strangersGroup);
        if (!stranger.isValid())
            return;
        // Opened again through /proc, where the file's own rights decide,
        // named or not yet.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const int in = ::open(self.constData(), O_RDONLY | O_NONBLOCK);
        if (in >= 0) {
            ::close(in);
            opened << QString::fromLatin1(callName(call));
        }
    };
    const auto reset = qScopeGuard([] {
        beforeSystemCall = nullptr;
        noUnnamedFiles = false;
    });

    const SaveResult result = SaveDataFile(*store, file);
    beforeSystemCall = nullptr;
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    // From its making to its taking the old file's place.
    QVERIFY2(looks >= 4, qPrintable(QString::number(looks)));
    QCOMPARE(opened, QStringList());
    QVERIFY(atFirstWrite);
    QCOMPARE(atFirstWrite->toString(), old.toString());

    const QByteArray saved = "Ann,DONE,a@x\r\nBob,DONE,b@x\r\n";
    QCOMPARE(bytesOf(folder.dataFile), saved);
    QCOMPARE(rightsOf(folder.dataFile).toString(), old.toString());
    QCOMPARE(readAs(Stranger, folder.dataFile), QByteArray("<no access>"));
    if (namedUserLetIn)
        QCOMPARE(readAs(Named, folder.dataFile), saved);
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));
}

QTEST_GUILESS_MAIN(tst_PrivateSave)
#include "tst_privatesave.moc"
