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

#include <algorithm>
#include <cstring>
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

// What the file system keeps of a file's rights, and the attributes that
// go with them: the user's own and the security label.
struct Rights
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QByteArray accessList;
    QByteArrayList attributes; // name=value in hex, in the order of the names

    friend bool operator==(const Rights &, const Rights &) = default;
    QString toString() const
    {
        return QStringLiteral("%1:%2 %3 list %4 attributes %5")
            .arg(owner)
            .arg(group)
            .arg(mode, 4, 8, QLatin1Char('0'))
            .arg(QString::fromLatin1(accessList.toHex()),
                 QString::fromLatin1(attributes.join(' ')));
    }
};

const char SecurityLabel[] = "security.selinux";

QByteArrayList attributesOf(int fd)
{
    QByteArray names(4096, Qt::Uninitialized);
    const ssize_t size = ::flistxattr(fd, names.data(), size_t(names.size()));
    QByteArrayList attributes;
    for (const QByteArray &name : names.left(size > 0 ? size : 0).split('\0')) {
        if (!name.startsWith("user.") && name != SecurityLabel)
            continue;
        QByteArray value(4096, Qt::Uninitialized);
        const ssize_t length =
            ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        attributes << name + '=' + value.left(length > 0 ? length : 0).toHex();
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// What the old file keeps beside its rights.
enum class Attributes { None, Kept, LabelRefused };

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
    return {st.st_uid, st.st_gid, st.st_mode & 07777, list, attributesOf(fd)};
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

Q_DECLARE_METATYPE(Attributes)

class tst_PrivateSave : public QObject
{
    Q_OBJECT

private slots:
    void newListKeepsOthersOut_data();
    void newListKeepsOthersOut();
    void groupKeptOrShutOut_data();
    void groupKeptOrShutOut();
    void fileSystemKeepsNoModes_data();
    void fileSystemKeepsNoModes();
};

void tst_PrivateSave::newListKeepsOthersOut_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("namedUserLetIn");
    QTest::addColumn<uint>("strangersGroup");
    QTest::addColumn<bool>("unnamedFiles");
    QTest::addColumn<Attributes>("attributes");

    struct Row
    {
        const char *tag;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool namedUserLetIn;
        gid_t strangersGroup;
        Attributes attributes = Attributes::None;
    };
    const Row rows[] = {
        {"another user's private list", Owner, OwnersGroup, 0600, false, StrangersGroup},
        {"another user's private list, read by one of its group", Owner, OwnersGroup, 0600, false,
         OwnersGroup},
        {"root's own private list", 0, 0, 0600, false, StrangersGroup},
        {"a list its group reads, read by another", Owner, OwnersGroup, 0640, false,
         StrangersGroup},
        {"a private list that lets one user in", Owner, OwnersGroup, 0600, true, StrangersGroup},
        {"a private list with attributes of its own", Owner, OwnersGroup, 0600, false,
         StrangersGroup, Attributes::Kept},
        // As where only the system's administrator may set a label.
        {"a private list with attributes of its own, its label refused", Owner, OwnersGroup, 0600,
         false, StrangersGroup, Attributes::LabelRefused},
    };
    for (const bool unnamed : {true, false}) {
        for (const Row &row : rows)
            QTest::addRow("%s%s", row.tag, unnamed ? "" : ", no unnamed files")
                << uint(row.owner) << uint(row.group) << int(row.mode) << row.namedUserLetIn
                << uint(row.strangersGroup) << unnamed << row.attributes;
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
    QFETCH(Attributes, attributes);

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
    if (attributes != Attributes::None) {
        for (const char *name : {"user.note", "user.origin", SecurityLabel}) {
            if (::setxattr(path.constData(), name, name, std::strlen(name), 0) != 0)
                QSKIP("this file system keeps no such attributes");
        }
    }
    Rights old = rightsOf(folder.dataFile);
    if (attributes == Attributes::LabelRefused) {
        failSystemCall = [](SystemCall, const char *attribute) {
            return attribute && attribute == QByteArrayView(SecurityLabel) ? EPERM : 0;
        };
        old.attributes.removeIf(
            [](const QByteArray &attribute) { return attribute.startsWith(SecurityLabel); });
    }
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
        failSystemCall = nullptr;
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

namespace {

// A team of users that share the group Team, beside users of the group
// Users; the saver's own group is Users.
constexpr gid_t Team = 4400;
constexpr gid_t Users = 4500;
const LocalUser FirstOwner {4321, OwnersGroup, {Team}};
const LocalUser SaverInTeam {4322, Users, {Team}};
const LocalUser SaverOutside {4322, Users, {}};
const LocalUser TeamMate {4324, 4324, {Team}};
const LocalUser Colleague {4325, Users, {}};

} // namespace

Q_DECLARE_METATYPE(LocalUser)

void tst_PrivateSave::groupKeptOrShutOut_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("listOwner");
    QTest::addColumn<uint>("listGroup");
    QTest::addColumn<int>("listMode");
    QTest::addColumn<QByteArray>("listAccess");
    QTest::addColumn<LocalUser>("saver");
    QTest::addColumn<uint>("groupAfter");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<QByteArray>("accessAfter");
    QTest::addColumn<bool>("teamReads");
    QTest::addColumn<bool>("usersRead");

    using E = AccessEntry;
    const QByteArray none;
    const auto letIn = [](quint16 owningGroup) {
        return accessList({{E::Owner, 6},
                           {E::User, 4, Named},
                           {E::User, 6, SaverOutside.user},
                           {E::OwningGroup, owningGroup},
                           {E::Mask, 6},
                           {E::Others, 0}});
    };
    QTest::newRow("a member of the list's group, another member's list")
        << 0775 << uint(FirstOwner.user) << uint(Team) << 0660 << none << SaverInTeam << uint(Team)
        << 0660 << none << true << false;
    // Where the saver may not give the list its group, no other group gets
    // the group's rights.
    QTest::newRow("outside the list's group, a list everyone may write")
        << 0777 << uint(FirstOwner.user) << uint(Team) << 0666 << none << SaverOutside
        << uint(Users) << 0606 << none << true << false;
    QTest::newRow("outside the list's group, let in by its access list")
        << 0777 << uint(FirstOwner.user) << uint(Team) << 0660 << letIn(4) << SaverOutside
        << uint(Users) << 0660 << letIn(0) << false << false;
    // The folder hands its group down; the list keeps its own.
    QTest::newRow("the saver's own list in a folder that hands down its group")
        << 02775 << uint(SaverInTeam.user) << uint(Users) << 0640 << none << SaverInTeam
        << uint(Users) << 0640 << none << false << true;
}

// A member of several groups saves a list: the new file keeps the list's
// group where the saver belongs to it, and where the saver does not, the
// group it gets instead has no rights to it, from its first byte on. Run as
// the saver through and through: root may give any group.
void tst_PrivateSave::groupKeptOrShutOut()
{
    QFETCH(int, folderMode);
    QFETCH(uint, listOwner);
    QFETCH(uint, listGroup);
    QFETCH(int, listMode);
    QFETCH(QByteArray, listAccess);
    QFETCH(LocalUser, saver);
    QFETCH(uint, groupAfter);
    QFETCH(int, modeAfter);
    QFETCH(QByteArray, accessAfter);
    QFETCH(bool, teamReads);
    QFETCH(bool, usersRead);

    if (::geteuid() != 0)
        QSKIP("saving as other users needs root");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray base = QFile::encodeName(folder.base);
    QCOMPARE(::chown(base.constData(), 0, Team), 0);
    QCOMPARE(::chmod(base.constData(), mode_t(folderMode)), 0);
    const QByteArray path = folder.nativeDataFile();
    QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,a@x\r\n"));
    QCOMPARE(::chown(path.constData(), listOwner, listGroup), 0);
    QCOMPARE(::chmod(path.constData(), mode_t(listMode)), 0);
    if (!listAccess.isEmpty() && !setAccessList(folder.dataFile, listAccess))
        QSKIP("this file system keeps no access lists");

    // The saver loads and saves the list, and looks at the new file's rights
    // as its first byte is written.
    const QByteArray atFirstWrite = runAs(saver, [&folder] {
        QByteArray rights = "<never written>";
        beforeSystemCall = [&](SystemCall call) {
            const int fd = newFileDescriptor(folder.base, folder.dataFile);
            struct stat st
            {
            };
            if (call == SystemCall::Write && fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
                rights = rightsOf(fd).toString().toLatin1();
        };
        auto store = std::make_unique<PlayerStore>();
        DataFileState file = LoadDataFile(*store).file;
        addPlayers(*store, {{QStringLiteral("Bob"), QStringLiteral("b@x")}});
        const SaveResult result = SaveDataFile(*store, file);
        beforeSystemCall = nullptr;
        return result.status == SaveResult::Status::Saved ? rights
                                                          : "not saved: " + result.error.toUtf8();
    });
    const Rights expected {saver.user, gid_t(groupAfter), mode_t(modeAfter), accessAfter, {}};
    QCOMPARE(atFirstWrite, expected.toString().toLatin1());
    QCOMPARE(rightsOf(folder.dataFile).toString(), expected.toString());

    const QByteArray saved = "Ann,DONE,a@x\r\nBob,DONE,b@x\r\n";
    const QByteArray shut = "<no access>";
    QCOMPARE(readAs(TeamMate, folder.dataFile), teamReads ? saved : shut);
    QCOMPARE(readAs(Colleague, folder.dataFile), usersRead ? saved : shut);
    if (!listAccess.isEmpty())
        QCOMPARE(readAs(Named, folder.dataFile), saved);
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));
}

void tst_PrivateSave::fileSystemKeepsNoModes_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("shownMode"); // every file's; -1: the file system keeps modes
    QTest::addColumn<int>("listMode");
    QTest::addColumn<QString>("failure");

    QTest::newRow("FAT through FUSE") << ENOSYS << 0644 << 0644 << QString();
    QTest::newRow("FAT through FUSE, every file private") << ENOSYS << 0600 << 0600 << QString();
    QTest::newRow("vfat through the kernel") << EPERM << 0755 << 0755 << QString();
    QTest::newRow("changes not supported") << ENOTSUP << 0644 << 0644 << QString();
    // The file system kept the private mode the new file was made with: it
    // keeps modes, and the list's mode cannot be given.
    QTest::newRow("mode change refused where modes are kept")
        << EPERM << -1 << 0644 << QStringLiteral("Operation not permitted");
    QTest::newRow("every file shows more than the list lets in")
        << ENOSYS << 0644 << 0600 << QStringLiteral("Function not implemented");
}

// A file system that keeps no modes or owners refuses to change them, and
// shows every file with rights of its own: every save works there, and the
// new file is no more open than the list. Where modes are kept, the list's
// mode is given or the save fails.
void tst_PrivateSave::fileSystemKeepsNoModes()
{
    QFETCH(int, error);
    QFETCH(int, shownMode);
    QFETCH(int, listMode);
    QFETCH(QString, failure);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray old = "Ann,DONE,a@x\r\n";
    QVERIFY(writeOldFile(folder.dataFile, old));
    QCOMPARE(::chmod(folder.nativeDataFile().constData(), mode_t(listMode)), 0);
    auto store = std::make_unique<PlayerStore>();
    DataFileState file = LoadDataFile(*store).file;
    addPlayers(*store, {{QStringLiteral("Bob"), QStringLiteral("b@x")}});

    std::optional<mode_t> atFirstWrite;
    beforeSystemCall = [&](SystemCall call) {
        const int fd = newFileDescriptor(folder.base, folder.dataFile);
        struct stat st
        {
        };
        if (call == SystemCall::Write && !atFirstWrite && fd >= 0 && ::fstat(fd, &st) == 0)
            atFirstWrite = st.st_mode & 07777;
    };
    failSystemCall = [error](SystemCall call, const char *) {
        switch (call) {
        case SystemCall::Fchown:
        case SystemCall::Fchmod:
            return error;
        case SystemCall::Fsetxattr:
        case SystemCall::Fremovexattr:
            return ENOTSUP;
        default:
            return 0;
        }
    };
    if (shownMode >= 0)
        everyFilesMode = mode_t(shownMode);
    const auto reset = qScopeGuard([] {
        beforeSystemCall = nullptr;
        failSystemCall = nullptr;
        everyFilesMode.reset();
    });

    for (int save = 1; save <= 3; ++save) {
        const SaveResult result = SaveDataFile(*store, file);
        if (!failure.isEmpty()) {
            QCOMPARE(result.status, SaveResult::Status::Failed);
            QCOMPARE(result.error, failure);
            QVERIFY(!atFirstWrite);
            QCOMPARE(bytesOf(folder.dataFile), old);
            QVERIFY(untouched(folder.dataFile));
            break;
        }
        QVERIFY2(result.status == SaveResult::Status::Saved,
                 qPrintable(QStringLiteral("save %1: %2").arg(save).arg(result.error)));
        QCOMPARE(atFirstWrite, std::optional<mode_t>(listMode));
        QCOMPARE(bytesOf(folder.dataFile), QByteArray("Ann,DONE,a@x\r\nBob,DONE,b@x\r\n"));
        atFirstWrite.reset();
    }
    QCOMPARE(rightsOf(folder.dataFile).mode, mode_t(listMode));
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));
}

QTEST_GUILESS_MAIN(tst_PrivateSave)
#include "tst_privatesave.moc"
