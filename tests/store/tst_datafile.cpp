// SPDX-License-Identifier: MIT
// The data file at its place: where it lies, loading it, and saving over it
// only what the program read or wrote itself, whole or not at all.
#include "datafile.h"
#include "files.h"
#include "nolists.h"
#include "players.h"
#include "savefailures.h"
#include "system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Loads the list of the current folder into a fresh store, as the window does
// at start-up, and gives what the load knows of the file.
DataFileState loadState()
{
    auto store = std::make_unique<PlayerStore>();
    return LoadDataFile(*store).file;
}

QString fileType(const QString &path)
{
    struct stat info
    {
    };
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    if (S_ISREG(info.st_mode))
        return QStringLiteral("file");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("pipe");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("device");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link");
    return QStringLiteral("other");
}

const FileFormat Utf8 {TextEncoding::Utf8, false};

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The mode a new file gets from this process.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Users of the tests' own making, none of them in root's groups.
constexpr uid_t Named = 1235;
constexpr uid_t Stranger = 1236;
constexpr uid_t OtherUser = 4321;
constexpr uid_t FolderOwner = 4000;

const QByteArray NoAccess = "<no access>";

// A list larger than a load reads at a time: 100 players of 101 aliases,
// each alias followed by the word again and again, and then Bob, far beyond
// the first block.
QString largeList(const QString &word)
{
    QString text;
    for (const Player &player : numberedPlayers(100, 101)) {
        text += player.name;
        for (const QString &alias : player.aliases)
            text += ',' + alias + word.repeated(12);
        text += ",DONE," + player.email + "\r\n";
    }
    return text + "Bob,DONE,\r\n";
}

// Players in the middle of a list, enough to make it larger than a load reads
// at a time.
Players longPlayers()
{
    Players players = numberedPlayers(99, 101);
    for (Player &player : players) {
        for (QString &alias : player.aliases)
            alias += QString(100, u'x');
    }
    return players;
}

// What another program does to the file between the load and a save.
enum class Change { Append, Rewrite, Rename, Create, Remove };

// What another program does to the file that leaves its size and date as
// they were.
enum class Touch { Rewrite, SameBytes, ModeOnly };
// An empty list, two players, or two players around long ones, larger than a
// load reads at a time.
enum class ListSize { Empty, Small, Large };

// What becomes of the list's folder while the program runs: moved away, or
// deleted, and then perhaps another folder made at its old place.
enum class FolderFate { Moved, Deleted };

} // namespace

Q_DECLARE_METATYPE(FolderFate)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Touch)
Q_DECLARE_METATYPE(SaveResult::Conflict)

class tst_DataFile : public QObject
{
    Q_OBJECT

private slots:
    void loadSaveUnchanged_data();
    void loadSaveUnchanged();
    void dataFilePath();
    void folderNameNotText();
    void missingFile();
    void readFailure();
    void notAList_data();
    void notAList();
    void unreadableFile();
    void changedOnDisk_data();
    void changedOnDisk();
    void ownerKept();
    void failedSave_data();
    void failedSave();
    void symlinkKeepsLinkAndPermissions();
    void accessListKept_data();
    void accessListKept();
    void attributesKept_data();
    void attributesKept();
    void linksInSharedFolders_data();
    void linksInSharedFolders();
    void filesPlantedInSharedFolders_data();
    void filesPlantedInSharedFolders();
    void listTooLarge_data();
    void listTooLarge();
    void pathKeptFromStart_data();
    void pathKeptFromStart();
    void folderMovedOrDeleted_data();
    void folderMovedOrDeleted();
    void replaceUnreadFile_data();
    void replaceUnreadFile();
    void longestListName_data();
    void longestListName();
    void readOnlyList_data();
    void readOnlyList();
    void touchedInPlace_data();
    void touchedInPlace();
};

void tst_DataFile::loadSaveUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray utf8(
        "Ann,Red,Blue,DONE,No Email\r\nZo\xc3\xab,\xe2\x82\xac,DONE,\r\nBob,DONE,\r\n");
    QTest::newRow("UTF-8 list") << utf8 << utf8;
    QTest::newRow("UTF-8 list with a byte-order mark")
        << "\xef\xbb\xbf" + utf8 << "\xef\xbb\xbf" + utf8;
    // A list from a Windows system, holding every byte from 128 to 255.
    QByteArray legacy("Ann,Red,DONE,No Email\r\n");
    for (int row = 0; row < 8; ++row) {
        QByteArray alias;
        for (int b = 0; b < 16; ++b)
            alias += char(0x80 + row * 16 + b);
        legacy += "Legacy" + QByteArray::number(row) + ',' + alias + ",DONE,x\r\n";
    }
    QTest::newRow("Windows-1252 list") << legacy << legacy;
    const QString text = QStringLiteral("Zo\u00eb,\U0001F600,DONE,z@x\r\nBob,DONE,\r\n");
    QTest::newRow("UTF-16 LE list")
        << utf16File(text, TextEncoding::Utf16LE) << utf16File(text, TextEncoding::Utf16LE);
    QTest::newRow("UTF-16 BE list")
        << utf16File(text, TextEncoding::Utf16BE) << utf16File(text, TextEncoding::Utf16BE);
    // Each value keeps the text it was shown with.
    QTest::newRow("mixed list saved as UTF-8")
        << QByteArray("Zo\xc3\xab,DONE,\r\nJos\xe9,DONE,\r\n")
        << QByteArray("Zo\xc3\xab,DONE,\r\nJos\xc3\xa9,DONE,\r\n");

    // Read a block at a time, and saved back the same.
    const QString large = largeList(QStringLiteral("Zo\u00eb\u20ac\U0001F600abc"));
    const QByteArray largeUtf8 = large.toUtf8();
    QTest::newRow("large UTF-8 list") << largeUtf8 << largeUtf8;
    QTest::newRow("large UTF-8 list with a byte-order mark")
        << "\xef\xbb\xbf" + largeUtf8 << "\xef\xbb\xbf" + largeUtf8;
    QStringEncoder windows("windows-1252", QStringEncoder::Flag::Stateless);
    const QByteArray largeLegacy = windows.encode(largeList(QStringLiteral("Zo\u00eb\u20acabcd")));
    QVERIFY(!windows.hasError());
    QTest::newRow("large Windows-1252 list") << largeLegacy << largeLegacy;
    QTest::newRow("large UTF-16 LE list")
        << utf16File(large, TextEncoding::Utf16LE) << utf16File(large, TextEncoding::Utf16LE);
    QTest::newRow("large UTF-16 BE list")
        << utf16File(large, TextEncoding::Utf16BE) << utf16File(large, TextEncoding::Utf16BE);
    QVERIFY(largeLegacy.size() > ReadBlockSize);
}

void tst_DataFile::loadSaveUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeOldFile(folder.dataFile, bytes));

    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);

    const SaveResult result = SaveDataFile(*store, loaded.file);
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    QCOMPARE(bytesOf(folder.dataFile), saved);
}

void tst_DataFile::dataFilePath()
{
    {
        WorkFolder folder;
        QVERIFY(folder.isValid());
        QCOMPARE(DataFilePath(), folder.dataFile);
        QCOMPARE(dataFileNativePath(), QFile::encodeName(folder.dataFile));

        // Loading and saving both use that place, beside the folder.
        const auto store = makeStore({{"Bob", ""}});
        DataFileState file;
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
        QCOMPARE(bytesOf(folder.dataFile), QByteArray("Bob,DONE,\r\n"));
        QVERIFY(!QFile::exists(QStringLiteral("data.dat")));
        auto loaded = std::make_unique<PlayerStore>();
        QCOMPARE(LoadDataFile(*loaded).status, LoadResult::Status::Loaded);
        QCOMPARE(playersOf(*loaded), Players({{"Bob", ""}}));
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral("/")));
    const QString atRoot = DataFilePath();
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(atRoot, QStringLiteral("/data.dat"));
}

// A folder named in an old 8-bit encoding: its name is not valid UTF-8, yet
// the file beside it is the one read and replaced, and no other is made.
void tst_DataFile::folderNameNotText()
{
    QTemporaryDir temp;
    const QByteArray parent = QFile::encodeName(QDir(temp.path()).canonicalPath());
    const QByteArray folder = parent + "/Spieler\xe4";
    const QByteArray file = folder + "data.dat";
    QCOMPARE(mkdir(folder.constData(), 0700), 0);
    const QByteArray list("Ann,DONE,a@x\r\nBob,DONE,b@x\r\nCy,DONE,c@x\r\n");
    QVERIFY(writeAt(file, list));
    const QString previous = QDir::currentPath();
    QCOMPARE(chdir(folder.constData()), 0);
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

    QCOMPARE(dataFileNativePath(), file);
    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);
    QCOMPARE(store->RecordCount, 3);

    store->PlayerName[store->RecordCount] = QStringLiteral("Dee");
    ++store->RecordCount;
    QCOMPARE(SaveDataFile(*store, loaded.file).status, SaveResult::Status::Saved);

    QCOMPARE(bytesAt(file), list + "Dee,DONE,\r\n");
    QCOMPARE(entriesOf(parent),
             QByteArrayList({"Spieler\xe4",
                             "Spieler\xe4"
                             "data.dat"}));
    // QTemporaryDir cannot name them to remove them.
    QCOMPARE(unlink(file.constData()), 0);
    QCOMPARE(rmdir(folder.constData()), 0);
}

void tst_DataFile::missingFile()
{
    WorkFolder folder;
    QVERIFY(folder.isValid());

    auto store = std::make_unique<PlayerStore>();
    LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::Missing);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.file.format, Utf8);
    QCOMPARE(store->RecordCount, 0);

    // A later save creates it.
    store = makeStore({{"Bob", ""}});
    QCOMPARE(SaveDataFile(*store, result.file).status, SaveResult::Status::Saved);
    QCOMPARE(bytesOf(folder.dataFile), QByteArray("Bob,DONE,\r\n"));
}

// A file that opens but whose reads fail: the system refuses to read a
// process's memory at address 0.
void tst_DataFile::readFailure()
{
    WorkFolder folder;
    QVERIFY(folder.isValid());
    if (!QFile::exists(QStringLiteral("/proc/self/mem")))
        QSKIP("no /proc here");
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), folder.dataFile));

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::ReadError);
    QCOMPARE(result.error, QStringLiteral("Input/output error"));
    QCOMPARE(store->RecordCount, 0);
}

void tst_DataFile::notAList_data()
{
    QTest::addColumn<NoList>("kind");
    QTest::addColumn<QString>("reason");

    for (const NoListRow &row : noLists())
        QTest::newRow(row.tag) << row.kind << row.reason;
}

// Whatever lies at the data path that is no player list is neither read
// whole, nor waited on, nor replaced; the load says why, and so does a save.
void tst_DataFile::notAList()
{
    QFETCH(NoList, kind);
    QFETCH(QString, reason);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QString path = folder.dataFile;
    const Made made = makeNoList(kind, folder);
    if (made == Made::DeviceNodesRefused)
        QSKIP("this machine does not let the test make a device node");
    QCOMPARE(made, Made::Yes);
    const QString typeBefore = fileType(path);

    const Deadline deadline(10);
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Refused);
    QCOMPARE(loaded.error, reason.startsWith("it is") ? reason : loaded.error);
    QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
    QCOMPARE(store->RecordCount, 0);
    QVERIFY2(timer.elapsed() < 2000, "the load took too long");

    store = makeStore({{"Bob", ""}});
    const SaveResult saved = SaveDataFile(*store, loaded.file);
    QCOMPARE(saved.status, SaveResult::Status::Failed);
    QVERIFY2(saved.error.contains(reason), qPrintable(saved.error));
    QCOMPARE(fileType(path), typeBefore);
    if (kind == NoList::Huge)
        QCOMPARE(QFileInfo(path).size(), 64 * 1024 * 1024 + 1);
    if (kind == NoList::LongValue)
        QCOMPARE(bytesOf(path), longValueList());
    QStringList entries {"work", "workdata.dat"};
    if (kind == NoList::LinkToDevice)
        entries << "zero";
    QCOMPARE(entriesOf(folder.base), entries);
}

// A file that could not be read at start-up is not replaced unasked, with
// the empty list the program started with.
void tst_DataFile::unreadableFile()
{
    WorkFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::setPermissions(folder.base,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const QByteArray old("Bob,DONE,\r\n");
    QVERIFY(writeOldFile(folder.dataFile, old));
    QCOMPARE(chmod(QFile::encodeName(folder.dataFile).constData(), 0222), 0);

    const WithoutRootRights rights;
    if (!rights.isValid())
        QSKIP("cannot drop root's rights");
    auto store = std::make_unique<PlayerStore>();
    LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::ReadError);
    QCOMPARE(result.error, QStringLiteral("Permission denied"));
    QCOMPARE(store->RecordCount, 0);

    store = makeStore({{"Ann", ""}});
    const SaveResult asked = SaveDataFile(*store, result.file);
    QCOMPARE(asked.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(asked.conflict, SaveResult::Conflict::UnreadableAtStart);
    QCOMPARE(QFileInfo(folder.dataFile).size(), old.size());

    // Agreed to, the file is replaced, no more open than the file found nor
    // than a new file.
    QCOMPARE(SaveDataFile(*store, result.file, &asked.found).status, SaveResult::Status::Saved);
    QCOMPARE(modeOf(folder.dataFile), mode_t(0222) & newFileMode());
    QCOMPARE(SaveDataFile(*store, result.file).status, SaveResult::Status::Saved);
}

void tst_DataFile::changedOnDisk_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<SaveResult::Conflict>("conflict");

    using enum SaveResult::Conflict;
    QTest::newRow("appended to") << Change::Append << ChangedSinceRead;
    QTest::newRow("rewritten, same size") << Change::Rewrite << ChangedSinceRead;
    QTest::newRow("replaced by a rename") << Change::Rename << ChangedSinceRead;
    QTest::newRow("made after a start without it") << Change::Create << CreatedSinceStart;
    QTest::newRow("removed") << Change::Remove << ChangedSinceRead;
}

// Another program's change to the file since it was read or saved here is
// not written over unasked; a file that is gone loses nothing.
void tst_DataFile::changedOnDisk()
{
    QFETCH(Change, change);
    QFETCH(SaveResult::Conflict, conflict);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QString path = folder.dataFile;
    if (change != Change::Create)
        QVERIFY(writeOldFile(path, "Ann,DONE,a@x\r\n"));
    DataFileState file = loadState();
    const auto store = makeStore({{"Ann", "a@x"}, {"Bob", ""}});
    // The program's own save is known to it: the next one asks nothing.
    if (change != Change::Create)
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);

    QByteArray other;
    switch (change) {
    case Change::Append: {
        QFile out(path);
        QVERIFY(out.open(QIODevice::Append));
        QVERIFY(out.write("Cy,DONE,\r\n") > 0);
        out.close();
        other = bytesOf(path);
        break;
    }
    case Change::Rewrite: {
        other = bytesOf(path);
        other.replace("Bob", "Kim");
        QThread::msleep(5);
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QCOMPARE(out.write(other), other.size());
        break;
    }
    case Change::Rename:
        other = "Zed,DONE,\r\n";
        QVERIFY(writeOldFile(path + ".new", other));
        QCOMPARE(rename(QFile::encodeName(path + ".new").constData(),
                        QFile::encodeName(path).constData()),
                 0);
        break;
    case Change::Create:
        other = "Zed,DONE,\r\n";
        QVERIFY(writeOldFile(path, other));
        break;
    case Change::Remove:
        QVERIFY(QFile::remove(path));
        break;
    }

    if (change == Change::Remove) {
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
        QCOMPARE(bytesOf(path), QByteArray("Ann,DONE,a@x\r\nBob,DONE,\r\n"));
        return;
    }
    const SaveResult asked = SaveDataFile(*store, file);
    QCOMPARE(asked.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(asked.conflict, conflict);
    QCOMPARE(bytesOf(path), other);
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));

    // Consent to replace one file is not consent to replace the next.
    QVERIFY(writeOldFile(path + ".new", "Later,DONE,\r\n"));
    QCOMPARE(
        rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()),
        0);
    const SaveResult again = SaveDataFile(*store, file, &asked.found);
    QCOMPARE(again.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(bytesOf(path), QByteArray("Later,DONE,\r\n"));

    QCOMPARE(SaveDataFile(*store, file, &again.found).status, SaveResult::Status::Saved);
    QCOMPARE(bytesOf(path), QByteArray("Ann,DONE,a@x\r\nBob,DONE,\r\n"));
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
}

// Root saving a user's list leaves it the user's.
void tst_DataFile::ownerKept()
{
    if (geteuid() != 0)
        QSKIP("only root can give a file to another user");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.dataFile);
    QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,\r\n"));
    QCOMPARE(chown(path.constData(), 4321, 4322), 0);
    QCOMPARE(chmod(path.constData(), 0640), 0);

    DataFileState file = loadState();
    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);

    struct stat info
    {
    };
    QCOMPARE(stat(path.constData(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(4321));
    QCOMPARE(info.st_gid, gid_t(4322));
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(bytesOf(folder.dataFile), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
}

void tst_DataFile::failedSave_data()
{
    QTest::addColumn<SaveFailure>("failure");
    QTest::addColumn<QString>("reason");

    for (const SaveFailureRow &row : saveFailures())
        QTest::newRow(row.tag) << row.failure << row.reason;
}

// A save that cannot be written fails with the system's reason, leaves the
// old file as it was and no unfinished copy beside it; once the cause is
// gone, the same save works.
void tst_DataFile::failedSave()
{
    QFETCH(SaveFailure, failure);
    QFETCH(QString, reason);

    QTemporaryDir temp;
    SaveFailureCause cause(failure, temp.path());
    if (!cause.unavailable().isEmpty())
        QSKIP(qPrintable(cause.unavailable()));
    WorkFolder folder(cause.base());
    QVERIFY(folder.isValid());
    if (cause.hasFile())
        QVERIFY(writeOldFile(folder.dataFile, cause.fileBefore()));
    DataFileState file = loadState();
    const Players players = cause.playersBefore() << SaveFailureCause::bob();
    const auto store = makeStore(players);

    QVERIFY(cause.arrange(folder));
    SaveResult result;
    {
        const auto during = cause.duringSave();
        QVERIFY(during.isValid());
        result = SaveDataFile(*store, file);
    }
    QCOMPARE(result.status, SaveResult::Status::Failed);
    QCOMPARE(result.error, reason);
    QCOMPARE(cause.changes(folder), QString());

    QVERIFY(cause.remove(folder));
    const SaveResult again = SaveDataFile(*store, file);
    QVERIFY2(again.status == SaveResult::Status::Saved, qPrintable(again.error));
    QCOMPARE(bytesOf(folder.dataFile), listFile(players));
}

void tst_DataFile::symlinkKeepsLinkAndPermissions()
{
    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QString target = folder.base + QStringLiteral("/real.dat");
    QVERIFY(writeOldFile(target, "Old,DONE,\r\n"));
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    // A relative link, as a user makes one with ln -s.
    QVERIFY(QFile::link(QStringLiteral("real.dat"), folder.dataFile));

    DataFileState file = loadState();
    QCOMPARE(file.seen, DataFileState::Seen::Read);
    const auto store = makeStore({{"New", ""}});
    const SaveResult result = SaveDataFile(*store, file);
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));

    QVERIFY(QFileInfo(folder.dataFile).isSymLink());
    QCOMPARE(QFileInfo(folder.dataFile).symLinkTarget(), target);
    QCOMPARE(bytesOf(target), QByteArray("New,DONE,\r\n"));
    QCOMPARE(QFile::permissions(target), permissions);
    // The link's target is what the program knows: the next save asks nothing.
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
}

void tst_DataFile::accessListKept_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("fileList");
    QTest::addColumn<QByteArray>("folderList");
    QTest::addColumn<bool>("namedReads");

    using E = AccessEntry;
    const QByteArray namedUser = accessList(
        {{E::Owner, 6}, {E::User, 6, Named}, {E::OwningGroup, 0}, {E::Mask, 6}, {E::Others, 0}});
    const QByteArray namedGroup = accessList(
        {{E::Owner, 6}, {E::OwningGroup, 4}, {E::Group, 4, Named}, {E::Mask, 4}, {E::Others, 0}});
    QTest::newRow("private file, one user let in") << true << namedUser << QByteArray() << true;
    QTest::newRow("private file, one group let in") << true << namedGroup << QByteArray() << true;
    // The folder's list is handed down to new files; the old file, made
    // before it, lets nobody in.
    QTest::newRow("private file, folder lets a user in")
        << true << QByteArray() << namedUser << false;
    QTest::newRow("no file yet, folder lets a user in")
        << false << QByteArray() << namedUser << true;
}

// The old file's access list comes back with the new one, with the same
// mode: nobody it kept out gets in, nobody it let in is shut out. A new list
// gets what any new file in its folder gets.
void tst_DataFile::accessListKept()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, fileList);
    QFETCH(QByteArray, folderList);
    QFETCH(bool, namedReads);

    if (geteuid() != 0)
        QSKIP("reading as other users needs root");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    // Others reach the file; only its own rights keep them out.
    QCOMPARE(chmod(QFile::encodeName(folder.base).constData(), 0755), 0);
    const QByteArray path = folder.nativeDataFile();
    if (hasFile) {
        QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,\r\n"));
        QCOMPARE(chown(path.constData(), 0, OtherUser), 0);
        QCOMPARE(chmod(path.constData(), 0600), 0);
        if (!fileList.isEmpty() && !setAccessList(folder.dataFile, fileList))
            QSKIP("this file system keeps no access lists");
    }
    if (!folderList.isEmpty() && !setAccessList(folder.base, folderList, true))
        QSKIP("this file system keeps no access lists");
    // What the folder gives a file the usual way.
    QFile usual(folder.base + QStringLiteral("/usual"));
    QVERIFY(usual.open(QIODevice::WriteOnly));
    usual.close();
    const QString like = hasFile ? folder.dataFile : usual.fileName();
    const QByteArray listBefore = accessListOf(like);
    const mode_t modeBefore = modeOf(like);
    QVERIFY(QFile::remove(usual.fileName()));

    DataFileState file = loadState();
    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    const SaveResult result = SaveDataFile(*store, file);
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));

    const QByteArray saved("Ann,DONE,\r\nBob,DONE,\r\n");
    QCOMPARE(bytesOf(folder.dataFile), saved);
    QCOMPARE(accessListOf(folder.dataFile).toHex(), listBefore.toHex());
    QCOMPARE(modeOf(folder.dataFile), modeBefore);
    QCOMPARE(readAs(Named, folder.dataFile), namedReads ? saved : NoAccess);
    QCOMPARE(readAs(Stranger, folder.dataFile), NoAccess);
}

using Attributes = QList<std::pair<QByteArray, QByteArray>>;

void tst_DataFile::attributesKept_data()
{
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<Attributes>("kept");

    const std::pair<QByteArray, QByteArray> note {"user.note", "from the club"};
    const std::pair<QByteArray, QByteArray> binary {"user.tags", QByteArray("a\0b\xff", 4)};
    const std::pair<QByteArray, QByteArray> large {"user.large", QByteArray(3000, 'x')};
    const std::pair<QByteArray, QByteArray> label {"security.selinux",
                                                   "user_u:object_r:user_home_t:s0"};
    QTest::newRow("one of the user's own") << Attributes {note} << false << Attributes {note};
    QTest::newRow("several, one binary, one large")
        << Attributes {note, binary, large} << false << Attributes {large, note, binary};
    QTest::newRow("the security label, saved by root")
        << Attributes {note, label} << false << Attributes {note, label};
    // Where the system lets only its administrator set a label, the save
    // goes on without it.
    QTest::newRow("the security label, saved by a user")
        << Attributes {note, label} << true << Attributes {note, label};
}

// The extended attributes that other programs keep with the list (tags, a
// note, where it came from) and its security label stay with it.
void tst_DataFile::attributesKept()
{
    QFETCH(Attributes, attributes);
    QFETCH(bool, asUser);
    QFETCH(Attributes, kept);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray path = folder.nativeDataFile();
    QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,\r\n"));
    for (const auto &[name, value] : attributes) {
        if (setxattr(path.constData(), name.constData(), value.constData(), size_t(value.size()), 0)
            != 0)
            QSKIP(qPrintable(QStringLiteral("this file system keeps no attribute %1: %2")
                                 .arg(QString::fromLatin1(name), qt_error_string(errno))));
    }
    const LocalUser user {OtherUser, OtherUser, {}};
    if (asUser) {
        if (geteuid() != 0)
            QSKIP("saving as another user needs root");
        QCOMPARE(chown(QFile::encodeName(folder.base).constData(), user.user, user.group), 0);
        QCOMPARE(chown(path.constData(), user.user, user.group), 0);
        const QByteArray labelled = runAs(user, [&folder] {
            const QByteArray probe = QFile::encodeName(folder.base + QStringLiteral("/probe"));
            const int fd = open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            const bool set = fd >= 0 && fsetxattr(fd, "security.selinux", "x", 1, 0) == 0;
            if (fd >= 0)
                close(fd);
            unlink(probe.constData());
            return QByteArray(set ? "yes" : "no");
        });
        if (labelled == "no")
            kept.removeIf(
                [](const auto &attribute) { return attribute.first.startsWith("security."); });
    }

    const auto save = [] {
        auto store = std::make_unique<PlayerStore>();
        DataFileState file = LoadDataFile(*store).file;
        addPlayers(*store, {{QStringLiteral("Bob"), QString()}});
        const SaveResult result = SaveDataFile(*store, file);
        return result.status == SaveResult::Status::Saved ? QByteArray("saved")
                                                          : result.error.toUtf8();
    };
    QCOMPARE(asUser ? runAs(user, save) : save(), QByteArray("saved"));
    QCOMPARE(bytesOf(folder.dataFile), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));

    QByteArray names(4096, Qt::Uninitialized);
    const ssize_t size = listxattr(path.constData(), names.data(), size_t(names.size()));
    QVERIFY(size >= 0);
    Attributes found;
    for (const QByteArray &name : names.left(size).split('\0')) {
        if (!name.startsWith("user.") && !name.startsWith("security."))
            continue;
        QByteArray value(4096, Qt::Uninitialized);
        const ssize_t length =
            getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        QVERIFY(length >= 0);
        found.append({name, value.left(length)});
    }
    std::sort(found.begin(), found.end());
    std::sort(kept.begin(), kept.end());
    QCOMPARE(found, kept);
}

void tst_DataFile::linksInSharedFolders_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<bool>("throughSecondLink");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("followed");

    QTest::newRow("sticky shared folder, another user's link")
        << 01777 << 0u << uint(OtherUser) << false << true << false;
    QTest::newRow("sticky shared folder, another user's link to no file")
        << 01777 << 0u << uint(OtherUser) << false << false << false;
    QTest::newRow("sticky shared folder, another user's link further on")
        << 01777 << 0u << uint(OtherUser) << true << true << false;
    QTest::newRow("sticky shared folder, the user's own link")
        << 01777 << 0u << 0u << false << true << true;
    // The kernel follows these two; another user could have made them all
    // the same.
    QTest::newRow("sticky shared folder of another user, its owner's link")
        << 01777 << uint(FolderOwner) << uint(FolderOwner) << false << true << false;
    QTest::newRow("shared folder, not sticky, another user's link")
        << 0777 << 0u << uint(OtherUser) << false << true << false;
    QTest::newRow("folder its group may write, another user's link")
        << 0775 << 0u << uint(OtherUser) << false << true << false;
    QTest::newRow("another user's folder only its owner writes, its owner's link")
        << 0755 << uint(FolderOwner) << uint(FolderOwner) << false << true << false;
    QTest::newRow("another user's folder, its owner's link further on")
        << 0755 << uint(FolderOwner) << uint(FolderOwner) << true << true << false;
    // Nobody but the user could have put these there.
    QTest::newRow("the user's own folder, another user's link")
        << 0755 << 0u << uint(OtherUser) << false << true << true;
    QTest::newRow("sticky folder only its owner writes, another user's link")
        << 01755 << 0u << uint(OtherUser) << false << true << true;
}

// A link that another user put in a folder others own or may write does not
// take the list elsewhere: it is read from nowhere and saved nowhere, and
// both say why. Every other link is followed.
void tst_DataFile::linksInSharedFolders()
{
    QFETCH(int, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, linkOwner);
    QFETCH(bool, throughSecondLink);
    QFETCH(bool, targetExists);
    QFETCH(bool, followed);

    if (geteuid() != 0)
        QSKIP("making another user's link needs root");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    // The other user's folder, and the file the link leads to.
    const QString elsewhere = folder.base + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkdir(elsewhere));
    const QString target = elsewhere + QStringLiteral("/list.dat");
    const QByteArray old("Old,DONE,\r\n");
    if (targetExists)
        QVERIFY(writeOldFile(target, old));
    // The shared folder holds the link the other user made.
    QString shared = folder.base;
    QString link = folder.dataFile;
    if (throughSecondLink) {
        shared = folder.base + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(shared));
        link = shared + QStringLiteral("/next");
        QVERIFY(QFile::link(link, folder.dataFile));
    }
    QVERIFY(QFile::link(target, link));
    QCOMPARE(lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
    QCOMPARE(chown(QFile::encodeName(shared).constData(), folderOwner, folderOwner), 0);
    QCOMPARE(chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);

    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    const QString why("it is a link that another user made in a folder that others may "
                      "change, and it is not followed");
    if (followed) {
        QCOMPARE(loaded.status,
                 targetExists ? LoadResult::Status::Loaded : LoadResult::Status::Missing);
    } else {
        QCOMPARE(loaded.status, LoadResult::Status::Refused);
        QCOMPARE(loaded.error, why);
        QCOMPARE(store->RecordCount, 0);
    }

    store = makeStore({{"New", ""}});
    const SaveResult saved = SaveDataFile(*store, loaded.file);
    if (followed) {
        QVERIFY2(saved.status == SaveResult::Status::Saved, qPrintable(saved.error));
        QCOMPARE(bytesOf(target), QByteArray("New,DONE,\r\n"));
    } else {
        QCOMPARE(saved.status, SaveResult::Status::Failed);
        QCOMPARE(saved.cause, SaveResult::Cause::LinkNotFollowed);
        QCOMPARE(saved.error, why);
        QCOMPARE(bytesOf(target), targetExists ? old : QByteArray("<no file>"));
        QCOMPARE(entriesOf(elsewhere), targetExists ? QStringList {"list.dat"} : QStringList {});
    }
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
}

void tst_DataFile::filesPlantedInSharedFolders_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("fileOwner");
    QTest::addColumn<bool>("throughOwnLink");
    QTest::addColumn<bool>("planted");

    QTest::newRow("sticky shared folder, another user's file")
        << 01777 << 0u << uint(OtherUser) << false << true;
    QTest::newRow("sticky shared folder, another user's file behind the user's own link")
        << 01777 << 0u << uint(OtherUser) << true << true;
    QTest::newRow("sticky folder its group may write, another user's file")
        << 01770 << 0u << uint(OtherUser) << false << true;
    QTest::newRow("sticky shared folder, the user's own file")
        << 01777 << 0u << 0u << false << false;
    QTest::newRow("sticky shared folder, its owner's file")
        << 01777 << uint(FolderOwner) << uint(FolderOwner) << false << false;
    // As the kernel has it: only a sticky folder keeps its files to their
    // owners.
    QTest::newRow("shared folder, not sticky, another user's file")
        << 0777 << 0u << uint(OtherUser) << false << false;
    QTest::newRow("sticky folder only its owner writes, another user's file")
        << 01755 << 0u << uint(OtherUser) << false << false;
}

// A file that another user put where the list would be, in a sticky folder
// that others may write, is not the user's list: it is not read, so its
// players are not taken for the user's, and not written, so the user's
// players do not end up in a file of the other user's.
void tst_DataFile::filesPlantedInSharedFolders()
{
    QFETCH(int, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, fileOwner);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, planted);

    if (geteuid() != 0)
        QSKIP("making another user's file needs root");
    WorkFolder folder;
    QVERIFY(folder.isValid());
    QString shared = folder.base;
    QString path = folder.dataFile;
    if (throughOwnLink) {
        shared = folder.base + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(shared));
        path = shared + QStringLiteral("/list.dat");
        QVERIFY(QFile::link(path, folder.dataFile));
    }
    const QByteArray theirs("Eve,DONE,eve@x\r\n");
    QVERIFY(writeOldFile(path, theirs));
    const QByteArray file = QFile::encodeName(path);
    QCOMPARE(chown(file.constData(), fileOwner, fileOwner), 0);
    QCOMPARE(chmod(file.constData(), 0666), 0);
    QCOMPARE(chown(QFile::encodeName(shared).constData(), folderOwner, folderOwner), 0);
    QCOMPARE(chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);

    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    const QString why("it is a file that another user made in a shared folder, "
                      "and it is neither read nor written");
    store = makeStore({{"Ann", "a@x"}});
    const SaveResult saved = SaveDataFile(*store, loaded.file);
    struct stat st
    {
    };
    QCOMPARE(stat(file.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(fileOwner));
    if (planted) {
        QCOMPARE(loaded.status, LoadResult::Status::Refused);
        QCOMPARE(loaded.error, why);
        QCOMPARE(saved.status, SaveResult::Status::Failed);
        QCOMPARE(saved.cause, SaveResult::Cause::PlantedFile);
        QCOMPARE(saved.error, why);
        QCOMPARE(bytesOf(path), theirs);
        QVERIFY(untouched(path));
    } else {
        QCOMPARE(loaded.status, LoadResult::Status::Loaded);
        QVERIFY2(saved.status == SaveResult::Status::Saved, qPrintable(saved.error));
        QCOMPARE(bytesOf(path), QByteArray("Ann,DONE,a@x\r\n"));
    }
    QCOMPARE(entriesOf(shared).size(), throughOwnLink ? 1 : 2);
}

void tst_DataFile::listTooLarge_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("saved");

    QTest::newRow("a Latin name keeps it Windows-1252") << QStringLiteral("Zo\u00eb") << true;
    QTest::newRow("a Greek name makes it UTF-8, twice the size")
        << QStringLiteral("\u0396\u03c9\u03ae") << false;
}

// A save never writes a list the load would refuse: that would lock the user
// out of it. The old file stays as it was.
void tst_DataFile::listTooLarge()
{
    QFETCH(QString, added);
    QFETCH(bool, saved);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    // 35 MB of Windows-1252, each letter one byte that UTF-8 writes as two.
    QByteArray list;
    const QByteArray value(32000, '\xe9');
    for (int p = 0; p < PlayerStore::MaxPlayers - 1; ++p) {
        list += "Player" + QByteArray::number(p);
        for (int s = 0; s < 11; ++s)
            list += ',' + value;
        list += ",DONE,\r\n";
    }
    QVERIFY(writeOldFile(folder.dataFile, list));
    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);
    QCOMPARE(loaded.file.format.encoding, TextEncoding::Windows1252);
    addPlayers(*store, {{added, ""}});

    const SaveResult result = SaveDataFile(*store, loaded.file);
    if (saved) {
        QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
        QVERIFY(bytesOf(folder.dataFile) == list + "Zo\xeb,DONE,\r\n");
        return;
    }
    QCOMPARE(result.status, SaveResult::Status::Failed);
    QCOMPARE(result.cause, SaveResult::Cause::ListTooLarge);
    QCOMPARE(result.error,
             QStringLiteral("it would be 68 MB, more than the 64 MB the program opens"));
    QCOMPARE(QFileInfo(folder.dataFile).size(), list.size());
    QVERIFY(untouched(folder.dataFile));
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));
}

void tst_DataFile::pathKeptFromStart_data()
{
    QTest::addColumn<bool>("removed");

    QTest::newRow("working folder removed") << true;
    QTest::newRow("working folder renamed") << false;
}

// The list is where the load found it, whatever becomes of the working
// folder afterwards: the list lies beside that folder, not in it.
void tst_DataFile::pathKeptFromStart()
{
    QFETCH(bool, removed);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,\r\n"));
    DataFileState file = loadState();
    if (removed)
        QVERIFY(QDir().rmdir(folder.workDir));
    else
        QVERIFY(QDir().rename(folder.workDir, folder.base + QStringLiteral("/moved")));

    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    for (int save = 0; save < 2; ++save) {
        const SaveResult result = SaveDataFile(*store, file);
        QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    }
    QCOMPARE(bytesOf(folder.dataFile), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
    const QStringList entries =
        removed ? QStringList {"workdata.dat"} : QStringList {"moved", "workdata.dat"};
    QCOMPARE(entriesOf(folder.base), entries);
    QCOMPARE(file.shownPath(), folder.dataFile);
}

void tst_DataFile::folderMovedOrDeleted_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<FolderFate>("fate");
    QTest::addColumn<bool>("another");

    QTest::newRow("list's folder moved away") << true << FolderFate::Moved << false;
    QTest::newRow("list's folder moved away, another folder at its place")
        << true << FolderFate::Moved << true;
    QTest::newRow("no list yet, its folder moved away, another folder at its place")
        << false << FolderFate::Moved << true;
    QTest::newRow("list's folder deleted") << true << FolderFate::Deleted << false;
    QTest::newRow("list's folder deleted, another folder at its place")
        << true << FolderFate::Deleted << true;
}

// The list is saved into the folder it was read from, wherever that folder
// went; a folder another user made at its old place in a shared folder gets
// nothing. A folder that is gone takes no list, and the save says so.
void tst_DataFile::folderMovedOrDeleted()
{
    QFETCH(bool, hasFile);
    QFETCH(FolderFate, fate);
    QFETCH(bool, another);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString shared = QDir(temp.path()).canonicalPath();
    QCOMPARE(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString project = shared + QStringLiteral("/proj");
    const QString moved = shared + QStringLiteral("/moved");
    QVERIFY(QDir().mkdir(project));
    std::optional<WorkFolder> folder(std::in_place, project);
    QVERIFY(folder->isValid());
    const QString name = QFileInfo(folder->dataFile).fileName();
    const QByteArray old = "Ann,DONE,\r\n";
    if (hasFile) {
        QVERIFY(writeOldFile(folder->dataFile, old));
        QCOMPARE(chmod(folder->nativeDataFile().constData(), 0600), 0);
    }
    DataFileState file = loadState();
    folder.reset();

    if (fate == FolderFate::Moved)
        QVERIFY(QDir().rename(project, moved));
    else
        QVERIFY(QDir(project).removeRecursively());
    if (another) {
        QVERIFY(QDir().mkdir(project));
        QCOMPARE(chmod(QFile::encodeName(project).constData(), 0777), 0);
        if (geteuid() == 0)
            QCOMPARE(chown(QFile::encodeName(project).constData(), OtherUser, OtherUser), 0);
    }

    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    const SaveResult result = SaveDataFile(*store, file);
    if (another)
        QCOMPARE(entriesOf(project), QStringList());
    if (fate == FolderFate::Deleted) {
        QCOMPARE(result.status, SaveResult::Status::Failed);
        QCOMPARE(result.error, QStringLiteral("the folder it was read from has been deleted"));
        return;
    }
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    const QString saved = moved + QLatin1Char('/') + name;
    QCOMPARE(bytesOf(saved), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
    if (hasFile)
        QCOMPARE(modeOf(saved), mode_t(0600));
    QCOMPARE(entriesOf(moved), QStringList({"work", name}));
    // The file written is the one the program knows.
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
}

void tst_DataFile::replaceUnreadFile_data()
{
    QTest::addColumn<int>("readMode"); // -1: no file at start-up
    QTest::addColumn<int>("foundMode");
    QTest::addColumn<bool>("foundLetsOtherIn"); // through its access list
    // Through the folder's default list, given to new files, set after the load.
    QTest::addColumn<bool>("folderLetsOtherIn");

    QTest::newRow("private list swapped for one everyone may read")
        << 0600 << 0666 << false << false;
    QTest::newRow("list its group reads swapped for one others read")
        << 0640 << 0604 << false << false;
    QTest::newRow("private list swapped for one that lets another user in")
        << 0600 << 0600 << true << false;
    QTest::newRow("list its group reads swapped, in a folder that lets another user in")
        << 0640 << 0664 << false << true;
    QTest::newRow("no list at start-up, one everyone may read appeared")
        << -1 << 0666 << false << false;
    QTest::newRow("no list at start-up, a private one appeared") << -1 << 0600 << false << false;
}

// Another user renames the list away and puts a file of theirs in its
// place; the user agrees to replace it. The new file is no more open than
// the one read (or, where none was, than a new file) nor than the one found.
void tst_DataFile::replaceUnreadFile()
{
    QFETCH(int, readMode);
    QFETCH(int, foundMode);
    QFETCH(bool, foundLetsOtherIn);
    QFETCH(bool, folderLetsOtherIn);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    // Not sticky: another user may rename the list away.
    QCOMPARE(chmod(QFile::encodeName(folder.base).constData(), 0777), 0);
    const QByteArray path = folder.nativeDataFile();
    if (readMode >= 0) {
        QVERIFY(writeOldFile(folder.dataFile, "Ann,DONE,\r\n"));
        QCOMPARE(chmod(path.constData(), mode_t(readMode)), 0);
    }
    DataFileState file = loadState();
    using E = AccessEntry;
    if (folderLetsOtherIn
        && !setAccessList(folder.base,
                          accessList({{E::Owner, 7},
                                      {E::User, 6, OtherUser},
                                      {E::OwningGroup, 7},
                                      {E::Mask, 7},
                                      {E::Others, 7}}),
                          true))
        QSKIP("this file system keeps no access lists");

    if (readMode >= 0)
        QVERIFY(QFile::rename(folder.dataFile, folder.dataFile + QStringLiteral(".away")));
    QVERIFY(writeOldFile(folder.dataFile, "Zed,DONE,\r\n"));
    QCOMPARE(chmod(path.constData(), mode_t(foundMode)), 0);
    const bool root = geteuid() == 0;
    if (root)
        QCOMPARE(chown(path.constData(), OtherUser, OtherUser), 0);
    if (foundLetsOtherIn) {
        if (!setAccessList(folder.dataFile,
                           accessList({{E::Owner, 6},
                                       {E::User, 6, OtherUser},
                                       {E::OwningGroup, 0},
                                       {E::Mask, 6},
                                       {E::Others, 0}})))
            QSKIP("this file system keeps no access lists");
    }

    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    const SaveResult asked = SaveDataFile(*store, file);
    QCOMPARE(asked.status, SaveResult::Status::NeedsConsent);
    const SaveResult agreed = SaveDataFile(*store, file, &asked.found);
    QVERIFY2(agreed.status == SaveResult::Status::Saved, qPrintable(agreed.error));
    const QByteArray saved = "Ann,DONE,\r\nBob,DONE,\r\n";
    QCOMPARE(bytesOf(folder.dataFile), saved);
    const mode_t allowed = readMode >= 0 ? mode_t(readMode) : newFileMode();
    QCOMPARE(modeOf(folder.dataFile), allowed & mode_t(foundMode));
    QCOMPARE(accessListOf(folder.dataFile), QByteArray());
    if (root) {
        QCOMPARE(QFileInfo(folder.dataFile).ownerId(), 0u);
        const bool othersRead = (allowed & mode_t(foundMode) & S_IROTH) != 0;
        QCOMPARE(readAs(OtherUser, folder.dataFile), othersRead ? saved : NoAccess);
    }
}

void tst_DataFile::longestListName_data()
{
    QTest::addColumn<int>("length"); // of the working folder's name
    QTest::addColumn<bool>("hasFile");

    // The list's name is the folder's and eight letters more, at most 255.
    for (const int length : {231, 247}) {
        QTest::addRow("folder name of %d bytes, no list yet", length) << length << false;
        QTest::addRow("folder name of %d bytes", length) << length << true;
    }
}

// A list whose name the system allows is saved, and saved over, whatever
// the length of its name: the new file's hidden name is no longer.
void tst_DataFile::longestListName()
{
    QFETCH(int, length);
    QFETCH(bool, hasFile);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString base = QDir(temp.path()).canonicalPath();
    const QString work = QString(length, u'w');
    const QString name = work + QStringLiteral("data.dat");
    const QString dataFile = base + QLatin1Char('/') + name;
    QVERIFY(QDir(base).mkdir(work));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(base + QLatin1Char('/') + work));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    if (hasFile)
        QVERIFY(writeOldFile(dataFile, "Ann,DONE,\r\n"));
    DataFileState file = loadState();

    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    for (int save = 0; save < 2; ++save) {
        const SaveResult result = SaveDataFile(*store, file);
        QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    }
    QCOMPARE(bytesOf(dataFile), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
    QCOMPARE(entriesOf(base), QStringList({work, name}));
}

void tst_DataFile::readOnlyList_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<SaveResult::Conflict>("conflict");

    QTest::newRow("marked read-only") << 0444 << false << SaveResult::Conflict::ReadOnly;
    QTest::newRow("marked read-only, saved by a user")
        << 0444 << true << SaveResult::Conflict::ReadOnly;
    QTest::newRow("another user's file the user may not write")
        << 0644 << true << SaveResult::Conflict::NotWritable;
}

// A list the user may not write is still replaced by a new file in a
// folder the user may write; so the save asks first, and once agreed the
// new file keeps the mode.
void tst_DataFile::readOnlyList()
{
    QFETCH(int, mode);
    QFETCH(bool, asUser);
    QFETCH(SaveResult::Conflict, conflict);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray path = folder.nativeDataFile();
    const QByteArray old("Ann,DONE,\r\n");
    QVERIFY(writeOldFile(folder.dataFile, old));
    QCOMPARE(chmod(path.constData(), mode_t(mode)), 0);
    std::optional<WithoutRootRights> user;
    if (asUser) {
        if (geteuid() != 0)
            QSKIP("needs root to keep a file from another user");
        QCOMPARE(chmod(QFile::encodeName(folder.base).constData(), 0777), 0);
        user.emplace();
        QVERIFY(user->isValid());
    }
    DataFileState file = loadState();
    QCOMPARE(file.seen, DataFileState::Seen::Read);

    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    const SaveResult asked = SaveDataFile(*store, file);
    QCOMPARE(asked.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(asked.conflict, conflict);
    QCOMPARE(bytesOf(folder.dataFile), old);
    QVERIFY(untouched(folder.dataFile));
    QCOMPARE(entriesOf(folder.base), QStringList({"work", "workdata.dat"}));

    const SaveResult agreed = SaveDataFile(*store, file, &asked.found);
    QVERIFY2(agreed.status == SaveResult::Status::Saved, qPrintable(agreed.error));
    QCOMPARE(bytesOf(folder.dataFile), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
    QCOMPARE(modeOf(folder.dataFile), mode_t(mode));
}

void tst_DataFile::touchedInPlace_data()
{
    QTest::addColumn<Touch>("touch");
    QTest::addColumn<ListSize>("size");
    QTest::addColumn<bool>("afterSave"); // touched after a save, not after the load
    QTest::addColumn<bool>("asks");

    using enum ListSize;
    QTest::newRow("rewritten in place, size and date put back")
        << Touch::Rewrite << Small << true << true;
    QTest::newRow("same bytes written in place, date put back")
        << Touch::SameBytes << Small << true << false;
    QTest::newRow("mode changed and put back") << Touch::ModeOnly << Small << true << false;
    QTest::newRow("empty list read, mode changed") << Touch::ModeOnly << Empty << false << false;
    QTest::newRow("empty list saved, mode changed") << Touch::ModeOnly << Empty << true << false;
    // Changed beyond the first block.
    QTest::newRow("large list read, rewritten in place")
        << Touch::Rewrite << Large << false << true;
    QTest::newRow("large list read, same bytes written in place")
        << Touch::SameBytes << Large << false << false;
    QTest::newRow("large list read, mode changed") << Touch::ModeOnly << Large << false << false;
    QTest::newRow("large list saved, rewritten in place")
        << Touch::Rewrite << Large << true << true;
    QTest::newRow("large list saved, mode changed") << Touch::ModeOnly << Large << true << false;
}

// Another program that writes into the file in place and puts its size and
// date back still changed it; one that only touched its status did not.
void tst_DataFile::touchedInPlace()
{
    QFETCH(Touch, touch);
    QFETCH(ListSize, size);
    QFETCH(bool, afterSave);
    QFETCH(bool, asks);

    WorkFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray path = folder.nativeDataFile();
    Players players;
    if (size != ListSize::Empty) {
        players += Player {"Ann", "a@x"};
        if (size == ListSize::Large)
            players += longPlayers();
        players += Player {"Bob", ""};
    }
    const auto store = makeStore(players);
    QVERIFY(writeOldFile(folder.dataFile, afterSave ? "Ann,DONE,a@x\r\n" : listFile(players)));
    DataFileState file = loadState();
    // The program's own save is as good as the load.
    if (afterSave)
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
    const QByteArray ours = bytesOf(folder.dataFile);
    QCOMPARE(ours.size() > ReadBlockSize, size == ListSize::Large);

    struct stat before
    {
    };
    QCOMPARE(stat(path.constData(), &before), 0);
    QThread::msleep(5); // the status change time moves on
    QByteArray theirs = ours;
    if (touch == Touch::ModeOnly) {
        QCOMPARE(chmod(path.constData(), 0600), 0);
        QCOMPARE(chmod(path.constData(), before.st_mode & 07777), 0);
    } else {
        if (touch == Touch::Rewrite)
            theirs.replace("Bob", "Kim");
        QFile out(folder.dataFile);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QCOMPARE(out.write(theirs), theirs.size());
        out.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }

    const SaveResult result = SaveDataFile(*store, file);
    if (asks) {
        QCOMPARE(result.status, SaveResult::Status::NeedsConsent);
        QCOMPARE(result.conflict, SaveResult::Conflict::ChangedSinceRead);
        QCOMPARE(bytesOf(folder.dataFile), theirs);
    } else {
        QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
        QCOMPARE(bytesOf(folder.dataFile), ours);
    }
}

QTEST_GUILESS_MAIN(tst_DataFile)
#include "tst_datafile.moc"
