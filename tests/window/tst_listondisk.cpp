// SPDX-License-Identifier: MIT
// The list on disk is the user's: files changed by others, unreadable, read-only
// or not lists at all, other users' links, lists too large to save, a working
// folder gone, encodings and owners, met through the window as the user does.
#include "messageboxanswerer.h"
#include "nolists.h"
#include "players.h"
#include "system.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Replace = QStringLiteral("Replace");
const QString Keep = QStringLiteral("Keep That File");

const QString ChangedSinceRead =
    QStringLiteral("was changed by another program since it was opened here");
const QString CreatedSinceStart =
    QStringLiteral("was made by another program after this one started");
const QString UnreadableAtStart = QStringLiteral("could not be read when the program started");
const QString MarkedReadOnly = QStringLiteral("is read-only: it is marked so");
const QString ReadOnlyForYou = QStringLiteral("is read-only for you");
const QString LinkNotFollowed = QStringLiteral("it is a link that another user made in a folder "
                                               "that others may change, and it is not followed");
const QString PlantedFile = QStringLiteral("it is a file that another user made in a shared "
                                           "folder, and it is neither read nor written");

// How another program changes the file: writing more onto its end, or putting
// a file of its own in its place.
enum class Change { AppendedInPlace, ReplacedByRename };

// Why the user may not write the list: marked so, or another user's file.
enum class ReadOnlyList { Marked, OthersFile };

// What another user put at the data path in a shared folder: a link to a
// file of the user's, a link to where there is no file yet, or a file.
enum class Planted { LinkToNotes, LinkToNoFile, File };

// The file system's own view of a path, named by its bytes.
struct stat statOf(const QByteArray &path)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

void verifyReplaceQuestion(const ShownBox &box, const WindowFixture &program, const QString &what)
{
    QCOMPARE(box.title, program.window()->windowTitle());
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(program.dataFile)), qPrintable(box.text));
    QVERIFY2(box.text.contains(what), qPrintable(box.text));
    QCOMPARE(box.captions.size(), 2);
    QVERIFY2(box.captions.contains(Replace) && box.captions.contains(Keep),
             qPrintable(box.captions.join(", ")));
    QCOMPARE(box.defaultCaption, Keep);
}

void verifyFailedSave(const ShownBox &box, const WindowFixture &program, const QString &reason)
{
    QCOMPARE(box.title, program.window()->windowTitle());
    QVERIFY2(box.text.startsWith(QStringLiteral("The player list could not be saved to \"")
                                 + QDir::toNativeSeparators(program.dataFile)),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(box.captions.size(), 1);
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ReadOnlyList)
Q_DECLARE_METATYPE(Planted)

class tst_ListOnDisk : public QObject
{
    Q_OBJECT

private slots:
    void twoWindows_data();
    void twoWindows();
    void changedOnDisk_data();
    void changedOnDisk();
    void unreadableFile_data();
    void unreadableFile();
    void readOnlyList_data();
    void readOnlyList();
    void notAList_data();
    void notAList();
    void othersEntryInSharedFolder_data();
    void othersEntryInSharedFolder();
    void listWouldBeTooLarge_data();
    void listWouldBeTooLarge();
    void workingFolderGone_data();
    void workingFolderGone();
    void encodings_data();
    void encodings();
    void folderNameNotText();
    void byteOrderMarkAndDuplicate();
    void zeroWidthSpaceFirst_data();
    void zeroWidthSpaceFirst();
    void rootKeepsTheOwner();
};

void tst_ListOnDisk::twoWindows_data()
{
    QTest::addColumn<QByteArray>("atStart");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray none = "<no file>";
    QTest::newRow("a list, Keep That File keeps the first saver's list")
        << OldFile << Keep << ChangedSinceRead
        << QByteArray("Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\n");
    QTest::newRow("a list, Replace writes the second saver's list")
        << OldFile << Replace << ChangedSinceRead
        << QByteArray("Ann,Red,DONE,a@x\r\nCy,DONE,c@x\r\n");
    QTest::newRow("no list yet, Keep That File keeps the first saver's list")
        << none << Keep << CreatedSinceStart << QByteArray("Bob,DONE,b@x\r\n");
    QTest::newRow("no list yet, Replace writes the second saver's list")
        << none << Replace << CreatedSinceStart << QByteArray("Cy,DONE,c@x\r\n");
}

// Two windows on one list each add a player and save: the first saves
// without a word, the second is asked before it replaces what the first
// wrote.
void tst_ListOnDisk::twoWindows()
{
    QFETCH(QByteArray, atStart);
    QFETCH(QString, answer);
    QFETCH(QString, what);
    QFETCH(QByteArray, expected);

    WindowFixture first;
    WindowFixture second(first.base);
    if (atStart != "<no file>")
        QVERIFY(writeOldFile(first.dataFile, atStart));
    QVERIFY(first.start());
    QVERIFY(second.start());

    QVERIFY(first.use());
    first.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    QVERIFY(second.use());
    second.addPlayer(QStringLiteral("Cy"), QStringLiteral("c@x"));

    QVERIFY(first.use());
    {
        MessageBoxAnswerer none;
        first.trigger("mSave");
        QVERIFY(first.runQueuedCalls());
        QCOMPARE(none.seen.size(), 0);
    }
    QCOMPARE(bytesOf(first.dataFile),
             atStart == OldFile ? WithBob : QByteArray("Bob,DONE,b@x\r\n"));
    QVERIFY(!first.store().DataChanged);

    QVERIFY(second.use());
    MessageBoxAnswerer answerer({answer});
    second.trigger("mSave");
    QVERIFY(second.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 1);
    verifyReplaceQuestion(answerer.seen.first(), second, what);
    QCOMPARE(bytesOf(second.dataFile), expected);
    QCOMPARE(second.store().DataChanged, answer == Keep);
    QCOMPARE(second.pickerNames().constLast(), QStringLiteral("Cy"));
}

void tst_ListOnDisk::changedOnDisk_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Finish>("how");
    QTest::addColumn<QString>("answer");

    const std::pair<Change, const char *> changes[] {
        {Change::AppendedInPlace, "appended in place"},
        {Change::ReplacedByRename, "replaced by rename"}};
    for (const auto &[change, changeName] : changes) {
        for (const Finish how : {Finish::Save, Finish::Quit, Finish::Close}) {
            for (const QString &answer : {Keep, Replace})
                QTest::addRow("%s, %s, %s", changeName, nameOf(how), qPrintable(answer))
                    << change << how << answer;
        }
    }
}

// Another program changes the file after the window read it. Keep That File
// leaves that program's file and the window's changes, and the window stays
// open; Replace writes the window's list and goes on as a save does.
void tst_ListOnDisk::changedOnDisk()
{
    QFETCH(Change, change);
    QFETCH(Finish, how);
    QFETCH(QString, answer);

    WindowFixture program;
    QVERIFY(program.start(OldFile));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    QByteArray theirs;
    if (change == Change::AppendedInPlace) {
        QFile file(program.dataFile);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("Eve,DONE,e@x\r\n") > 0);
        file.close();
        theirs = OldFile + "Eve,DONE,e@x\r\n";
    } else {
        // Of the same size and date as the file read: only its being
        // another file tells the change.
        theirs = "Eve,Red,DONE,e@x\r\n";
        QCOMPARE(theirs.size(), OldFile.size());
        const QString other = program.base + QStringLiteral("/other");
        QVERIFY(writeOldFile(other, theirs));
        QCOMPARE(
            ::rename(QFile::encodeName(other).constData(), program.nativeDataFile().constData()),
            0);
    }

    QStringList answers;
    if (how != Finish::Save)
        answers << QStringLiteral("Yes");
    answers << answer;
    MessageBoxAnswerer answerer(answers);
    const bool ended = program.finish(how);
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), answers.size());
    if (how != Finish::Save)
        QCOMPARE(answerer.seen.first().text, QStringLiteral("Do you wish to save changes?"));
    verifyReplaceQuestion(answerer.seen.last(), program, ChangedSinceRead);

    const bool replaced = answer == Replace;
    QCOMPARE(bytesOf(program.dataFile), replaced ? WithBob : theirs);
    QCOMPARE(program.store().DataChanged, !(replaced && how == Finish::Save));
    QCOMPARE(ended, replaced && how != Finish::Save);
    QCOMPARE(program.exits, replaced && how == Finish::Quit ? QList<int> {0} : QList<int> {});
    QCOMPARE(program.window()->isVisible(), !(replaced && how == Finish::Close));
    // Nothing half-written is left beside the file.
    QCOMPARE(entriesOf(program.base), QStringList({"work", "workdata.dat"}));

    // The file is the window's own again after Replace, and still not after
    // Keep That File: the next save asks again (and gets Keep That File, the
    // answers being used up).
    if (how == Finish::Save) {
        program.trigger("mSave");
        QVERIFY(program.runQueuedCalls());
        QCOMPARE(answerer.seen.size(), replaced ? 1 : 2);
        QCOMPARE(answerer.seen.constLast().defaultCaption, Keep);
        QCOMPARE(bytesOf(program.dataFile), replaced ? WithBob : theirs);
    }
}

void tst_ListOnDisk::unreadableFile_data()
{
    QTest::addColumn<QString>("answer");

    QTest::newRow("Keep That File") << Keep;
    QTest::newRow("Replace") << Replace;
}

// A file the load could not read gets the notice; Save then asks before it
// replaces the players the window never showed.
void tst_ListOnDisk::unreadableFile()
{
    QFETCH(QString, answer);

    WindowFixture program;
    const bool root = ::geteuid() == 0;
    if (root) {
        // The folder and the file are the user's own, as they are for a
        // user without root's rights.
        QCOMPARE(::chown(QFile::encodeName(program.base).constData(), WithoutRootRights::Nobody,
                         WithoutRootRights::NoGroup),
                 0);
    }
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    const QByteArray path = program.nativeDataFile();
    if (root)
        QCOMPARE(::chown(path.constData(), WithoutRootRights::Nobody, WithoutRootRights::NoGroup),
                 0);
    QCOMPARE(::chmod(path.constData(), 0200), 0);
    {
        const WithoutRootRights user;
        struct stat st;
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd >= 0)
            ::close(fd);
        if (::stat(path.constData(), &st) != 0 || fd >= 0)
            QSKIP("this machine does not let the test make a file it cannot read");
    }

    ShownBox shown;
    {
        MessageBoxAnswerer notice;
        const WithoutRootRights user;
        QVERIFY(program.start());
        QTRY_COMPARE_WITH_TIMEOUT(notice.seen.size(), 1, WaitMs);
        shown = notice.seen.first();
    }
    QCOMPARE(shown.title, program.window()->windowTitle());
    QVERIFY2(shown.text.contains(QStringLiteral("\"%1\" could not be read")
                                     .arg(QDir::toNativeSeparators(program.dataFile))),
             qPrintable(shown.text));
    QCOMPARE(program.store().RecordCount, 0);
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    MessageBoxAnswerer answerer({answer});
    {
        const WithoutRootRights user;
        program.trigger("mSave");
        QVERIFY(program.runQueuedCalls());
    }
    QCOMPARE(answerer.seen.size(), 1);
    verifyReplaceQuestion(answerer.seen.first(), program, UnreadableAtStart);
    QCOMPARE(program.store().DataChanged, answer == Keep);
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0200));
    // Read back as its owner may, where the test is not root.
    QCOMPARE(::chmod(path.constData(), 0600), 0);
    QCOMPARE(bytesOf(program.dataFile), answer == Keep ? OldFile : QByteArray("Bob,DONE,b@x\r\n"));
    QCOMPARE(entriesOf(program.base), QStringList({"work", "workdata.dat"}));
}

void tst_ListOnDisk::readOnlyList_data()
{
    QTest::addColumn<ReadOnlyList>("kind");
    QTest::addColumn<Finish>("how");
    QTest::addColumn<QString>("answer");

    const std::pair<ReadOnlyList, const char *> kinds[] {
        {ReadOnlyList::Marked, "marked read-only"},
        {ReadOnlyList::OthersFile, "another user's file"}};
    for (const auto &[kind, kindName] : kinds) {
        for (const Finish how : {Finish::Save, Finish::Quit}) {
            for (const QString &answer : {Keep, Replace})
                QTest::addRow("%s, %s, %s", kindName, nameOf(how), qPrintable(answer))
                    << kind << how << answer;
        }
    }
}

// A list the user marked read-only, or may not write, could still be
// replaced by a new file in the folder; the window asks first, naming the
// reason. Keep That File leaves it and the window's changes; Replace writes
// the list, and the file stays read-only.
void tst_ListOnDisk::readOnlyList()
{
    QFETCH(ReadOnlyList, kind);
    QFETCH(Finish, how);
    QFETCH(QString, answer);

    const bool othersFile = kind == ReadOnlyList::OthersFile;
    if (othersFile && ::geteuid() != 0)
        QSKIP("needs root to keep a file from another user");
    WindowFixture program;
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    const QByteArray path = program.nativeDataFile();
    const mode_t mode = othersFile ? 0644 : 0444;
    QCOMPARE(::chmod(path.constData(), mode), 0);
    // Root's file in a folder where anyone may make and replace files.
    if (othersFile)
        QCOMPARE(::chmod(QFile::encodeName(program.base).constData(), 0777), 0);
    QVERIFY(program.start());
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    QStringList answers;
    if (how == Finish::Quit)
        answers << QStringLiteral("Yes");
    answers << answer;
    MessageBoxAnswerer answerer(answers);
    bool ended = false;
    {
        std::optional<WithoutRootRights> user;
        if (othersFile) {
            user.emplace();
            QVERIFY(user->isValid());
        }
        ended = program.finish(how);
        QVERIFY(program.runQueuedCalls());
    }

    QCOMPARE(answerer.seen.size(), answers.size());
    verifyReplaceQuestion(answerer.seen.last(), program,
                          othersFile ? ReadOnlyForYou : MarkedReadOnly);
    const bool replaced = answer == Replace;
    QCOMPARE(bytesOf(program.dataFile), replaced ? WithBob : OldFile);
    QCOMPARE(untouched(program.dataFile), !replaced);
    QCOMPARE(statOf(path).st_mode & 07777, mode);
    QCOMPARE(program.store().DataChanged, !(replaced && how == Finish::Save));
    QCOMPARE(ended, replaced && how == Finish::Quit);
    QCOMPARE(entriesOf(program.base), QStringList({"work", "workdata.dat"}));
}

void tst_ListOnDisk::notAList_data()
{
    QTest::addColumn<NoList>("kind");
    QTest::addColumn<QString>("reason");

    for (const NoListRow &row : noLists())
        QTest::newRow(row.tag) << row.kind << row.reason;
}

// What lies at the data path is no list the window could show and save
// back: the window starts at once with the notice, File > Save says it
// cannot save there, and the thing at the path is left as it was.
void tst_ListOnDisk::notAList()
{
    QFETCH(NoList, kind);
    QFETCH(QString, reason);

    WindowFixture program;
    const QByteArray path = program.nativeDataFile();
    const QByteArray node =
        kind == NoList::Device ? path : QFile::encodeName(program.base + QStringLiteral("/zero"));
    const Made made = makeNoList(kind, program);
    if (made == Made::DeviceNodesRefused)
        QSKIP("this machine does not let the test make a device node");
    QCOMPARE(made, Made::Yes);
    const struct stat before = statOf(path);

    ShownBox shown;
    {
        MessageBoxAnswerer notice;
        const Deadline deadline(2 * WaitMs / 1000);
        QVERIFY(program.start());
        QTRY_COMPARE_WITH_TIMEOUT(notice.seen.size(), 1, WaitMs);
        shown = notice.seen.first();
    }
    QCOMPARE(shown.title, program.window()->windowTitle());
    QVERIFY2(shown.text.startsWith(QStringLiteral("The player list \"%1\" was not opened: ")
                                       .arg(QDir::toNativeSeparators(program.dataFile))),
             qPrintable(shown.text));
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    QCOMPARE(program.store().RecordCount, 0);
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    MessageBoxAnswerer answerer;
    {
        const Deadline deadline(2 * WaitMs / 1000);
        program.trigger("mSave");
        QVERIFY(program.runQueuedCalls());
    }
    QCOMPARE(answerer.seen.size(), 1);
    verifyFailedSave(answerer.seen.first(), program, reason);
    QVERIFY(program.store().DataChanged);

    const struct stat after = statOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (kind == NoList::Device || kind == NoList::LinkToDevice) {
        const struct stat device = statOf(node);
        QVERIFY(S_ISCHR(device.st_mode));
        QCOMPARE(device.st_rdev, statOf("/dev/zero").st_rdev);
    }
    if (kind == NoList::LongValue)
        QCOMPARE(bytesOf(program.dataFile), longValueList());
}

void tst_ListOnDisk::othersEntryInSharedFolder_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<Finish>("how");

    const std::pair<Planted, const char *> kinds[] = {
        {Planted::LinkToNotes, "a link to the user's notes"},
        {Planted::LinkToNoFile, "a link to no file yet"},
        {Planted::File, "a file"},
    };
    for (const auto &[planted, name] : kinds) {
        for (const Finish how : {Finish::Save, Finish::Quit})
            QTest::addRow("%s, %s", name, nameOf(how)) << planted << how;
    }
}

// In a sticky folder that everyone may write, another user has put a link at
// the data path (to a file of the user's that a save would overwrite, or to
// a file of the other user's choosing that a save would make there) or a
// file of their own, for the user's players to be saved into. The window
// starts with the notice saying why it is not used, and a save says so again
// and writes nothing.
void tst_ListOnDisk::othersEntryInSharedFolder()
{
    QFETCH(Planted, planted);
    QFETCH(Finish, how);

    if (::geteuid() != 0)
        QSKIP("making another user's link or file needs root");
    constexpr uid_t Other = 4321;
    WindowFixture program;
    const QString elsewhere = program.base + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkdir(elsewhere));
    const QString target = elsewhere + QStringLiteral("/notes.txt");
    const QByteArray notes = "My notes\n";
    const QByteArray theirs = "Eve,DONE,eve@x\r\n";
    if (planted == Planted::LinkToNotes)
        QVERIFY(writeOldFile(target, notes));
    const QByteArray path = program.nativeDataFile();
    if (planted == Planted::File) {
        QVERIFY(writeOldFile(program.dataFile, theirs));
        QCOMPARE(::chown(path.constData(), Other, Other), 0);
        QCOMPARE(::chmod(path.constData(), 0666), 0);
    } else {
        QVERIFY(QFile::link(target, program.dataFile));
        QCOMPARE(::lchown(path.constData(), Other, Other), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(program.base).constData(), 01777), 0);
    const QString why = planted == Planted::File ? PlantedFile : LinkNotFollowed;

    ShownBox shown;
    {
        MessageBoxAnswerer notice;
        QVERIFY(program.start());
        QTRY_COMPARE_WITH_TIMEOUT(notice.seen.size(), 1, WaitMs);
        shown = notice.seen.first();
    }
    QCOMPARE(shown.title, program.window()->windowTitle());
    QVERIFY2(shown.text.startsWith(QStringLiteral("The player list \"%1\" was not opened: %2.")
                                       .arg(QDir::toNativeSeparators(program.dataFile), why)),
             qPrintable(shown.text));
    QCOMPARE(program.store().RecordCount, 0);
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));

    QStringList answers;
    if (how == Finish::Quit)
        answers << QStringLiteral("Yes");
    answers << QStringLiteral("OK");
    MessageBoxAnswerer answerer(answers);
    const bool ended = program.finish(how);
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), answers.size());
    const ShownBox &failed = answerer.seen.last();
    verifyFailedSave(failed, program, why);
    QVERIFY2(failed.text.contains(QStringLiteral("a folder of your own")), qPrintable(failed.text));
    QVERIFY(!ended);
    QVERIFY(program.store().DataChanged);
    QCOMPARE(bytesOf(target), planted == Planted::LinkToNotes ? notes : QByteArray("<no file>"));
    QCOMPARE(entriesOf(elsewhere),
             planted == Planted::LinkToNotes ? QStringList {"notes.txt"} : QStringList {});
    if (planted == Planted::File) {
        QCOMPARE(bytesOf(program.dataFile), theirs);
        QVERIFY(untouched(program.dataFile));
    } else {
        QCOMPARE(QFileInfo(program.dataFile).symLinkTarget(), target);
    }
    QCOMPARE(statOf(path).st_uid, Other);
    QCOMPARE(entriesOf(program.base), QStringList({"elsewhere", "work", "workdata.dat"}));
}

void tst_ListOnDisk::listWouldBeTooLarge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Finish>("how");
    QTest::addColumn<bool>("saved");

    for (const Finish how : {Finish::Save, Finish::Quit}) {
        QTest::addRow("a Latin name keeps it Windows-1252, %s", nameOf(how))
            << QStringLiteral("Zo\u00eb") << how << true;
        QTest::addRow("a Greek name makes it UTF-8, twice the size, %s", nameOf(how))
            << QStringLiteral("\u0396\u03c9\u03ae") << how << false;
    }
}

// A Windows-1252 list of 35 MB that one new name turns into UTF-8 would come
// out larger than the program opens, and the user could not open the list
// again: the save is refused with its size and the limit, and the old file
// and the changes stay.
void tst_ListOnDisk::listWouldBeTooLarge()
{
    QFETCH(QString, name);
    QFETCH(Finish, how);
    QFETCH(bool, saved);

    QByteArray list;
    const QByteArray value(32000, '\xe9');
    for (int p = 0; p < PlayerStore::MaxPlayers - 1; ++p) {
        list += "Player" + QByteArray::number(p);
        for (int s = 0; s < 11; ++s)
            list += ',' + value;
        list += ",DONE,\r\n";
    }
    WindowFixture program;
    QVERIFY(program.start(list));
    QCOMPARE(program.store().RecordCount, PlayerStore::MaxPlayers - 1);
    program.addPlayer(name, QStringLiteral("n@x"));
    QCOMPARE(program.store().RecordCount, PlayerStore::MaxPlayers);

    QStringList answers;
    if (how == Finish::Quit)
        answers << QStringLiteral("Yes");
    if (!saved)
        answers << QStringLiteral("OK");
    MessageBoxAnswerer answerer(answers);
    const bool ended = program.finish(how);
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), answers.size());
    if (saved) {
        QVERIFY(bytesOf(program.dataFile) == list + "Zo\xeb,DONE,n@x\r\n");
        QCOMPARE(ended, how == Finish::Quit);
        return;
    }
    verifyFailedSave(answerer.seen.last(), program,
                     QStringLiteral("it would be 68 MB, more than the 64 MB the program opens"));
    QVERIFY(!ended);
    QVERIFY(program.window()->isVisible());
    QVERIFY(program.store().DataChanged);
    QCOMPARE(program.store().PlayerName[PlayerStore::MaxPlayers - 1], name);
    QCOMPARE(QFileInfo(program.dataFile).size(), list.size());
    QVERIFY(untouched(program.dataFile));
    QCOMPARE(entriesOf(program.base), QStringList({"work", "workdata.dat"}));
}

void tst_ListOnDisk::workingFolderGone_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addColumn<Finish>("how");

    for (const bool removed : {true, false}) {
        for (const Finish how : {Finish::Save, Finish::Quit})
            QTest::addRow("working folder %s, %s", removed ? "removed" : "renamed", nameOf(how))
                << removed << how;
    }
}

// The list lies beside the working folder, not in it: a folder removed or
// renamed while the window is open does not keep the save from writing the
// list the window read, nor send it to another file.
void tst_ListOnDisk::workingFolderGone()
{
    QFETCH(bool, removed);
    QFETCH(Finish, how);

    WindowFixture program;
    QVERIFY(program.start(OldFile));
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    if (removed)
        QVERIFY(QDir().rmdir(program.workDir));
    else
        QVERIFY(QDir().rename(program.workDir, program.base + QStringLiteral("/moved")));

    MessageBoxAnswerer answerer(how == Finish::Quit ? QStringList {"Yes"} : QStringList {});
    const bool ended = program.finish(how);
    QVERIFY(program.runQueuedCalls());

    QCOMPARE(answerer.seen.size(), how == Finish::Quit ? 1 : 0);
    QCOMPARE(bytesOf(program.dataFile), WithBob);
    QCOMPARE(ended, how == Finish::Quit);
    QCOMPARE(program.store().DataChanged, how == Finish::Quit);
    const QStringList entries =
        removed ? QStringList {"workdata.dat"} : QStringList {"moved", "workdata.dat"};
    QCOMPARE(entriesOf(program.base), entries);
}

void tst_ListOnDisk::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("addOmega");
    QTest::addColumn<QByteArray>("expected");

    // UTF-8 lines and one line from a Windows system's code page.
    const QByteArray mixed = QStringLiteral("Zoë,Crème,DONE,z@x\r\n").toUtf8()
        + "Jos\xE9,DONE,j@x\r\n" + QStringLiteral("Renée,DONE,r@x\r\n").toUtf8();
    const QString mixedText =
        QStringLiteral("Zoë,Crème,DONE,z@x\r\nJosé,DONE,j@x\r\nRenée,DONE,r@x\r\n");
    const QStringList mixedNames {"Zoë", "José", "Renée"};
    const QString omega = QStringLiteral("Ωmega,DONE,o@x\r\n");
    QTest::newRow("mixed, saved unchanged: UTF-8")
        << mixed << mixedNames << false << mixedText.toUtf8();
    QTest::newRow("mixed, a name outside Windows-1252 added: UTF-8")
        << mixed << mixedNames << true << (mixedText + omega).toUtf8();

    const QString text = QStringLiteral("Zoë,Crème,DONE,z@x\r\nŁukasz,DONE,l@x\r\n");
    const QStringList names {"Zoë", "Łukasz"};
    for (const auto &[label, encoding] : {std::pair {"UTF-16 LE", TextEncoding::Utf16LE},
                                          std::pair {"UTF-16 BE", TextEncoding::Utf16BE}}) {
        const QByteArray file = utf16File(text, encoding);
        QTest::newRow(qPrintable(QString::fromLatin1(label) + ", saved unchanged"))
            << file << names << false << file;
        QTest::newRow(qPrintable(QString::fromLatin1(label) + ", a player added"))
            << file << names << true << utf16File(text + omega, encoding);
    }
}

// The picker shows every name as it was written, whatever mix of encodings
// the file holds; saving keeps a UTF-16 file UTF-16 of its byte order and
// writes a mixed one as UTF-8, each name's text as shown.
void tst_ListOnDisk::encodings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(bool, addOmega);
    QFETCH(QByteArray, expected);

    WindowFixture program;
    MessageBoxAnswerer answerer;
    QVERIFY(program.start(file));
    QCOMPARE(program.pickerNames(), names);

    if (addOmega)
        program.addPlayer(QStringLiteral("Ωmega"), QStringLiteral("o@x"));
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(bytesOf(program.dataFile), expected);
    QVERIFY(!program.store().DataChanged);
}

// A working folder whose name is not valid UTF-8, as an old archive leaves
// it: the window loads the list beside it, and Save replaces that file and
// makes no other.
void tst_ListOnDisk::folderNameNotText()
{
    WindowFixture program;
    const QByteArray base = QFile::encodeName(program.base);
    const QByteArray folder = base + "/Spieler\xE4";
    const QByteArray file = folder + "data.dat";
    const QByteArray three = "Ann,DONE,a@x\r\nBob,DONE,b@x\r\nCy,DONE,c@x\r\n";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    QVERIFY(writeAt(file, three));
    // QTemporaryDir cannot name them to remove them.
    const auto cleanup = qScopeGuard([&] {
        QDir::setCurrent(program.base);
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    QCOMPARE(::chdir(folder.constData()), 0);

    MessageBoxAnswerer answerer;
    QVERIFY(program.start());
    QCOMPARE(program.store().RecordCount, 3);
    QCOMPARE(program.pickerNames(), (QStringList {"Ann", "Bob", "Cy"}));

    program.addPlayer(QStringLiteral("Dee"), QStringLiteral("d@x"));
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(bytesAt(file), three + "Dee,DONE,d@x\r\n");
    QByteArrayList lists;
    for (const QByteArray &name : entriesOf(base)) {
        if (name.endsWith("data.dat"))
            lists << name;
    }
    QCOMPARE(lists,
             QByteArrayList {"Spieler\xE4"
                             "data.dat"});
}

// A UTF-8 byte-order mark before the first name is not part of it: the name
// is refused as a duplicate, and an unchanged save writes the mark back.
void tst_ListOnDisk::byteOrderMarkAndDuplicate()
{
    const QByteArray file = "\xEF\xBB\xBF"
                            "Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\n";
    WindowFixture program;
    MessageBoxAnswerer answerer({QStringLiteral("OK")});
    QVERIFY(program.start(file));
    QCOMPARE(program.pickerNames(), (QStringList {"Ann", "Bob"}));

    program.addPlayer(QStringLiteral("Ann"), QStringLiteral("other@x"));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, WaitMs);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Player Found"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Name already in database."));
    QCOMPARE(program.store().RecordCount, 2);

    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(bytesOf(program.dataFile), file);
}

void tst_ListOnDisk::zeroWidthSpaceFirst_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("no list yet") << QByteArray("<no file>");
    QTest::newRow("an empty UTF-8 list with a byte-order mark") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("an empty UTF-16 LE list") << QByteArray("\xFF\xFE");
    QTest::newRow("an empty UTF-16 BE list") << QByteArray("\xFE\xFF");
}

// Text pasted from a web page may begin with a zero-width no-break space,
// the character a byte-order mark is made of. As the first name it is part
// of the name, not a mark: the list loads back with the name as it was.
void tst_ListOnDisk::zeroWidthSpaceFirst()
{
    QFETCH(QByteArray, file);

    const QString name = QStringLiteral("\uFEFFZed");
    WindowFixture program;
    if (file != "<no file>")
        QVERIFY(writeOldFile(program.dataFile, file));
    MessageBoxAnswerer answerer;
    QVERIFY(program.start());
    program.trigger("mAdd");
    auto *tName = program.control<QLineEdit>("tName");
    QTest::mouseClick(tName, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(name);
    QTest::keyClick(tName, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(tName->text(), name);
    program.type("tEmail", QStringLiteral("z@x"));
    program.click("cAddPlayer");
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 0);

    WindowFixture next(program.base);
    QVERIFY(next.start());
    QCOMPARE(next.store().RecordCount, 1);
    QCOMPARE(next.store().PlayerName[0], name);
    QCOMPARE(next.store().PlayerEmail[0], QStringLiteral("z@x"));
}

// Root saving a user's list gives it back to that user and group.
void tst_ListOnDisk::rootKeepsTheOwner()
{
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another user");
    constexpr uid_t User = 4242;
    constexpr gid_t Group = 4343;

    WindowFixture program;
    QVERIFY(writeOldFile(program.dataFile, OldFile));
    const QByteArray path = program.nativeDataFile();
    QCOMPARE(::chown(path.constData(), User, Group), 0);
    QCOMPARE(::chmod(path.constData(), 0640), 0);

    MessageBoxAnswerer answerer;
    QVERIFY(program.start());
    program.addPlayer(QStringLiteral("Bob"), QStringLiteral("b@x"));
    program.trigger("mSave");
    QVERIFY(program.runQueuedCalls());
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(bytesOf(program.dataFile), WithBob);
    const struct stat st = statOf(path);
    QCOMPARE(st.st_uid, User);
    QCOMPARE(st.st_gid, Group);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

QTEST_MAIN(tst_ListOnDisk)
#include "tst_listondisk.moc"
