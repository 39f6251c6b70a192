/*
 * Checks how the player list is read, written, loaded and saved, from single bytes up to a full
 * disk. The tests in memory give bytes to ReadPlayers or a store to WritePlayers and compare
 * through makeStore() and playersOf(). The tests on disk enter a ListFolder, since the data path
 * follows from the current folder, and hand the DataFileState of a load on to SaveDataFile, which
 * uses it to notice changes by others. Rights, alarm, size limit and current folder belong to the
 * whole process, so helper objects put them back at the end of their scope.
 */
#include "datafile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

#include <dirent.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// One entry per player: name, e-mail, then the aliases in slot order.
using Players = QList<QStringList>;

// Turns the short form into a store: {"Ann", "a@x", "Red"} becomes a name, an e-mail and one alias
// in slot 0 with a count of 1. Each row needs at least the name and the e-mail, and the rows must
// fit the store, as nothing is checked here.
std::unique_ptr<PlayerStore> makeStore(const Players &players)
{
    auto store = std::make_unique<PlayerStore>();
    for (const QStringList &player : players) {
        const int p = store->RecordCount++;
        store->PlayerName[p] = player.at(0);
        store->PlayerEmail[p] = player.at(1);
        // For a row of two strings this is empty, and the player gets an alias count of 0.
        const QStringList aliases = player.mid(2);
        for (int s = 0; s < aliases.size(); ++s)
            store->PlayerAlias[p][s] = aliases.at(s);
        store->AliasCount[p] = std::int16_t(aliases.size());
    }
    return store;
}

// The reverse of makeStore(). It reads only as far as RecordCount and AliasCount say, so text in
// slots beyond them does not show; refusedBytes() looks at those slots itself.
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
    // WriteOnly empties a file that is already there. A failed write returns -1 and a short one a
    // smaller number, so the one comparison covers both.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from comparing equal to an empty one.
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
        // mkdir refuses a folder that is already there, so entered stays false if the given parent
        // has a "lists" of its own.
        entered = QDir(parent).mkdir(QStringLiteral("lists"))
            && QDir::setCurrent(parent + QStringLiteral("/lists"));
    }
    // Runs before the members go, so the process has left the folder by the time temp removes it.
    ~ListFolder() { QDir::setCurrent(previous); }

    // "data.dat" is added to the folder's own path, with no slash between: <parent>/lists gives
    // <parent>/listsdata.dat.
    QString dataFile() const { return parent + QStringLiteral("/listsdata.dat"); }

    // Stands before parent because members are built in the order of declaration and parent reads
    // this path. Where a folder is given, temp is made too but stays empty.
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
        // An ordinary user meets refusals already, so there is nothing to switch and nothing to
        // undo.
        if (geteuid() != 0) {
            ok = true;
            return;
        }
        const passwd *nobody = getpwnam("nobody");
        // Only the effective user changes. The real one stays root, which lets the destructor
        // return. Where the system has no user "nobody", both flags stay false and the tests can
        // skip.
        ok = switched = nobody && seteuid(nobody->pw_uid) == 0;
    }
    ~Unprivileged()
    {
        // Later tests would run without root's rights and fail for a reason of their own, so the
        // program ends here.
        if (switched && seteuid(0) != 0)
            qFatal("cannot return to root");
    }

    bool ok = false;

private:
    // Unlike ok, this is true only where the destructor has something to take back.
    bool switched = false;
};

// Loads the list of the current folder into a fresh store, as the window does
// at start-up, and gives what the load knows of the file.
DataFileState loadState()
{
    // The players read are dropped with the store. The caller needs only the state, to pass to
    // SaveDataFile.
    auto store = std::make_unique<PlayerStore>();
    return LoadDataFile(*store).file;
}

QString fileType(const QString &path)
{
    struct stat info {};
    // lstat does not follow a link, so a link is reported as one whatever it leads to. A path that
    // cannot be looked at gives "none", just as a missing one does.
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

// The names in a folder as bytes, sorted: they need not be valid text.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = opendir(folder.constData())) {
        // The entry is good only until the next readdir call, so the name is copied into a
        // QByteArray.
        while (const dirent *entry = readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        closedir(dir);
    }
    // readdir promises no order. Sorted by bytes, a name comes before a longer one that begins
    // with it, as folderNameNotText() expects.
    std::sort(names.begin(), names.end());
    return names;
}

// Ends the test process should a load or save block, rather than hang.
class Deadline
{
public:
    // When the time is up, SIGALRM ends the process, as nothing handles it. A process has one
    // alarm, so two of these must not overlap: the inner one would cancel the outer.
    explicit Deadline(unsigned seconds) { alarm(seconds); }
    ~Deadline() { alarm(0); }
};

// Writes of more than the given bytes fail, as on a file system at its quota.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        // By default this signal ends the process. Ignored, it leaves the write to fail with
        // EFBIG, which writeFailure() sees as "File too large".
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // The hard limit stays as it was, so the old soft limit can be set again without root's
        // rights.
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit comes back before the signal does; the other way round, a write in between
        // could still end the process.
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, SIG_DFL);
    }
    bool ok = false;

private:
    rlimit previous {};
};

// The second value says whether a byte-order mark stands at the start. Both UTF-16 forms are
// paired with one here, and utf16() writes it.
const FileFormat Utf8 {TextEncoding::Utf8, false};
const FileFormat Utf8Bom {TextEncoding::Utf8, true};
const FileFormat Windows1252 {TextEncoding::Windows1252, false};
const FileFormat Utf16LE {TextEncoding::Utf16LE, true};
const FileFormat Utf16BE {TextEncoding::Utf16BE, true};

QByteArray utf16(const QString &text, FileFormat format)
{
    QStringEncoder encoder(format.encoding == TextEncoding::Utf16LE ? QStringEncoder::Utf16LE
                                                                    : QStringEncoder::Utf16BE);
    // The encoder adds no mark unless told to, so it is put in front here: "A" in UTF-16 LE
    // becomes ff fe 41 00.
    const QByteArray bom = format.encoding == TextEncoding::Utf16LE ? "\xff\xfe" : "\xfe\xff";
    return bom + encoder.encode(text);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" makes, and
// once where there is no such slot. Each test makes its own store, and its own folder where it
// needs one, so none relies on another having run.
class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void readPlayers_data();
    void readPlayers();
    void fieldEncoding_data();
    void fieldEncoding();
    void valuesOfEveryLength_data();
    void valuesOfEveryLength();
    void refusedBytes_data();
    void refusedBytes();
    void capacity_data();
    void capacity();
    void writePlayers_data();
    void writePlayers();
    void roundTrip_data();
    void roundTrip();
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
    void saveRefused_data();
    void saveRefused();
    void writeFailure_data();
    void writeFailure();
    void fullDisk_data();
    void fullDisk();
    void symlinkKeepsLinkAndPermissions();
};

// The expected players stand in the order of makeStore(), not in that of the file: the e-mail,
// last in the line, comes second. The format is what the reader should report for the bytes.
void TestDataFile::readPlayers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Players>("players");
    QTest::addColumn<FileFormat>("format");

    // Nothing here tells the encoding. UTF-8 is reported, as for a list of plain ASCII.
    QTest::newRow("empty file") << QByteArray() << Players {} << Utf8;
    QTest::newRow("no aliases, empty e-mail") << QByteArray("Bob,DONE,\r\n") << Players {{"Bob", ""}} << Utf8;
    QTest::newRow("aliases in order")
        << QByteArray("Ann,Red,Blue,DONE,No Email\r\n") << Players {{"Ann", "No Email", "Red", "Blue"}} << Utf8;
    QTest::newRow("several players")
        << QByteArray("Ann,Red,DONE,ann@example.org\r\nBob,DONE,\r\nCy,x,y,z,DONE,cy@x\r\n")
        << Players {{"Ann", "ann@example.org", "Red"}, {"Bob", ""}, {"Cy", "cy@x", "x", "y", "z"}} << Utf8;
    // The first field is the name even if it reads DONE. The marker is matched exactly, so "done"
    // and "Done" are aliases, the next DONE ends them and the last one is the e-mail.
    QTest::newRow("only the marker ends the aliases")
        << QByteArray("DONE,done,Done,DONE,DONE\r\n") << Players {{"DONE", "DONE", "done", "Done"}} << Utf8;
    // One player may be spread over several lines, as a line end parts fields just as a comma
    // does. Reading line by line would take Red for a new player.
    QTest::newRow("comma and line end alike")
        << QByteArray("Ann\r\nRed,Blue\nDONE\rNo Email\r\nBob,DONE,\r\n")
        << Players {{"Ann", "No Email", "Red", "Blue"}, {"Bob", ""}} << Utf8;
    QTest::newRow("lone LF") << QByteArray("Ann,DONE,a\nBob,DONE,b\n") << Players {{"Ann", "a"}, {"Bob", "b"}}
                             << Utf8;
    QTest::newRow("lone CR") << QByteArray("Ann,DONE,a\rBob,DONE,b\r") << Players {{"Ann", "a"}, {"Bob", "b"}}
                             << Utf8;
    // Line ends that follow another line end hold no field, in whatever mixture of CR and LF they
    // come.
    QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\nAnn,DONE,a\r\n\r\n\n\rBob,DONE,\r\n\r\n")
                                         << Players {{"Ann", "a"}, {"Bob", ""}} << Utf8;
    QTest::newRow("last line without line end")
        << QByteArray("Ann,DONE,a\r\nBob,DONE,b") << Players {{"Ann", "a"}, {"Bob", "b"}} << Utf8;
    QTest::newRow("cut off after the marker") << QByteArray("Ann,Red,DONE") << Players {{"Ann", "", "Red"}}
                                              << Utf8;
    // Where the file ends before the marker, the aliases read so far are kept and the e-mail is
    // empty.
    QTest::newRow("cut off in the aliases")
        << QByteArray("Ann,DONE,a\r\nBob,Red,Blue") << Players {{"Ann", "a"}, {"Bob", "", "Red", "Blue"}} << Utf8;
    QTest::newRow("cut off after the name") << QByteArray("Ann,DONE,a\r\nBob") << Players {{"Ann", "a"}, {"Bob", ""}}
                                            << Utf8;
    // Unlike an empty line, a comma with nothing before it ends a field: an empty name, one empty
    // alias, the marker and an empty e-mail.
    QTest::newRow("empty fields") << QByteArray(",,DONE,\r\n") << Players {{"", "", ""}} << Utf8;
    // The length is passed because the literal holds NULs, at which QByteArray would otherwise
    // stop. The name is three characters, the alias two and the e-mail a single NUL.
    QTest::newRow("NUL bytes")
        << QByteArray("A\0n,R\0,DONE,\0\r\n", 15)
        << Players {{QString::fromUtf16(u"A\0n", 3), QString::fromUtf16(u"\0", 1), QString::fromUtf16(u"R\0", 2)}}
        << Utf8;
    // After the name's comma, the first CR ends an empty alias. The CR LF behind it is an empty
    // line and is skipped, and the next comma ends a second empty alias. After the marker an empty
    // line is skipped again, so the e-mail is the last byte.
    QTest::newRow("garbage") << QByteArray("\x81\xff\xfe,\r\r\n,DONE\n\n\x81")
                             << Players {{"\u0081\u00ff\u00fe", "\u0081", "", ""}} << Windows1252;
    // refusedBytes() has the other side of this limit, a value one character longer.
    QTest::newRow("the longest value an entry box holds")
        << QByteArray(32767, 'x') + ",DONE,e\r\n" << Players {{QString(32767, u'x'), "e"}} << Utf8;
    // The limit counts characters, not bytes: these 32767 take 98301 bytes in the file and still
    // fit.
    QTest::newRow("the longest value, in three bytes a character")
        << QString(32767, u'\u20ac').toUtf8() + ",DONE,e\r\n" << Players {{QString(32767, u'\u20ac'), "e"}} << Utf8;
    QTest::newRow("UTF-8") << QByteArray("Zo\xc3\xab,\xc3\x85ngstr\xc3\xb6m,DONE,\xe2\x82\xac@x\r\n")
                           << Players {{"Zo\u00eb", "\u20ac@x", "\u00c5ngstr\u00f6m"}} << Utf8;
    QTest::newRow("Windows-1252") << QByteArray("Zo\xeb,\x80uro,DONE,z\r\n") << Players {{"Zo\u00eb", "z", "\u20acuro"}}
                                  << Windows1252;
    // The lead byte c3 has nothing after it, so this field is no UTF-8. No other field speaks for
    // UTF-8, so the whole file counts as Windows-1252.
    QTest::newRow("UTF-8 sequence cut off at the end")
        << QByteArray("Ann,DONE,Caf\xc3") << Players {{"Ann", "Caf\u00c3"}} << Windows1252;
    // Each field is read in the encoding it is valid in; such a file is
    // written back as UTF-8.
    QTest::newRow("UTF-8 with one Windows-1252 line")
        << QByteArray("Zo\xc3\xab,DONE,\r\nJos\xe9,K\xf6nig,DONE,\r\n\xc3\x85sa,DONE,\xe2\x82\xac\r\n")
        << Players {{"Zo\u00eb", ""}, {"Jos\u00e9", "", "K\u00f6nig"}, {"\u00c5sa", "\u20ac"}} << Utf8;
    // The literal is split because the compiler would read the A of Ann as one more hex digit of
    // the escape before it.
    QTest::newRow("UTF-8 byte-order mark, not part of the name")
        << QByteArray("\xef\xbb\xbf" "Ann,DONE,\r\n") << Players {{"Ann", ""}} << Utf8Bom;
    // The same three bytes are a mark only at the very start of the file; here they are the
    // alias's first character.
    QTest::newRow("U+FEFF inside a value is text")
        << QByteArray("Ann,\xef\xbb\xbf" "x,DONE,\r\n") << Players {{"Ann", "", QChar(0xfeff) + QStringLiteral("x")}}
        << Utf8;
    QTest::newRow("UTF-16 LE") << utf16(QStringLiteral("Zo\u00eb,\U0001F600,DONE,z@x\r\nBob,DONE,\r\n"), Utf16LE)
                               << Players {{"Zo\u00eb", "z@x", "\U0001F600"}, {"Bob", ""}} << Utf16LE;
    QTest::newRow("UTF-16 BE") << utf16(QStringLiteral("\u0141ukasz,DONE,\r\n"), Utf16BE)
                               << Players {{"\u0141ukasz", ""}} << Utf16BE;
    // There are no players, yet the encoding is still reported, so a later save can keep it.
    QTest::newRow("UTF-16, only the mark") << QByteArray("\xff\xfe") << Players {} << Utf16LE;
}

void TestDataFile::readPlayers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Players, players);
    QFETCH(FileFormat, format);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(bytes, *store);

    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(playersOf(*store), players);
    QCOMPARE(result.file.format.encoding, format.encoding);
    QCOMPARE(result.file.format.byteOrderMark, format.byteOrderMark);
    // No row goes beyond the store, so any count but zero would mean that fields were dropped
    // wrongly.
    QCOMPARE(result.playersLeftOut, 0);
    QCOMPARE(result.aliasesLeftOut, 0);
}

void TestDataFile::fieldEncoding_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");

    // Valid UTF-8 at the edges of each sequence length.
    QTest::newRow("two bytes, lowest") << QByteArray("\xc2\x80") << QStringLiteral("\u0080") << TextEncoding::Utf8;
    QTest::newRow("three bytes, lowest") << QByteArray("\xe0\xa0\x80") << QStringLiteral("\u0800") << TextEncoding::Utf8;
    QTest::newRow("below the surrogates") << QByteArray("\xed\x9f\xbf") << QStringLiteral("\ud7ff") << TextEncoding::Utf8;
    QTest::newRow("above the surrogates") << QByteArray("\xee\x80\x80") << QStringLiteral("\ue000") << TextEncoding::Utf8;
    QTest::newRow("noncharacter U+FFFF") << QByteArray("\xef\xbf\xbf") << QString(QChar(0xffff)) << TextEncoding::Utf8;
    QTest::newRow("four bytes, lowest") << QByteArray("\xf0\x90\x80\x80") << QStringLiteral("\U00010000")
                                        << TextEncoding::Utf8;
    QTest::newRow("four bytes, highest") << QByteArray("\xf4\x8f\xbf\xbf") << QStringLiteral("\U0010ffff")
                                         << TextEncoding::Utf8;
    QTest::newRow("every length in one value")
        << QByteArray("a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80z") << QStringLiteral("a\u00e4\u20ac\U0001F600z")
        << TextEncoding::Utf8;
    // As the last value of the file, it is fifteen bytes long with its "e".
    QTest::newRow("fourteen bytes") << QByteArray("\xc3\xa4" "bcdefghijklm") << QStringLiteral("\u00e4bcdefghijklm")
                                    << TextEncoding::Utf8;
    // The fifteen letters put c3 at the sixteenth byte and a4 at the seventeenth, so the character
    // lies across the edge of a sixteen-byte block.
    QTest::newRow("seventeen bytes") << QByteArray("abcdefghijklmno\xc3\xa4") << QStringLiteral("abcdefghijklmno\u00e4")
                                     << TextEncoding::Utf8;

    // Not UTF-8: each byte is a Windows-1252 character, as the system's
    // converter reads it.
    const QList<QByteArray> invalid {
        "\xc0\xaf",         // overlong, two bytes
        "\xc1\xbf",         // overlong, two bytes
        "\xe0\x9f\xbf",     // overlong, three bytes
        "\xf0\x8f\xbf\xbf", // overlong, four bytes
        "\xed\xa0\x80",     // a high surrogate
        "\xed\xbf\xbf",     // a low surrogate
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xf5\x80\x80\x80", // a lead byte no sequence has
        "\x80",             // a continuation byte alone
        "\xc3(",            // a lead byte before ASCII
        "\xe2\x82(",         // three bytes cut short inside the value
        "\xf0\x9f\x98(",     // four bytes cut short inside the value
        "\xc3",             // two bytes cut short by the value's end
        "\xe2\x82",         // three bytes cut short by the value's end
        "\xf0\x9f\x98",     // four bytes cut short by the value's end
        "\xc3\xa4\xa4",      // one continuation too many
        "\xff",
    };
    // Stateless, so that no bytes of one value are carried over into the decoding of the next.
    QStringDecoder windows("windows-1252", QStringDecoder::Flag::Stateless);
    // This converter is looked up by name at run time, and a build of Qt may not know it. Without
    // it the table has no expected texts.
    QVERIFY(windows.isValid());
    // The bytes go into the row's name in hex, as "not UTF-8: c0 af", since they cannot be printed
    // as they are.
    for (const QByteArray &field : invalid)
        QTest::newRow(("not UTF-8: " + field.toHex(' ')).constData())
            << field << QString(windows.decode(field)) << TextEncoding::Windows1252;
    QByteArray added;
    // The 32 bytes from 80 to 9f are where the two encodings differ: 80, for one, is the euro sign
    // in Windows-1252 and a control character in Latin-1.
    for (int byte = 0x80; byte < 0xa0; ++byte)
        added += char(byte);
    QTest::newRow("what Windows-1252 adds to Latin-1") << added << QString(windows.decode(added)) << TextEncoding::Windows1252;
    // The expected texts come from this converter, so a byte it could not turn into a character
    // would spoil the table.
    QVERIFY(!windows.hasError());
}

// Each value is decoded on its own, whatever stands around it, also at the
// very end of the file: the bytes are held in a buffer of their exact size,
// so that the address sanitizer sees a read past the last value.
void TestDataFile::fieldEncoding()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);

    // The field stands twice, between x and y inside the alias and at the end of the e-mail, which
    // is also the end of the file. A cut-off sequence is thus followed once by a letter and once
    // by nothing.
    const QByteArray file = "Ann,x" + field + "y,DONE,e" + field;
    // A QByteArray keeps a NUL behind its data, and a read one byte too far would go unnoticed
    // there. This array ends with the last value.
    const auto bytes = std::make_unique<char[]>(std::size_t(file.size()));
    std::copy(file.begin(), file.end(), bytes.get());
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(QByteArrayView(bytes.get(), file.size()), *store);

    QCOMPARE(result.status, LoadResult::Status::Loaded);
    const Players expected {{"Ann", "e" + text, "x" + text + "y"}};
    QCOMPARE(playersOf(*store), expected);
    QCOMPARE(result.file.format.encoding, encoding);
}

void TestDataFile::valuesOfEveryLength_data()
{
    QTest::addColumn<FileFormat>("format");
    QTest::newRow("UTF-8") << Utf8;
    QTest::newRow("Windows-1252") << Windows1252;
}

// The reader looks at many bytes at once to find where values end and
// whether they are plain ASCII. Whatever their length and wherever their
// one letter that is not stands, each value reads as itself, and one of
// plain ASCII before it is not taken for another encoding.
void TestDataFile::valuesOfEveryLength()
{
    QFETCH(FileFormat, format);

    // The player for length n has one alias of n plain letters and then n aliases with the é at
    // place 0 to n - 1. That makes n + 1 aliases, 41 at most, and 40 players, which fits the
    // store.
    Players players;
    for (int length = 1; length <= 40; ++length) {
        QStringList player {QStringLiteral("Player%1").arg(length), QStringLiteral("e@x"), QString(length, u'a')};
        for (int at = 0; at < length; ++at) {
            QString value(length, u'b');
            // é is one byte in Windows-1252 and two in UTF-8, so the two rows put the ends of the
            // same values at different places.
            value[at] = QChar(0xe9);
            player << value;
        }
        players << player;
    }
    FileFormat written = format;
    const QByteArray bytes = WritePlayers(*makeStore(players), written);
    // WritePlayers changes the format it is given where it cannot keep it. Had it done so, the row
    // would test another encoding than its name says.
    QCOMPARE(written, format);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(bytes, *store);
    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(playersOf(*store), players);
    QCOMPARE(result.file.format, format);
}

void TestDataFile::refusedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QString tooLong = QStringLiteral("longer than 32,767 characters");
    // One character more than the longest value that readPlayers() expects to load.
    const QByteArray x(32768, 'x');
    QTest::newRow("a name too long for its box") << "Ann,DONE,\r\n" + x + ",DONE,\r\n" << tooLong;
    QTest::newRow("an alias too long") << "Ann,a,b," + x + ",DONE,\r\n" << tooLong;
    QTest::newRow("an e-mail too long") << "Ann,DONE,a\r\nBob,DONE," + x + "\r\n" << tooLong;
    QTest::newRow("a UTF-8 value too long")
        << "Ann," + QString(32768, u'\u00e9').toUtf8() + ",DONE,\r\n" << tooLong;
    // The list before it takes 100 of the 101 places, so the line with the long value still falls
    // within the store.
    QTest::newRow("a value too long after a list's worth of others")
        << fullList(100, 101) + "Ann,a,b," + x + ",DONE,\r\n" << tooLong;
    // Here the whole list follows the long value, and none of those later players may be left in
    // the store either.
    QTest::newRow("a value too long before a list's worth of others")
        << "Ann,a,b," + x + ",DONE,\r\n" + fullList(100, 101) << tooLong;
    QTest::newRow("a UTF-8 value too long before a list's worth of others")
        << "Ann,\xc3\xa9," + QString(32768, u'\u00e9').toUtf8() + ",DONE,\r\n" + fullList(100, 101) << tooLong;
    // A value of 32767 characters takes at most 3 * 32767 = 98301 bytes in UTF-8. This one has a
    // byte more than that.
    QTest::newRow("a value three times too long in bytes")
        << "Ann," + QByteArray(3 * 32767 + 1, '\xe9') + ",DONE,\r\n" << tooLong;
    // Five bytes: the mark, an A in two bytes and the first half of a B.
    QTest::newRow("UTF-16 cut off in a character") << QByteArray("\xff\xfe" "A\0B", 5) << "not valid UTF-16";
    // d83d is the first half of a pair, but a comma follows where the second half belongs. The
    // eighteen bytes are counted out because the literal holds NULs.
    QTest::newRow("UTF-16 with half a surrogate pair")
        << QByteArray("\xfe\xff\0A\xd8\x3d\0,\0D\0O\0N\0E\0,", 18) << "not valid UTF-16";
}

// What the program could not show and save back whole is not taken at all.
void TestDataFile::refusedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(bytes, *store);
    QCOMPARE(result.status, LoadResult::Status::Refused);
    // The message may say more than the reason, such as where the value stands, so only a part of
    // it is looked for.
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(store->RecordCount, 0);
    // All places are searched, not only those within RecordCount: text left by a list read half
    // way would not show in playersOf().
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        QVERIFY2(store->PlayerName[p].isEmpty() && store->PlayerEmail[p].isEmpty() && store->AliasCount[p] == 0,
                 qPrintable(QStringLiteral("player %1 kept").arg(p)));
        for (int s = 0; s < PlayerStore::MaxAliases; ++s)
            QVERIFY2(store->PlayerAlias[p][s].isEmpty(), qPrintable(QStringLiteral("player %1 alias %2 kept").arg(p).arg(s)));
    }
}

void TestDataFile::capacity_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("aliases");
    QTest::addColumn<int>("playersLeftOut");
    QTest::addColumn<int>("aliasesLeftOut");

    QTest::newRow("full store") << 101 << 101 << 0 << 0;
    // 104 - 101 = 3 players find no place. Their aliases are not counted as left out, so the last
    // number stays 0.
    QTest::newRow("players beyond the store") << 104 << 2 << 3 << 0;
    // Each of the three players has 103 - 101 = 2 aliases too many, 6 in all.
    QTest::newRow("aliases beyond a player's slots") << 3 << 103 << 0 << 6;
    // One player is left out, and each of the 101 kept ones loses one alias. The aliases of the
    // player left out add nothing to the 101.
    QTest::newRow("both") << 102 << 102 << 1 << 101;
}

void TestDataFile::capacity()
{
    QFETCH(int, players);
    QFETCH(int, aliases);
    QFETCH(int, playersLeftOut);
    QFETCH(int, aliasesLeftOut);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(fullList(players, aliases), *store);

    QCOMPARE(result.playersLeftOut, playersLeftOut);
    QCOMPARE(result.aliasesLeftOut, aliasesLeftOut);
    const int kept = qMin(players, PlayerStore::MaxPlayers);
    const int keptAliases = qMin(aliases, PlayerStore::MaxAliases);
    QCOMPARE(store->RecordCount, kept);
    // The fields after the left-out aliases still land where they belong.
    for (int p = 0; p < kept; ++p) {
        QCOMPARE(int(store->AliasCount[p]), keptAliases);
        // The last slot in use must hold the alias of the same number: with 103 aliases given,
        // slot 100 of player 2 holds "Alias2_100".
        QCOMPARE(store->PlayerAlias[p][keptAliases - 1], QStringLiteral("Alias%1_%2").arg(p).arg(keptAliases - 1));
        QCOMPARE(store->PlayerEmail[p], QStringLiteral("player%1@example.org").arg(p));
    }
}

void TestDataFile::writePlayers_data()
{
    QTest::addColumn<Players>("players");
    // asked is the format handed to WritePlayers and written the one it hands back. They differ
    // where a value cannot be kept in the format asked for.
    QTest::addColumn<FileFormat>("asked");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileFormat>("written");

    QTest::newRow("empty store") << Players {} << Utf8 << QByteArray() << Utf8;
    QTest::newRow("no aliases, empty e-mail") << Players {{"Bob", ""}} << Utf8 << QByteArray("Bob,DONE,\r\n")
                                              << Utf8;
    QTest::newRow("aliases in slot order") << Players {{"Ann", "No Email", "Red", "Blue"}} << Utf8
                                           << QByteArray("Ann,Red,Blue,DONE,No Email\r\n") << Utf8;
    QTest::newRow("players in order")
        << Players {{"Ann", "a@x", "Red"}, {"Bob", ""}, {"Cy", "c", "x", "y", "z"}} << Utf8
        << QByteArray("Ann,Red,DONE,a@x\r\nBob,DONE,\r\nCy,x,y,z,DONE,c\r\n") << Utf8;
    // Nothing is trimmed, quoted or escaped: the blanks around the name and the quotation marks of
    // the e-mail go into the file as they are.
    QTest::newRow("values as they stand") << Players {{" Ann ", "\"q\"", "DONE"}} << Utf8
                                          << QByteArray(" Ann ,DONE,DONE,\"q\"\r\n") << Utf8;
    QTest::newRow("UTF-8") << Players {{"Zo\u00eb", "\u20ac", "\u00c5"}} << Utf8
                           << QByteArray("Zo\xc3\xab,\xc3\x85,DONE,\xe2\x82\xac\r\n") << Utf8;
    QTest::newRow("UTF-8 with its byte-order mark") << Players {{"Ann", ""}} << Utf8Bom
                                                    << QByteArray("\xef\xbb\xbf" "Ann,DONE,\r\n") << Utf8Bom;
    QTest::newRow("Windows-1252 kept") << Players {{"Zo\u00eb", "\u20ac", "\u00c5"}} << Windows1252
                                       << QByteArray("Zo\xeb,\xc5,DONE,\x80\r\n") << Windows1252;
    // Ł has no byte in Windows-1252. The encoding is chosen for the file as a whole, so the ë of
    // the other player becomes two bytes as well.
    QTest::newRow("value outside Windows-1252 makes the whole file UTF-8")
        << Players {{"Zo\u00eb", ""}, {"\u0141ukasz", ""}} << Windows1252
        << QByteArray("Zo\xc3\xab,DONE,\r\n\xc5\x81ukasz,DONE,\r\n") << Utf8;
    // In Windows-1252, "Ã«" is the bytes of "ë" in UTF-8: it would load as that.
    QTest::newRow("Windows-1252 value that would read as UTF-8 makes the file UTF-8")
        << Players {{"Jos\u00e9", ""}, {"\u00c3\u00ab", ""}} << Windows1252
        << QByteArray("Jos\xc3\xa9,DONE,\r\n\xc3\x83\xc2\xab,DONE,\r\n") << Utf8;
    // With only one ef bb bf in the file, the next load would take it for a mark and the name
    // would lose its first character.
    QTest::newRow("a first name beginning with U+FEFF gets a byte-order mark before it")
        << Players {{QChar(0xfeff) + QStringLiteral("Ann"), ""}} << Utf8
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" "Ann,DONE,\r\n") << Utf8Bom;
    // In Windows-1252 the first two characters are the bytes ff fe, which are the mark of UTF-16
    // LE.
    QTest::newRow("Windows-1252 that would begin like UTF-16 is written as UTF-8")
        << Players {{"\u00ff\u00feJos\u00e9", ""}} << Windows1252
        << QByteArray("\xc3\xbf\xc3\xbeJos\xc3\xa9,DONE,\r\n") << Utf8;
    QTest::newRow("UTF-16 LE") << Players {{"Zo\u00eb", "", "\U0001F600"}} << Utf16LE
                               << utf16(QStringLiteral("Zo\u00eb,\U0001F600,DONE,\r\n"), Utf16LE) << Utf16LE;
    QTest::newRow("UTF-16 BE") << Players {{"Ann", "a@x"}} << Utf16BE
                               << utf16(QStringLiteral("Ann,DONE,a@x\r\n"), Utf16BE) << Utf16BE;
}

void TestDataFile::writePlayers()
{
    QFETCH(Players, players);
    QFETCH(FileFormat, asked);
    QFETCH(QByteArray, bytes);
    QFETCH(FileFormat, written);

    auto store = makeStore(players);
    // Slots beyond the counts may hold leftovers; they are never written.
    for (int p = 0; p <= store->RecordCount; ++p)
        store->PlayerAlias[p][store->AliasCount[p]] = QStringLiteral("leftover");
    // The first place past the count gets a name too. If the writer went one too far, there would
    // be an extra line in the bytes.
    store->PlayerName[store->RecordCount] = QStringLiteral("unused");

    // WritePlayers may change the format passed to it, so it gets a copy and the row's own value
    // stays as it was.
    FileFormat format = asked;
    QCOMPARE(WritePlayers(*store, format), bytes);
    QCOMPARE(format, written);
}

void TestDataFile::roundTrip_data()
{
    QTest::addColumn<FileFormat>("format");
    QTest::newRow("UTF-8") << Utf8;
    QTest::newRow("UTF-8 with a byte-order mark") << Utf8Bom;
    QTest::newRow("Windows-1252") << Windows1252;
    QTest::newRow("UTF-16 LE") << Utf16LE;
    QTest::newRow("UTF-16 BE") << Utf16BE;
}

void TestDataFile::roundTrip()
{
    QFETCH(FileFormat, format);
    // Names and e-mails may read DONE, since only the aliases are searched for the marker. Eve's
    // single alias is empty and must come back as one alias, not as none.
    const Players players {
        {"Ann", "No Email", "Red", "Blue"},
        {"Bob", ""},
        {"DONE", "DONE", "done"},
        {"Zo\u00eb", "zo\u00eb@example.org", "\u20acuro", "Caf\u00e9"},
        {"Eve", "", ""},
    };
    const auto store = makeStore(players);

    FileFormat written = format;
    const QByteArray bytes = WritePlayers(*store, written);
    // Every character here has a byte in Windows-1252, and none of the values would read as UTF-8
    // there, so no row has cause to change its format.
    QCOMPARE(written, format);
    auto loaded = std::make_unique<PlayerStore>();
    const LoadResult result = ReadPlayers(bytes, *loaded);
    QCOMPARE(result.file.format, format);
    QCOMPARE(playersOf(*loaded), players);
}

void TestDataFile::loadSaveUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray utf8("Ann,Red,Blue,DONE,No Email\r\nZo\xc3\xab,\xe2\x82\xac,DONE,\r\nBob,DONE,\r\n");
    QTest::newRow("UTF-8 list") << utf8 << utf8;
    QTest::newRow("UTF-8 list with a byte-order mark") << "\xef\xbb\xbf" + utf8 << "\xef\xbb\xbf" + utf8;
    // A list from a Windows system, holding every byte from 128 to 255.
    QByteArray legacy("Ann,Red,DONE,No Email\r\n");
    // Row 0 holds the bytes 80 to 8f and row 7 holds f0 to ff. None of them is a comma or a line
    // end, so each row stays one alias.
    for (int row = 0; row < 8; ++row) {
        QByteArray alias;
        for (int b = 0; b < 16; ++b)
            alias += char(0x80 + row * 16 + b);
        legacy += "Legacy" + QByteArray::number(row) + ',' + alias + ",DONE,x\r\n";
    }
    QTest::newRow("Windows-1252 list") << legacy << legacy;
    const QString text = QStringLiteral("Zo\u00eb,\U0001F600,DONE,z@x\r\nBob,DONE,\r\n");
    QTest::newRow("UTF-16 LE list") << utf16(text, Utf16LE) << utf16(text, Utf16LE);
    QTest::newRow("UTF-16 BE list") << utf16(text, Utf16BE) << utf16(text, Utf16BE);
    // Each value keeps the text it was shown with.
    QTest::newRow("mixed list saved as UTF-8")
        << QByteArray("Zo\xc3\xab,DONE,\r\nJos\xe9,DONE,\r\n") << QByteArray("Zo\xc3\xab,DONE,\r\nJos\xc3\xa9,DONE,\r\n");
}

void TestDataFile::loadSaveUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);

    ListFolder folder;
    QVERIFY(folder.entered);
    QVERIFY(writeFile(folder.dataFile(), bytes));

    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);

    // The state from the load carries the format to write in. With a fresh state instead, the file
    // already on disk would not be known as the one read.
    const SaveResult result = SaveDataFile(*store, loaded.file);
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));
    QCOMPARE(readFile(folder.dataFile()), saved);
}

void TestDataFile::dataFilePath()
{
    {
        ListFolder folder;
        QVERIFY(folder.entered);
        QCOMPARE(DataFilePath(), folder.dataFile());
        QCOMPARE(DataFileNativePath(), QFile::encodeName(folder.dataFile()));

        // Loading and saving both use that place, beside the folder.
        const auto store = makeStore({{"Bob", ""}});
        // A fresh state, as if nothing had been loaded. With no file at the path, the save asks
        // nothing.
        DataFileState file;
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
        QCOMPARE(readFile(folder.dataFile()), QByteArray("Bob,DONE,\r\n"));
        // The path is relative to the current folder, so this checks that no file was made inside
        // it.
        QVERIFY(!QFile::exists(QStringLiteral("data.dat")));
        auto loaded = std::make_unique<PlayerStore>();
        QCOMPARE(LoadDataFile(*loaded).status, LoadResult::Status::Loaded);
        QCOMPARE(playersOf(*loaded), Players({{"Bob", ""}}));
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral("/")));
    const QString atRoot = DataFilePath();
    // Goes back before the comparison, because a failed QCOMPARE leaves the function at once and
    // later tests would start in the root folder.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(atRoot, QStringLiteral("/data.dat"));
}

// A folder named in an old 8-bit encoding: its name is not valid UTF-8, yet
// the file beside it is the one read and replaced, and no other is made.
void TestDataFile::folderNameNotText()
{
    QTemporaryDir temp;
    // The current folder is reported with links resolved, so the expected path has to be free of
    // them too.
    const QByteArray parent = QFile::encodeName(QDir(temp.path()).canonicalPath());
    // e4 begins a sequence of three bytes in UTF-8. At the end of the name nothing follows it, so
    // the name cannot be decoded.
    const QByteArray folder = parent + "/Spieler\xe4";
    QCOMPARE(mkdir(folder.constData(), 0700), 0);
    const QByteArray list("Ann,DONE,a@x\r\nBob,DONE,b@x\r\nCy,DONE,c@x\r\n");
    {
        // fopen takes the name as bytes. On its way through a QString, the e4 would not come back
        // as it was.
        FILE *out = fopen((folder + "data.dat").constData(), "wb");
        QVERIFY(out);
        QCOMPARE(fwrite(list.constData(), 1, size_t(list.size()), out), size_t(list.size()));
        fclose(out);
    }
    const QString previous = QDir::currentPath();
    QCOMPARE(chdir(folder.constData()), 0);
    // Set as soon as the folder is entered, so a check that fails below still brings the process
    // back. It runs before temp goes, being declared later.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

    QCOMPARE(DataFileNativePath(), folder + "data.dat");
    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Loaded);
    QCOMPARE(store->RecordCount, 3);

    // The place after the last player gets only a name. Its e-mail and alias count are still
    // empty, which gives the line "Dee,DONE," at the end of the file.
    store->PlayerName[store->RecordCount] = QStringLiteral("Dee");
    ++store->RecordCount;
    QCOMPARE(SaveDataFile(*store, loaded.file).status, SaveResult::Status::Saved);

    QFile saved;
    FILE *in = fopen((folder + "data.dat").constData(), "rb");
    QVERIFY(in);
    // QFile reads through the handle already open, as its own open would need the name as text.
    // AutoCloseHandle leaves the closing to QFile.
    QVERIFY(saved.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(saved.readAll(), list + "Dee,DONE,\r\n");
    // Just the folder and the file may be there, with no copy left over. The second name is split
    // because the d and the a after the escape are hex digits as well.
    QCOMPARE(namesIn(parent), QList<QByteArray>({"Spieler\xe4", "Spieler\xe4" "data.dat"}));
    // Removed by their raw bytes, since the clean-up of the temporary folder works with names as
    // text.
    QCOMPARE(unlink((folder + "data.dat").constData()), 0);
    // An empty folder can be removed while it is the current one; the guard leaves it afterwards.
    QCOMPARE(rmdir(folder.constData()), 0);
}

void TestDataFile::missingFile()
{
    ListFolder folder;
    QVERIFY(folder.entered);

    auto store = std::make_unique<PlayerStore>();
    LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::Missing);
    // A missing file is a state of its own and no error, so there is no message to show.
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.file.format, Utf8);
    QCOMPARE(store->RecordCount, 0);

    // A later save creates it.
    store = makeStore({{"Bob", ""}});
    QCOMPARE(SaveDataFile(*store, result.file).status, SaveResult::Status::Saved);
    QCOMPARE(readFile(folder.dataFile()), QByteArray("Bob,DONE,\r\n"));
}

// A file that opens but whose reads fail: the system refuses to read a
// process's memory at address 0.
void TestDataFile::readFailure()
{
    ListFolder folder;
    QVERIFY(folder.entered);
    if (!QFile::exists(QStringLiteral("/proc/self/mem")))
        QSKIP("no /proc here");
    // This file of the system counts as a regular one, so the load does not turn it away by its
    // type and meets the failure in the read itself.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), folder.dataFile()));

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*store);
    QCOMPARE(result.status, LoadResult::Status::ReadError);
    QCOMPARE(result.error, QStringLiteral("Input/output error"));
    QCOMPARE(store->RecordCount, 0);
}

void TestDataFile::notAList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder") << "folder" << "it is a folder, not a file";
    QTest::newRow("a named pipe") << "pipe" << "it is a named pipe, not a file";
    QTest::newRow("a device") << "device" << "it is a device, not a file";
    QTest::newRow("a link to a device") << "link to device" << "it is a device, not a file";
    // The size in the message is rounded up, so a single byte over 64 MB already reads as 65 MB.
    QTest::newRow("a file of 64 MB and a byte") << "huge" << "it is 65 MB, far larger than any player list";
    QTest::newRow("a value too long for an entry box") << "long value" << "longer than 32,767 characters";
}

// Whatever lies at the data path that is no player list is neither read
// whole, nor waited on, nor replaced; the load says why, and so does a save.
void TestDataFile::notAList()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    ListFolder folder;
    QVERIFY(folder.entered);
    const QString path = folder.dataFile();
    const QByteArray native = QFile::encodeName(path);
    const QByteArray longValue = "Ann,DONE," + QByteArray(40000, 'e') + "\r\n";
    QString type = kind;
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "pipe") {
        // Nobody writes to this pipe, so a plain open for reading would wait for ever.
        QCOMPARE(mkfifo(native.constData(), 0600), 0);
    } else if (kind.endsWith("device")) {
        // A node of the test's own, with the numbers of the zero device,
        // which could be read for ever.
        const QString node = kind == "device" ? path : folder.parent + QStringLiteral("/zero");
        // Making a device node takes root's rights, and containers often refuse it even then, so a
        // refusal skips the row.
        if (mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            QSKIP("this machine does not let the test make a device node");
        if (node != path) {
            QVERIFY(QFile::link(node, path));
            type = QStringLiteral("link");
        }
    } else if (kind == "huge") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file this way writes no data, so on most file systems it takes up hardly any
        // space.
        QVERIFY(file.resize(64 * 1024 * 1024 + 1));
        type = QStringLiteral("file");
    } else {
        QVERIFY(writeFile(path, longValue));
        type = QStringLiteral("file");
    }
    // For the row with a link this is "link", so the check after the save also shows that the link
    // itself was not replaced.
    const QString typeBefore = fileType(path);

    // Lives to the end of the test and so covers the save as well as the load.
    const Deadline deadline(10);
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<PlayerStore>();
    LoadResult loaded = LoadDataFile(*store);
    QCOMPARE(loaded.status, LoadResult::Status::Refused);
    // Reasons that begin with "it is" must be the whole message. For the long value the message is
    // compared with itself, and the check on the next line does the work.
    QCOMPARE(loaded.error, reason.startsWith("it is") ? reason : loaded.error);
    QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
    QCOMPARE(store->RecordCount, 0);
    QVERIFY2(timer.elapsed() < 2000, "the load took too long");

    store = makeStore({{"Bob", ""}});
    // The save gets the state of the refused load. It must fail with the reason itself, not ask
    // for consent to replace what lies there.
    const SaveResult saved = SaveDataFile(*store, loaded.file);
    QCOMPARE(saved.status, SaveResult::Status::Failed);
    QVERIFY2(saved.error.contains(reason), qPrintable(saved.error));
    QCOMPARE(fileType(path), typeBefore);
    if (kind == "huge")
        QCOMPARE(QFileInfo(path).size(), 64 * 1024 * 1024 + 1);
    if (kind == "long value")
        QCOMPARE(readFile(path), longValue);
    QStringList entries {"lists", "listsdata.dat"};
    if (kind == "link to device")
        entries << "zero";
    // Pipes and devices are listed only with QDir::System. The names come sorted, so "zero", the
    // device the link leads to, is last.
    QCOMPARE(QDir(folder.parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             entries);
}

// A file that could not be read at start-up is not replaced unasked, with
// the empty list the program started with.
void TestDataFile::unreadableFile()
{
    ListFolder folder;
    QVERIFY(folder.entered);
    // A temporary folder is open to its owner alone. Nobody has to enter it and make files in it
    // here, so that only the file's own mode stands in the way.
    QVERIFY(QFile::setPermissions(folder.parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                     | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const QByteArray old("Bob,DONE,\r\n");
    QVERIFY(writeFile(folder.dataFile(), old));
    // 0222 lets anyone write the file but nobody read it.
    QCOMPARE(chmod(QFile::encodeName(folder.dataFile()).constData(), 0222), 0);

    // Declared after the folder, so root's rights are back before the folder is removed. The load
    // and all the saves below run without them.
    Unprivileged unprivileged;
    if (!unprivileged.ok)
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
    // The file cannot be read at this point, so its size stands in for its content.
    QCOMPARE(QFileInfo(folder.dataFile()).size(), old.size());

    // Agreed to, the file is replaced and keeps its mode.
    QCOMPARE(SaveDataFile(*store, result.file, &asked.found).status, SaveResult::Status::Saved);
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(folder.dataFile()).constData(), &info), 0);
    // The mask takes away the bits for the kind of file and leaves the permissions.
    QCOMPARE(info.st_mode & 07777, mode_t(0222));
    // The state now describes the file just written, so no consent is needed, though the file
    // still cannot be read.
    QCOMPARE(SaveDataFile(*store, result.file).status, SaveResult::Status::Saved);
}

void TestDataFile::changedOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<SaveResult::Conflict>("conflict");

    QTest::newRow("appended to") << "append" << SaveResult::Conflict::ChangedSinceRead;
    QTest::newRow("rewritten, same size") << "rewrite" << SaveResult::Conflict::ChangedSinceRead;
    QTest::newRow("replaced by a rename") << "rename" << SaveResult::Conflict::ChangedSinceRead;
    QTest::newRow("made after a start without it") << "create" << SaveResult::Conflict::CreatedSinceStart;
    // The conflict in this row is not looked at, because the test returns before that comparison.
    QTest::newRow("removed") << "remove" << SaveResult::Conflict::ChangedSinceRead;
}

// Another program's change to the file since it was read or saved here is
// not written over unasked; a file that is gone loses nothing.
void TestDataFile::changedOnDisk()
{
    QFETCH(QString, change);
    QFETCH(SaveResult::Conflict, conflict);

    ListFolder folder;
    QVERIFY(folder.entered);
    const QString path = folder.dataFile();
    if (change != "create")
        QVERIFY(writeFile(path, "Ann,DONE,a@x\r\n"));
    // In the "create" row there is no file yet, and the state records that. This is what later
    // tells CreatedSinceStart from ChangedSinceRead.
    DataFileState file = loadState();
    const auto store = makeStore({{"Ann", "a@x"}, {"Bob", ""}});
    // The program's own save is known to it: the next one asks nothing.
    if (change != "create")
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);

    QByteArray other;
    if (change == "append") {
        QFile out(path);
        QVERIFY(out.open(QIODevice::Append));
        QVERIFY(out.write("Cy,DONE,\r\n") > 0);
        out.close();
        other = readFile(path);
    } else if (change == "rewrite") {
        other = readFile(path);
        // The new name is as long as the old one, so the size gives no sign of the change.
        other.replace("Bob", "Kim");
        // File times advance in small steps. The pause makes the time of this write differ from
        // that of the save before it.
        QThread::msleep(5);
        QFile out(path);
        // ReadWrite does not empty the file, so the bytes are written over in place and it remains
        // the same file on disk.
        QVERIFY(out.open(QIODevice::ReadWrite));
        QCOMPARE(out.write(other), other.size());
    } else if (change == "rename") {
        other = "Zed,DONE,\r\n";
        QVERIFY(writeFile(path + ".new", other));
        // A rename puts a different file at the same path, without a write to the old one.
        QCOMPARE(rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == "create") {
        other = "Zed,DONE,\r\n";
        QVERIFY(writeFile(path, other));
    } else {
        QVERIFY(QFile::remove(path));
    }

    if (change == "remove") {
        QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
        QCOMPARE(readFile(path), QByteArray("Ann,DONE,a@x\r\nBob,DONE,\r\n"));
        return;
    }
    const SaveResult asked = SaveDataFile(*store, file);
    QCOMPARE(asked.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(asked.conflict, conflict);
    QCOMPARE(readFile(path), other);
    // Asking must leave nothing behind, so no new copy may lie beside the file.
    QCOMPARE(QDir(folder.parent).entryList(QDir::Files | QDir::Hidden), QStringList {"listsdata.dat"});

    // Consent to replace one file is not consent to replace the next.
    QVERIFY(writeFile(path + ".new", "Later,DONE,\r\n"));
    QCOMPARE(rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    // The consent is tied to the file that asked.found describes. Another one has taken its place
    // since, so the save asks again and gives a new description in again.found.
    const SaveResult again = SaveDataFile(*store, file, &asked.found);
    QCOMPARE(again.status, SaveResult::Status::NeedsConsent);
    QCOMPARE(readFile(path), QByteArray("Later,DONE,\r\n"));

    QCOMPARE(SaveDataFile(*store, file, &again.found).status, SaveResult::Status::Saved);
    QCOMPARE(readFile(path), QByteArray("Ann,DONE,a@x\r\nBob,DONE,\r\n"));
    // After the save agreed to, the state is that of the new file, and the question does not come
    // back.
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
}

// Root saving a user's list leaves it the user's.
void TestDataFile::ownerKept()
{
    if (geteuid() != 0)
        QSKIP("only root can give a file to another user");
    ListFolder folder;
    QVERIFY(folder.entered);
    const QByteArray path = QFile::encodeName(folder.dataFile());
    QVERIFY(writeFile(folder.dataFile(), "Ann,DONE,\r\n"));
    // The numbers need not belong to a user or group on the machine.
    QCOMPARE(chown(path.constData(), 4321, 4322), 0);
    QCOMPARE(chmod(path.constData(), 0640), 0);

    DataFileState file = loadState();
    const auto store = makeStore({{"Ann", ""}, {"Bob", ""}});
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);

    struct stat info {};
    QCOMPARE(stat(path.constData(), &info), 0);
    // The saving process is root, so a new file would be root's by default. Owner, group and mode
    // must all be carried over from the old one.
    QCOMPARE(info.st_uid, uid_t(4321));
    QCOMPARE(info.st_gid, gid_t(4322));
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(readFile(folder.dataFile()), QByteArray("Ann,DONE,\r\nBob,DONE,\r\n"));
}

void TestDataFile::saveRefused_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("othersFile");
    QTest::addColumn<QString>("reason");

    // Where the folder takes no new file, the save fails: writing the file in
    // place would lose the old list to a full disk or a crash.
    QTest::newRow("folder refuses, file writable") << 0555 << 0666 << false << "Permission denied";
    // The file's own mode makes no difference to the reason: 0666 above and 0444 here fail alike,
    // as it is the folder that refuses.
    QTest::newRow("folder refuses, file read-only") << 0555 << 0444 << false << "Permission denied";
    QTest::newRow("folder refuses, no file") << 0555 << -1 << false << "Permission denied";
    // The new file is written, but may not take the place of another's.
    QTest::newRow("sticky folder, another's file") << 01777 << 0666 << true << "Operation not permitted";
}

void TestDataFile::saveRefused()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, othersFile);
    QFETCH(QString, reason);

    // The file is made by whoever runs the test. Only when that is root does it belong to somebody
    // other than the user who saves.
    if (othersFile && geteuid() != 0)
        QSKIP("needs root to own a file for another user");
    ListFolder folder;
    QVERIFY(folder.entered);
    const QByteArray old("Old,DONE,\r\n");
    if (fileMode >= 0) {
        QVERIFY(writeFile(folder.dataFile(), old));
        QCOMPARE(chmod(qPrintable(folder.dataFile()), mode_t(fileMode)), 0);
    }
    // Loaded before the folder is closed and with full rights, so the save fails for the folder
    // and not for a file it does not know.
    DataFileState file = loadState();
    QCOMPARE(chmod(qPrintable(folder.parent), mode_t(folderMode)), 0);
    // An ordinary user could not empty a folder without write permission. The guard runs before
    // the folder is taken down, so the clean-up works even after a failed check.
    const auto writable = qScopeGuard([&] { chmod(qPrintable(folder.parent), 0700); });

    const auto store = makeStore({{"New", ""}});
    SaveResult result;
    {
        // The inner scope ends with the save, so the checks below look at the folder with the
        // rights the test started with.
        Unprivileged unprivileged;
        if (!unprivileged.ok)
            QSKIP("cannot drop root's rights");
        result = SaveDataFile(*store, file);
    }

    QCOMPARE(result.status, SaveResult::Status::Failed);
    QCOMPARE(result.error, reason);
    // A refused save leaves the old list as it was, and where there was none it makes none.
    if (fileMode >= 0)
        QCOMPARE(readFile(folder.dataFile()), old);
    else
        QVERIFY(!QFile::exists(folder.dataFile()));
    QCOMPARE(QDir(folder.parent).entryList(QDir::Files | QDir::Hidden),
             fileMode >= 0 ? QStringList {"listsdata.dat"} : QStringList {});
}

void TestDataFile::writeFailure_data()
{
    QTest::addColumn<int>("limit");

    QTest::newRow("refused at once") << 0;
    // The first write is cut short at the limit, the next one fails.
    QTest::newRow("refused part way") << 100;
}

// A write that the system refuses fails the save; the old file stays and
// the unfinished copy goes.
void TestDataFile::writeFailure()
{
    QFETCH(int, limit);

    ListFolder folder;
    QVERIFY(folder.entered);
    const QByteArray old("Old,DONE,\r\n");
    QVERIFY(writeFile(folder.dataFile(), old));
    DataFileState file = loadState();
    // The alias alone is 500 bytes long, so the list goes well beyond the 100 bytes of the second
    // row.
    const auto store = makeStore({{"Ann", "ann@example.org", QString(500, u'a')}});

    SaveResult result;
    {
        // The limit holds for the whole process, also for a test log written to a file, so it is
        // in force only during the save.
        FileSizeLimit limited {rlim_t(limit)};
        QVERIFY(limited.ok);
        result = SaveDataFile(*store, file);
    }
    QCOMPARE(result.status, SaveResult::Status::Failed);
    QCOMPARE(result.error, QStringLiteral("File too large"));
    QCOMPARE(readFile(folder.dataFile()), old);
    // Hidden files are listed too, so an unfinished copy under a name with a leading dot would
    // show.
    QCOMPARE(QDir(folder.parent).entryList(QDir::Files | QDir::Hidden), QStringList {"listsdata.dat"});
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
    // This is 0711: others may pass through the temporary folder, as nobody must to reach the disk
    // below it, but may not list it.
    QVERIFY(QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ExeGroup | QFile::ExeOther));
    if (geteuid() != 0 || mount("tmpfs", qPrintable(disk), "tmpfs", 0, "size=64k") != 0)
        QSKIP("needs root to mount a small tmpfs");
    bool unmounted = false;
    // Takes the disk away if a check fails on the way. Declared after temp, it runs before the
    // temporary folder is removed.
    const auto unmount = qScopeGuard([&] {
        if (!unmounted)
            umount2(qPrintable(disk), MNT_DETACH);
    });

    const QByteArray old("Old,DONE,\r\n");
    {
        // The working folder lies on the small disk as well. The scope makes sure the process has
        // left it before the disk is unmounted, which would otherwise be refused as busy.
        ListFolder folder(disk);
        QVERIFY(folder.entered);
        QVERIFY(writeFile(folder.dataFile(), old));
        QVERIFY(QFile::setPermissions(folder.dataFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                             | QFile::WriteGroup | QFile::ReadOther
                                                             | QFile::WriteOther));
        DataFileState file = loadState();
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Without a buffer, each block goes straight to the disk. The loop ends with the first one
        // that is refused or cut short, when the 64 KB are used up.
        while (filler.write(QByteArray(4096, 'f')) == 4096) { }
        filler.close();

        auto store = std::make_unique<PlayerStore>();
        // The store is filled by reading a made-up list: for 101 players with 101 aliases each,
        // that is far more than the disk holds.
        ReadPlayers(fullList(players, PlayerStore::MaxAliases), *store);

        SaveResult result;
        if (inPlace) {
            QVERIFY(QFile::setPermissions(disk, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            // Root would get past the mode 0555 set on the folder, and the save would then meet
            // the full disk instead.
            Unprivileged unprivileged;
            QVERIFY(unprivileged.ok);
            result = SaveDataFile(*store, file);
        } else {
            result = SaveDataFile(*store, file);
        }

        QCOMPARE(result.status, SaveResult::Status::Failed);
        // A folder that takes no new file refuses the save before the disk
        // can fill, so the old list is never half overwritten.
        QCOMPARE(result.error, inPlace ? QStringLiteral("Permission denied") : QStringLiteral("No space left on device"));
        QCOMPARE(readFile(folder.dataFile()), old);
        // The filler and the old list are still there and no partial new file is, so the failed
        // save took up no room that stays.
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"filler", "lists", "listsdata.dat"}));
    }
    // Unlike the detaching in the guard, a plain umount fails while anything on the disk is open,
    // so it also shows that the save closed its files.
    unmounted = umount(qPrintable(disk)) == 0;
    QVERIFY(unmounted);
}

void TestDataFile::symlinkKeepsLinkAndPermissions()
{
    ListFolder folder;
    QVERIFY(folder.entered);
    const QString target = folder.parent + QStringLiteral("/real.dat");
    QVERIFY(writeFile(target, "Old,DONE,\r\n"));
    // QFile::permissions() reports the rights of the current user beside those of the owner, so
    // both are named for the comparison at the end. The mode itself is 0640.
    const QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    // A relative link, as a user makes one with ln -s.
    QVERIFY(QFile::link(QStringLiteral("real.dat"), folder.dataFile()));

    DataFileState file = loadState();
    QCOMPARE(file.seen, DataFileState::Seen::Read);
    const auto store = makeStore({{"New", ""}});
    const SaveResult result = SaveDataFile(*store, file);
    QVERIFY2(result.status == SaveResult::Status::Saved, qPrintable(result.error));

    // A new file renamed onto the link's own path would replace the link. It has to take the place
    // of the target instead.
    QVERIFY(QFileInfo(folder.dataFile()).isSymLink());
    // Qt gives the target as a full path, though the link itself holds only "real.dat".
    QCOMPARE(QFileInfo(folder.dataFile()).symLinkTarget(), target);
    QCOMPARE(readFile(target), QByteArray("New,DONE,\r\n"));
    QCOMPARE(QFile::permissions(target), permissions);
    // The link's target is what the program knows: the next save asks nothing.
    QCOMPARE(SaveDataFile(*store, file).status, SaveResult::Status::Saved);
}

// Runs the tests without a window system, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
