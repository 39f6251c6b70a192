#include "datafile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One entry per player: name, e-mail, then the aliases in slot order.
using Players = QList<QStringList>;

std::unique_ptr<PlayerStore> makeStore(const Players &players)
{
    auto store = std::make_unique<PlayerStore>();
    for (const QStringList &player : players) {
        const int p = store->RecordCount++;
        store->PlayerName[p] = player.at(0);
        store->PlayerEmail[p] = player.at(1);
        const QStringList aliases = player.mid(2);
        for (int s = 0; s < aliases.size(); ++s)
            store->PlayerAlias[p][s] = aliases.at(s);
        store->AliasCount[p] = std::int16_t(aliases.size());
    }
    return store;
}

Players playersOf(const PlayerStore &store)
{
    Players players;
    for (int p = 0; p < store.RecordCount; ++p) {
        QStringList player {store.PlayerName[p], store.PlayerEmail[p]};
        for (int s = 0; s < store.AliasCount[p]; ++s)
            player << store.PlayerAlias[p][s];
        players << player;
    }
    return players;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A list of the given size, with names, aliases and e-mails of a
// usual length.
QByteArray fullList(int players, int aliases)
{
    QByteArray bytes;
    for (int p = 0; p < players; ++p) {
        bytes += "Player" + QByteArray::number(p);
        for (int s = 0; s < aliases; ++s)
            bytes += ",Alias" + QByteArray::number(p) + '_' + QByteArray::number(s);
        bytes += ",DONE,player" + QByteArray::number(p) + "@example.org\r\n";
    }
    return bytes;
}

// A folder to work in. The data file lies beside it, in its parent folder.
class ListFolder
{
public:
    explicit ListFolder(const QString &under = QString())
        : previous(QDir::currentPath()), parent(under.isEmpty() ? temp.path() : under)
    {
        entered = QDir(parent).mkdir(QStringLiteral("lists"))
            && QDir::setCurrent(parent + QStringLiteral("/lists"));
    }
    ~ListFolder() { QDir::setCurrent(previous); }

    QString dataFile() const { return parent + QStringLiteral("/listsdata.dat"); }

    QTemporaryDir temp;
    const QString previous;
    const QString parent;
    bool entered = false;
};

// Permission checks do not apply to root, so tests that need a refusal run
// as the unprivileged "nobody" while this lives.
class Unprivileged
{
public:
    Unprivileged()
    {
        if (geteuid() != 0) {
            ok = true;
            return;
        }
        const passwd *nobody = getpwnam("nobody");
        ok = switched = nobody && seteuid(nobody->pw_uid) == 0;
    }
    ~Unprivileged()
    {
        if (switched && seteuid(0) != 0)
            qFatal("cannot return to root");
    }

    bool ok = false;

private:
    bool switched = false;
};

// Accepts some bytes and then fails, as a device does when its medium goes.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(qint64 accepted, bool reportsFailure)
        : accepted(accepted), reportsFailure(reportsFailure)
    {
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        const qint64 taken = qMin(len, accepted);
        accepted -= taken;
        if (taken > 0)
            return taken;
        setErrorString(QStringLiteral("Input/output error"));
        return reportsFailure ? -1 : 0;
    }

private:
    qint64 accepted;
    bool reportsFailure;
};

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void readPlayers_data();
    void readPlayers();
    void readFailure();
    void capacity_data();
    void capacity();
    void writePlayers_data();
    void writePlayers();
    void writeFailure_data();
    void writeFailure();
    void roundTrip_data();
    void roundTrip();
    void loadSaveUnchanged_data();
    void loadSaveUnchanged();
    void dataFilePath();
    void missingFile();
    void unreadableFile_data();
    void unreadableFile();
    void saveRefused_data();
    void saveRefused();
    void fullDisk_data();
    void fullDisk();
    void symlinkKeepsLinkAndPermissions();
};

void TestDataFile::readPlayers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Players>("players");
    QTest::addColumn<bool>("windows1252");

    QTest::newRow("empty file") << QByteArray() << Players {} << false;
    QTest::newRow("no aliases, empty e-mail")
        << QByteArray("Bob,DONE,\r\n") << Players {{"Bob", ""}} << false;
    QTest::newRow("aliases in order")
        << QByteArray("Ann,Red,Blue,DONE,No Email\r\n")
        << Players {{"Ann", "No Email", "Red", "Blue"}} << false;
    QTest::newRow("several players")
        << QByteArray("Ann,Red,DONE,ann@example.org\r\nBob,DONE,\r\nCy,x,y,z,DONE,cy@x\r\n")
        << Players {{"Ann", "ann@example.org", "Red"}, {"Bob", ""}, {"Cy", "cy@x", "x", "y", "z"}}
        << false;
    QTest::newRow("only the marker ends the aliases")
        << QByteArray("DONE,done,Done,DONE,DONE\r\n")
        << Players {{"DONE", "DONE", "done", "Done"}} << false;
    QTest::newRow("comma and line end alike")
        << QByteArray("Ann\r\nRed,Blue\nDONE\rNo Email\r\nBob,DONE,\r\n")
        << Players {{"Ann", "No Email", "Red", "Blue"}, {"Bob", ""}} << false;
    QTest::newRow("lone LF") << QByteArray("Ann,DONE,a\nBob,DONE,b\n")
                             << Players {{"Ann", "a"}, {"Bob", "b"}} << false;
    QTest::newRow("lone CR") << QByteArray("Ann,DONE,a\rBob,DONE,b\r")
                             << Players {{"Ann", "a"}, {"Bob", "b"}} << false;
    QTest::newRow("empty lines skipped")
        << QByteArray("\r\n\r\nAnn,DONE,a\r\n\r\n\n\rBob,DONE,\r\n\r\n")
        << Players {{"Ann", "a"}, {"Bob", ""}} << false;
    QTest::newRow("last line without line end")
        << QByteArray("Ann,DONE,a\r\nBob,DONE,b") << Players {{"Ann", "a"}, {"Bob", "b"}} << false;
    QTest::newRow("cut off after the marker")
        << QByteArray("Ann,Red,DONE") << Players {{"Ann", "", "Red"}} << false;
    QTest::newRow("cut off in the aliases")
        << QByteArray("Ann,DONE,a\r\nBob,Red,Blue")
        << Players {{"Ann", "a"}, {"Bob", "", "Red", "Blue"}} << false;
    QTest::newRow("cut off after the name")
        << QByteArray("Ann,DONE,a\r\nBob") << Players {{"Ann", "a"}, {"Bob", ""}} << false;
    QTest::newRow("empty fields") << QByteArray(",,DONE,\r\n") << Players {{"", "", ""}} << false;
    QTest::newRow("NUL bytes")
        << QByteArray("A\0n,R\0,DONE,\0\r\n", 15)
        << Players {{QString::fromUtf16(u"A\0n", 3), QString::fromUtf16(u"\0", 1),
                     QString::fromUtf16(u"R\0", 2)}}
        << false;
    QTest::newRow("garbage")
        << QByteArray("\xff\xfe,\r\r\n,DONE\n\n\x81")
        << Players {{"\u00ff\u00fe", "\u0081", "", ""}} << true;
    QTest::newRow("huge value")
        << QByteArray(1 << 20, 'x') + ",DONE,e\r\n" << Players {{QString(1 << 20, u'x'), "e"}}
        << false;
    QTest::newRow("UTF-8")
        << QByteArray("Zo\xc3\xab,\xc3\x85ngstr\xc3\xb6m,DONE,\xe2\x82\xac@x\r\n")
        << Players {{"Zo\u00eb", "\u20ac@x", "\u00c5ngstr\u00f6m"}} << false;
    QTest::newRow("Windows-1252")
        << QByteArray("Zo\xeb,\x80uro,DONE,z\r\n") << Players {{"Zo\u00eb", "z", "\u20acuro"}}
        << true;
    QTest::newRow("UTF-8 sequence cut off at the end")
        << QByteArray("Ann,DONE,Caf\xc3") << Players {{"Ann", "Caf\u00c3"}} << true;
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xef\xbb\xbf" "Ann,DONE,\r\n") << Players {{QStringLiteral("\ufeffAnn"), ""}}
        << false;
}

void TestDataFile::readPlayers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Players, players);
    QFETCH(bool, windows1252);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(buffer, *store);

    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(playersOf(*store), players);
    QCOMPARE(result.encoding, windows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8);
    QCOMPARE(result.playersLeftOut, 0);
    QCOMPARE(result.aliasesLeftOut, 0);
}

void TestDataFile::readFailure()
{
    // A file that opens but whose reads fail: the system refuses to read a
    // process's memory at address 0.
    QFile file(QStringLiteral("/proc/self/mem"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no /proc here");
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(file, *store);
    QCOMPARE(result.status, LoadResult::Status::ReadError);
    QCOMPARE(result.error, QStringLiteral("Input/output error"));
    QCOMPARE(store->RecordCount, 0);
}

void TestDataFile::capacity_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("aliases");
    QTest::addColumn<int>("playersLeftOut");
    QTest::addColumn<int>("aliasesLeftOut");

    QTest::newRow("full store") << 101 << 101 << 0 << 0;
    QTest::newRow("players beyond the store") << 104 << 2 << 3 << 0;
    QTest::newRow("aliases beyond a player's slots") << 3 << 103 << 0 << 6;
    QTest::newRow("both") << 102 << 102 << 1 << 101;
}

void TestDataFile::capacity()
{
    QFETCH(int, players);
    QFETCH(int, aliases);
    QFETCH(int, playersLeftOut);
    QFETCH(int, aliasesLeftOut);

    QByteArray bytes = fullList(players, aliases);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(buffer, *store);

    QCOMPARE(result.playersLeftOut, playersLeftOut);
    QCOMPARE(result.aliasesLeftOut, aliasesLeftOut);
    const int kept = qMin(players, PlayerStore::MaxPlayers);
    const int keptAliases = qMin(aliases, PlayerStore::MaxAliases);
    QCOMPARE(store->RecordCount, kept);
    // The fields after the left-out aliases still land where they belong.
    for (int p = 0; p < kept; ++p) {
        QCOMPARE(int(store->AliasCount[p]), keptAliases);
        QCOMPARE(store->PlayerAlias[p][keptAliases - 1],
                 QStringLiteral("Alias%1_%2").arg(p).arg(keptAliases - 1));
        QCOMPARE(store->PlayerEmail[p], QStringLiteral("player%1@example.org").arg(p));
    }
}

void TestDataFile::writePlayers_data()
{
    QTest::addColumn<Players>("players");
    QTest::addColumn<bool>("asWindows1252");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("windows1252");

    QTest::newRow("empty store") << Players {} << false << QByteArray() << false;
    QTest::newRow("no aliases, empty e-mail")
        << Players {{"Bob", ""}} << false << QByteArray("Bob,DONE,\r\n") << false;
    QTest::newRow("aliases in slot order")
        << Players {{"Ann", "No Email", "Red", "Blue"}} << false
        << QByteArray("Ann,Red,Blue,DONE,No Email\r\n") << false;
    QTest::newRow("players in order")
        << Players {{"Ann", "a@x", "Red"}, {"Bob", ""}, {"Cy", "c", "x", "y", "z"}} << false
        << QByteArray("Ann,Red,DONE,a@x\r\nBob,DONE,\r\nCy,x,y,z,DONE,c\r\n") << false;
    QTest::newRow("values as they stand")
        << Players {{" Ann ", "\"q\"", "DONE"}} << false << QByteArray(" Ann ,DONE,DONE,\"q\"\r\n")
        << false;
    QTest::newRow("UTF-8")
        << Players {{"Zo\u00eb", "\u20ac", "\u00c5"}} << false
        << QByteArray("Zo\xc3\xab,\xc3\x85,DONE,\xe2\x82\xac\r\n") << false;
    QTest::newRow("Windows-1252 kept")
        << Players {{"Zo\u00eb", "\u20ac", "\u00c5"}} << true << QByteArray("Zo\xeb,\xc5,DONE,\x80\r\n")
        << true;
    QTest::newRow("value outside Windows-1252 makes the whole file UTF-8")
        << Players {{"Zo\u00eb", ""}, {"\u0141ukasz", ""}} << true
        << QByteArray("Zo\xc3\xab,DONE,\r\n\xc5\x81ukasz,DONE,\r\n") << false;
}

void TestDataFile::writePlayers()
{
    QFETCH(Players, players);
    QFETCH(bool, asWindows1252);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, windows1252);

    auto store = makeStore(players);
    // Slots beyond the counts may hold leftovers; they are never written.
    for (int p = 0; p <= store->RecordCount; ++p)
        store->PlayerAlias[p][store->AliasCount[p]] = QStringLiteral("leftover");
    store->PlayerName[store->RecordCount] = QStringLiteral("unused");

    QByteArray written;
    QBuffer buffer(&written);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const SaveResult result = WritePlayers(
        buffer, *store, asWindows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8);

    QVERIFY(result.ok);
    QCOMPARE(written, bytes);
    QCOMPARE(result.encoding, windows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8);
}

void TestDataFile::writeFailure_data()
{
    QTest::addColumn<qint64>("accepted");
    QTest::addColumn<bool>("reportsFailure");

    QTest::newRow("refused at once") << qint64(0) << true;
    QTest::newRow("refused part way") << qint64(100) << true;
    QTest::newRow("short write") << qint64(100) << false;
}

void TestDataFile::writeFailure()
{
    QFETCH(qint64, accepted);
    QFETCH(bool, reportsFailure);

    FailingDevice device(accepted, reportsFailure);
    QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const auto store = makeStore({{"Ann", "ann@example.org", QString(500, u'a')}});
    const SaveResult result = WritePlayers(device, *store, TextEncoding::Utf8);

    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Input/output error"));
}

void TestDataFile::roundTrip_data()
{
    QTest::addColumn<bool>("windows1252");
    QTest::newRow("UTF-8") << false;
    QTest::newRow("Windows-1252") << true;
}

void TestDataFile::roundTrip()
{
    QFETCH(bool, windows1252);
    const Players players {
        {"Ann", "No Email", "Red", "Blue"},
        {"Bob", ""},
        {"DONE", "DONE", "done"},
        {"Zo\u00eb", "zo\u00eb@example.org", "\u20acuro", "Caf\u00e9"},
        {"Eve", "", ""},
    };
    const auto store = makeStore(players);
    const TextEncoding encoding = windows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8;

    QByteArray bytes;
    QBuffer out(&bytes);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(WritePlayers(out, *store, encoding).encoding, encoding);

    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    auto loaded = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(in, *loaded);
    QCOMPARE(result.encoding, encoding);
    QCOMPARE(playersOf(*loaded), players);
}

void TestDataFile::loadSaveUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("windows1252");

    QTest::newRow("UTF-8 list")
        << QByteArray("Ann,Red,Blue,DONE,No Email\r\nZo\xc3\xab,\xe2\x82\xac,DONE,\r\nBob,DONE,\r\n")
        << false;
    // A list from a Windows system, holding every byte from 128 to 255.
    QByteArray legacy("Ann,Red,DONE,No Email\r\n");
    for (int row = 0; row < 8; ++row) {
        QByteArray alias;
        for (int b = 0; b < 16; ++b)
            alias += char(0x80 + row * 16 + b);
        legacy += "Legacy" + QByteArray::number(row) + ',' + alias + ",DONE,x\r\n";
    }
    QTest::newRow("Windows-1252 list") << legacy << true;
}

void TestDataFile::loadSaveUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, windows1252);

    ListFolder folder;
    QVERIFY(folder.entered);
    QVERIFY(writeFile(folder.dataFile(), bytes));

    auto store = std::make_unique<PlayerStore>();
    const LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);
    QCOMPARE(loaded.encoding, windows1252 ? TextEncoding::Windows1252 : TextEncoding::Utf8);

    const SaveResult saved = SaveDataFile(*store, loaded.encoding);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.encoding, loaded.encoding);
    QCOMPARE(readFile(folder.dataFile()), bytes);
}

void TestDataFile::dataFilePath()
{
    {
        ListFolder folder;
        QVERIFY(folder.entered);
        QCOMPARE(DataFilePath(), folder.dataFile());

        // Loading and saving both use that place, beside the folder.
        const auto store = makeStore({{"Bob", ""}});
        QVERIFY(SaveDataFile(*store, TextEncoding::Utf8).ok);
        QCOMPARE(readFile(folder.dataFile()), QByteArray("Bob,DONE,\r\n"));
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

void TestDataFile::missingFile()
{
    ListFolder folder;
    QVERIFY(folder.entered);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::Missing);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.encoding, TextEncoding::Utf8);
    QCOMPARE(store->RecordCount, 0);

    // A later save creates it.
    store = makeStore({{"Bob", ""}});
    QVERIFY(SaveDataFile(*store, result.encoding).ok);
    QCOMPARE(readFile(folder.dataFile()), QByteArray("Bob,DONE,\r\n"));
}

void TestDataFile::unreadableFile_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("a folder in its place") << true;
    QTest::newRow("no permission to read") << false;
}

void TestDataFile::unreadableFile()
{
    QFETCH(bool, directory);

    ListFolder folder;
    QVERIFY(folder.entered);
    QVERIFY(QFile::setPermissions(folder.parent, QFile::ReadOwner | QFile::WriteOwner
                                                     | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther
                                                     | QFile::ExeOther));
    if (directory) {
        QVERIFY(QDir().mkpath(folder.dataFile()));
    } else {
        QVERIFY(writeFile(folder.dataFile(), "Bob,DONE,\r\n"));
        QVERIFY(QFile::setPermissions(folder.dataFile(), QFile::WriteOwner));
    }

    Unprivileged unprivileged;
    if (!unprivileged.ok)
        QSKIP("cannot drop root's rights");
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::ReadError);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(store->RecordCount, 0);
}

void TestDataFile::saveRefused_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("othersFile");
    QTest::addColumn<bool>("ok");

    // Where the folder takes no new file, the save fails: writing the file in
    // place would lose the old list to a full disk or a crash.
    QTest::newRow("folder refuses, file writable") << 0555 << 0666 << false << false;
    QTest::newRow("folder refuses, file read-only") << 0555 << 0444 << false << false;
    QTest::newRow("folder refuses, no file") << 0555 << -1 << false << false;
    // The new file is written, but may not take the place of another's.
    QTest::newRow("sticky folder, another's file") << 01777 << 0666 << true << false;
}

void TestDataFile::saveRefused()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, othersFile);
    QFETCH(bool, ok);

    if (othersFile && geteuid() != 0)
        QSKIP("needs root to own a file for another user");
    ListFolder folder;
    QVERIFY(folder.entered);
    const QByteArray old("Old,DONE,\r\n");
    if (fileMode >= 0) {
        QVERIFY(writeFile(folder.dataFile(), old));
        QCOMPARE(chmod(qPrintable(folder.dataFile()), mode_t(fileMode)), 0);
    }
    QCOMPARE(chmod(qPrintable(folder.parent), mode_t(folderMode)), 0);
    const auto writable = qScopeGuard([&] { chmod(qPrintable(folder.parent), 0700); });
    const ino_t inode = inodeOf(folder.dataFile());

    const auto store = makeStore({{"New", ""}});
    SaveResult result;
    {
        Unprivileged unprivileged;
        if (!unprivileged.ok)
            QSKIP("cannot drop root's rights");
        result = SaveDataFile(*store, TextEncoding::Utf8);
    }

    QVERIFY2(result.ok == ok, qPrintable(result.error));
    QCOMPARE(result.error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(readFile(folder.dataFile()), QByteArray("New,DONE,\r\n"));
        QCOMPARE(inodeOf(folder.dataFile()), inode);
    } else if (fileMode >= 0) {
        QCOMPARE(readFile(folder.dataFile()), old);
    } else {
        QVERIFY(!QFile::exists(folder.dataFile()));
    }
    QCOMPARE(QDir(folder.parent).entryList(QDir::Files | QDir::Hidden),
             fileMode >= 0 ? QStringList {"listsdata.dat"} : QStringList {});
}

void TestDataFile::fullDisk_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<bool>("inPlace");

    // A small list fits in a write buffer and would only fail at the end.
    QTest::newRow("small list") << 3 << false;
    QTest::newRow("full list") << 101 << false;
    QTest::newRow("full list, folder takes no new file") << 101 << true;
}

void TestDataFile::fullDisk()
{
    QFETCH(int, players);
    QFETCH(bool, inPlace);

    QTemporaryDir temp;
    const QString disk = temp.path() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(disk));
    QVERIFY(QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner
                                                   | QFile::ExeOwner | QFile::ExeGroup
                                                   | QFile::ExeOther));
    if (geteuid() != 0 || mount("tmpfs", qPrintable(disk), "tmpfs", 0, "size=64k") != 0)
        QSKIP("needs root to mount a small tmpfs");
    bool unmounted = false;
    const auto unmount = qScopeGuard([&] {
        if (!unmounted)
            umount2(qPrintable(disk), MNT_DETACH);
    });

    const QByteArray old("Old,DONE,\r\n");
    {
        ListFolder folder(disk);
        QVERIFY(folder.entered);
        QVERIFY(writeFile(folder.dataFile(), old));
        QVERIFY(QFile::setPermissions(folder.dataFile(), QFile::ReadOwner | QFile::WriteOwner
                                                             | QFile::WriteGroup
                                                             | QFile::WriteOther));
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'f')) == 4096) { }
        filler.close();

        QByteArray bytes = fullList(players, PlayerStore::MaxAliases);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        auto store = std::make_unique<PlayerStore>();
        ReadPlayers(buffer, *store);

        SaveResult result;
        if (inPlace) {
            QVERIFY(QFile::setPermissions(disk, QFile::ReadOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup
                                                    | QFile::ReadOther | QFile::ExeOther));
            Unprivileged unprivileged;
            QVERIFY(unprivileged.ok);
            result = SaveDataFile(*store, TextEncoding::Utf8);
        } else {
            result = SaveDataFile(*store, TextEncoding::Utf8);
        }

        QVERIFY(!result.ok);
        // A folder that takes no new file refuses the save before the disk
        // can fill, so the old list is never half overwritten.
        if (inPlace)
            QVERIFY(!result.error.isEmpty());
        else
            QCOMPARE(result.error, QStringLiteral("No space left on device"));
        QCOMPARE(readFile(folder.dataFile()), old);
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"filler", "lists", "listsdata.dat"}));
    }
    unmounted = umount(qPrintable(disk)) == 0;
    QVERIFY(unmounted);
}

void TestDataFile::symlinkKeepsLinkAndPermissions()
{
    ListFolder folder;
    QVERIFY(folder.entered);
    const QString target = folder.parent + QStringLiteral("/real.dat");
    QVERIFY(writeFile(target, "Old,DONE,\r\n"));
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    QVERIFY(QFile::link(target, folder.dataFile()));

    const auto store = makeStore({{"New", ""}});
    const SaveResult result = SaveDataFile(*store, TextEncoding::Utf8);
    QVERIFY2(result.ok, qPrintable(result.error));

    QVERIFY(QFileInfo(folder.dataFile()).isSymLink());
    QCOMPARE(QFileInfo(folder.dataFile()).symLinkTarget(), target);
    QCOMPARE(readFile(target), QByteArray("New,DONE,\r\n"));
    QCOMPARE(QFile::permissions(target), permissions);
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
