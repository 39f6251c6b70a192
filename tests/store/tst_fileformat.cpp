// SPDX-License-Identifier: MIT
// The data file's format in memory: what the reader makes of any bytes, what
// it refuses, how much it keeps, and the bytes the writer makes of a store.
#include "datafile.h"
#include "players.h"

#include <QStringDecoder>
#include <QTest>

#include <memory>

namespace {

const FileFormat Utf8 {TextEncoding::Utf8, false};
const FileFormat Utf8Bom {TextEncoding::Utf8, true};
const FileFormat Windows1252 {TextEncoding::Windows1252, false};
const FileFormat Utf16LE {TextEncoding::Utf16LE, true};
const FileFormat Utf16BE {TextEncoding::Utf16BE, true};

// Where reading the bytes a few at a time, as a large file is read, makes
// anything other than reading them whole: the store's every slot, the
// counts, the format and a refusal's reason. Empty where nothing differs.
QString blockDifference(QByteArrayView bytes)
{
    auto whole = std::make_unique<PlayerStore>();
    const ReadResult expected = ::readPlayers(bytes, *whole);
    for (const qsizetype size : {1, 2, 3, 7}) {
        auto store = std::make_unique<PlayerStore>();
        const ReadResult read = ::readPlayers(bytes, *store, size);
        const QString in = QStringLiteral("in blocks of %1: ").arg(size);
        if (read.refused != expected.refused || read.error != expected.error)
            return in
                + QStringLiteral("refused %1 (%2), not %3 (%4)")
                      .arg(read.refused)
                      .arg(read.error)
                      .arg(expected.refused)
                      .arg(expected.error);
        if (read.format != expected.format)
            return in
                + QStringLiteral("read as encoding %1 with mark %2, not %3 with %4")
                      .arg(int(read.format.encoding))
                      .arg(read.format.byteOrderMark)
                      .arg(int(expected.format.encoding))
                      .arg(expected.format.byteOrderMark);
        if (read.playersLeftOut != expected.playersLeftOut
            || read.aliasesLeftOut != expected.aliasesLeftOut)
            return in
                + QStringLiteral("%1 players and %2 aliases left out, not %3 and %4")
                      .arg(read.playersLeftOut)
                      .arg(read.aliasesLeftOut)
                      .arg(expected.playersLeftOut)
                      .arg(expected.aliasesLeftOut);
        if (const QString difference = storeDifference(*store, *whole); !difference.isEmpty())
            return in + difference;
    }
    return {};
}

} // namespace

class tst_FileFormat : public QObject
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
    void readInBlocks_data();
    void readInBlocks();
    void abandonedRead_data();
    void abandonedRead();
};

void tst_FileFormat::readPlayers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Players>("players");
    QTest::addColumn<FileFormat>("format");

    QTest::newRow("empty file") << QByteArray() << Players {} << Utf8;
    QTest::newRow("no aliases, empty e-mail")
        << QByteArray("Bob,DONE,\r\n") << Players {{"Bob", ""}} << Utf8;
    QTest::newRow("aliases in order") << QByteArray("Ann,Red,Blue,DONE,No Email\r\n")
                                      << Players {{"Ann", "No Email", {"Red", "Blue"}}} << Utf8;
    QTest::newRow("several players")
        << QByteArray("Ann,Red,DONE,ann@example.org\r\nBob,DONE,\r\nCy,x,y,z,DONE,cy@x\r\n")
        << Players {{"Ann", "ann@example.org", {"Red"}},
                    {"Bob", ""},
                    {"Cy", "cy@x", {"x", "y", "z"}}}
        << Utf8;
    QTest::newRow("only the marker ends the aliases")
        << QByteArray("DONE,done,Done,DONE,DONE\r\n")
        << Players {{"DONE", "DONE", {"done", "Done"}}} << Utf8;
    QTest::newRow("comma and line end alike")
        << QByteArray("Ann\r\nRed,Blue\nDONE\rNo Email\r\nBob,DONE,\r\n")
        << Players {{"Ann", "No Email", {"Red", "Blue"}}, {"Bob", ""}} << Utf8;
    QTest::newRow("lone LF") << QByteArray("Ann,DONE,a\nBob,DONE,b\n")
                             << Players {{"Ann", "a"}, {"Bob", "b"}} << Utf8;
    QTest::newRow("lone CR") << QByteArray("Ann,DONE,a\rBob,DONE,b\r")
                             << Players {{"Ann", "a"}, {"Bob", "b"}} << Utf8;
    QTest::newRow("empty lines skipped")
        << QByteArray("\r\n\r\nAnn,DONE,a\r\n\r\n\n\rBob,DONE,\r\n\r\n")
        << Players {{"Ann", "a"}, {"Bob", ""}} << Utf8;
    QTest::newRow("last line without line end")
        << QByteArray("Ann,DONE,a\r\nBob,DONE,b") << Players {{"Ann", "a"}, {"Bob", "b"}} << Utf8;
    // A comma ends a field only where another may follow.
    QTest::newRow("comma at the very end")
        << QByteArray("Ann,DONE,a\r\nBob,DONE,b,") << Players {{"Ann", "a"}, {"Bob", "b"}} << Utf8;
    QTest::newRow("comma at the very end, Windows-1252")
        << QByteArray("Zo\xeb,DONE,b,") << Players {{"Zo\u00eb", "b"}} << Windows1252;
    QTest::newRow("comma at the very end, UTF-16")
        << utf16File(QStringLiteral("Ann,DONE,a,"), TextEncoding::Utf16LE) << Players {{"Ann", "a"}}
        << Utf16LE;
    QTest::newRow("comma before the last line end")
        << QByteArray("Ann,DONE,a,\r\n") << Players {{"Ann", "a"}, {"", ""}} << Utf8;
    QTest::newRow("cut off after the marker")
        << QByteArray("Ann,Red,DONE") << Players {{"Ann", "", {"Red"}}} << Utf8;
    QTest::newRow("cut off in the aliases")
        << QByteArray("Ann,DONE,a\r\nBob,Red,Blue")
        << Players {{"Ann", "a"}, {"Bob", "", {"Red", "Blue"}}} << Utf8;
    QTest::newRow("cut off after the name")
        << QByteArray("Ann,DONE,a\r\nBob") << Players {{"Ann", "a"}, {"Bob", ""}} << Utf8;
    QTest::newRow("empty fields") << QByteArray(",,DONE,\r\n") << Players {{"", "", {""}}} << Utf8;
    QTest::newRow("NUL bytes") << QByteArray("A\0n,R\0,DONE,\0\r\n", 15)
                               << Players {{QString::fromUtf16(u"A\0n", 3),
                                            QString::fromUtf16(u"\0", 1),
                                            {QString::fromUtf16(u"R\0", 2)}}}
                               << Utf8;
    QTest::newRow("garbage") << QByteArray("\x81\xff\xfe,\r\r\n,DONE\n\n\x81")
                             << Players {{"\u0081\u00ff\u00fe", "\u0081", {"", ""}}} << Windows1252;
    QTest::newRow("the longest value an entry box holds")
        << QByteArray(32767, 'x') + ",DONE,e\r\n"
        << Players {{QString(32767, u'x'), "e"}} << Utf8;
    QTest::newRow("the longest value, in three bytes a character")
        << QString(32767, u'\u20ac').toUtf8() + ",DONE,e\r\n"
        << Players {{QString(32767, u'\u20ac'), "e"}} << Utf8;
    QTest::newRow("UTF-8") << QByteArray(
        "Zo\xc3\xab,\xc3\x85ngstr\xc3\xb6m,DONE,\xe2\x82\xac@x\r\n")
                           << Players {{"Zo\u00eb", "\u20ac@x", {"\u00c5ngstr\u00f6m"}}} << Utf8;
    QTest::newRow("Windows-1252") << QByteArray("Zo\xeb,\x80uro,DONE,z\r\n")
                                  << Players {{"Zo\u00eb", "z", {"\u20acuro"}}} << Windows1252;
    QTest::newRow("UTF-8 sequence cut off at the end")
        << QByteArray("Ann,DONE,Caf\xc3") << Players {{"Ann", "Caf\u00c3"}} << Windows1252;
    // Each field is read in the encoding it is valid in; such a file is
    // written back as UTF-8.
    QTest::newRow("UTF-8 with one Windows-1252 line")
        << QByteArray(
               "Zo\xc3\xab,DONE,\r\nJos\xe9,K\xf6nig,DONE,\r\n\xc3\x85sa,DONE,\xe2\x82\xac\r\n")
        << Players {{"Zo\u00eb", ""}, {"Jos\u00e9", "", {"K\u00f6nig"}}, {"\u00c5sa", "\u20ac"}}
        << Utf8;
    QTest::newRow("UTF-8 byte-order mark, not part of the name")
        << QByteArray("\xef\xbb\xbf"
                      "Ann,DONE,\r\n")
        << Players {{"Ann", ""}} << Utf8Bom;
    QTest::newRow("U+FEFF inside a value is text")
        << QByteArray("Ann,\xef\xbb\xbf"
                      "x,DONE,\r\n")
        << Players {{"Ann", "", {QChar(0xfeff) + QStringLiteral("x")}}} << Utf8;
    QTest::newRow("UTF-16 LE") << utf16File(
        QStringLiteral("Zo\u00eb,\U0001F600,DONE,z@x\r\nBob,DONE,\r\n"), TextEncoding::Utf16LE)
                               << Players {{"Zo\u00eb", "z@x", {"\U0001F600"}}, {"Bob", ""}}
                               << Utf16LE;
    QTest::newRow("UTF-16 BE") << utf16File(QStringLiteral("\u0141ukasz,DONE,\r\n"),
                                            TextEncoding::Utf16BE)
                               << Players {{"\u0141ukasz", ""}} << Utf16BE;
    QTest::newRow("UTF-16, only the mark") << QByteArray("\xff\xfe") << Players {} << Utf16LE;
}

void tst_FileFormat::readPlayers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Players, players);
    QFETCH(FileFormat, format);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ::readPlayers(bytes, *store);

    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(playersOf(*store), players);
    QCOMPARE(result.file.format.encoding, format.encoding);
    QCOMPARE(result.file.format.byteOrderMark, format.byteOrderMark);
    QCOMPARE(result.playersLeftOut, 0);
    QCOMPARE(result.aliasesLeftOut, 0);
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::fieldEncoding_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");

    // Valid UTF-8 at the edges of each sequence length.
    QTest::newRow("two bytes, lowest")
        << QByteArray("\xc2\x80") << QStringLiteral("\u0080") << TextEncoding::Utf8;
    QTest::newRow("three bytes, lowest")
        << QByteArray("\xe0\xa0\x80") << QStringLiteral("\u0800") << TextEncoding::Utf8;
    QTest::newRow("below the surrogates")
        << QByteArray("\xed\x9f\xbf") << QStringLiteral("\ud7ff") << TextEncoding::Utf8;
    QTest::newRow("above the surrogates")
        << QByteArray("\xee\x80\x80") << QStringLiteral("\ue000") << TextEncoding::Utf8;
    QTest::newRow("noncharacter U+FFFF")
        << QByteArray("\xef\xbf\xbf") << QString(QChar(0xffff)) << TextEncoding::Utf8;
    QTest::newRow("four bytes, lowest")
        << QByteArray("\xf0\x90\x80\x80") << QStringLiteral("\U00010000") << TextEncoding::Utf8;
    QTest::newRow("four bytes, highest")
        << QByteArray("\xf4\x8f\xbf\xbf") << QStringLiteral("\U0010ffff") << TextEncoding::Utf8;
    QTest::newRow("every length in one value")
        << QByteArray("a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80z")
        << QStringLiteral("a\u00e4\u20ac\U0001F600z") << TextEncoding::Utf8;
    // As the last value of the file, it is fifteen bytes long with its "e".
    QTest::newRow("fourteen bytes") << QByteArray("\xc3\xa4"
                                                  "bcdefghijklm")
                                    << QStringLiteral("\u00e4bcdefghijklm") << TextEncoding::Utf8;
    QTest::newRow("seventeen bytes")
        << QByteArray("abcdefghijklmno\xc3\xa4") << QStringLiteral("abcdefghijklmno\u00e4")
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
        "\xe2\x82(",        // three bytes cut short inside the value
        "\xf0\x9f\x98(",    // four bytes cut short inside the value
        "\xc3",             // two bytes cut short by the value's end
        "\xe2\x82",         // three bytes cut short by the value's end
        "\xf0\x9f\x98",     // four bytes cut short by the value's end
        "\xc3\xa4\xa4",     // one continuation too many
        "\xff",
    };
    QStringDecoder windows("windows-1252", QStringDecoder::Flag::Stateless);
    QVERIFY(windows.isValid());
    for (const QByteArray &field : invalid)
        QTest::newRow(("not UTF-8: " + field.toHex(' ')).constData())
            << field << QString(windows.decode(field)) << TextEncoding::Windows1252;
    QByteArray added;
    for (int byte = 0x80; byte < 0xa0; ++byte)
        added += char(byte);
    QTest::newRow("what Windows-1252 adds to Latin-1")
        << added << QString(windows.decode(added)) << TextEncoding::Windows1252;
    QVERIFY(!windows.hasError());
}

// Each value is decoded on its own, whatever stands around it, also at the
// very end of the file: the bytes are held in a buffer of their exact size,
// so that the address sanitizer sees a read past the last value.
void tst_FileFormat::fieldEncoding()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);

    const QByteArray file = "Ann,x" + field + "y,DONE,e" + field;
    const auto bytes = std::make_unique<char[]>(std::size_t(file.size()));
    std::copy(file.begin(), file.end(), bytes.get());
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ::readPlayers(QByteArrayView(bytes.get(), file.size()), *store);

    QCOMPARE(result.status, LoadResult::Status::Loaded);
    const Players expected {{"Ann", "e" + text, {"x" + text + "y"}}};
    QCOMPARE(playersOf(*store), expected);
    QCOMPARE(result.file.format.encoding, encoding);
    const QString inBlocks = blockDifference(QByteArrayView(bytes.get(), file.size()));
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::valuesOfEveryLength_data()
{
    QTest::addColumn<FileFormat>("format");
    QTest::newRow("UTF-8") << Utf8;
    QTest::newRow("Windows-1252") << Windows1252;
}

// The reader looks at many bytes at once to find where values end and
// whether they are plain ASCII. Whatever their length and wherever their
// one letter that is not stands, each value reads as itself, and one of
// plain ASCII before it is not taken for another encoding.
void tst_FileFormat::valuesOfEveryLength()
{
    QFETCH(FileFormat, format);

    Players players;
    for (int length = 1; length <= 40; ++length) {
        Player player {
            QStringLiteral("Player%1").arg(length), QStringLiteral("e@x"), {QString(length, u'a')}};
        for (int at = 0; at < length; ++at) {
            QString value(length, u'b');
            value[at] = QChar(0xe9);
            player.aliases << value;
        }
        players << player;
    }
    FileFormat written = format;
    const QByteArray bytes = ::writePlayers(*makeStore(players), written);
    QCOMPARE(written, format);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ::readPlayers(bytes, *store);
    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(playersOf(*store), players);
    QCOMPARE(result.file.format, format);
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::refusedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QString tooLong = QStringLiteral("longer than 32,767 characters");
    const QByteArray x(32768, 'x');
    QTest::newRow("a name too long for its box") << "Ann,DONE,\r\n" + x + ",DONE,\r\n" << tooLong;
    QTest::newRow("an alias too long") << "Ann,a,b," + x + ",DONE,\r\n" << tooLong;
    QTest::newRow("an e-mail too long") << "Ann,DONE,a\r\nBob,DONE," + x + "\r\n" << tooLong;
    QTest::newRow("a UTF-8 value too long") << "Ann," + QString(32768, u'\u00e9').toUtf8()
            + ",DONE,\r\n" << tooLong;
    const QByteArray list = listFile(numberedPlayers(100, 101));
    QTest::newRow("a value too long after a list's worth of others") << list + "Ann,a,b," + x
            + ",DONE,\r\n" << tooLong;
    QTest::newRow("a value too long before a list's worth of others")
        << "Ann,a,b," + x + ",DONE,\r\n" + list << tooLong;
    QTest::newRow("a UTF-8 value too long before a list's worth of others")
        << "Ann,\xc3\xa9," + QString(32768, u'\u00e9').toUtf8() + ",DONE,\r\n" + list << tooLong;
    QTest::newRow("a value three times too long in bytes")
        << "Ann," + QByteArray(3 * 32767 + 1, '\xe9') + ",DONE,\r\n"
        << tooLong;
    QTest::newRow("UTF-16 cut off in a character") << QByteArray("\xff\xfe"
                                                                 "A\0B",
                                                                 5)
                                                   << "not valid UTF-16";
    QTest::newRow("UTF-16 with half a surrogate pair")
        << QByteArray("\xfe\xff\0A\xd8\x3d\0,\0D\0O\0N\0E\0,", 18) << "not valid UTF-16";
    // Half a pair refuses the file even where nothing is kept, and weighs
    // more than a value too long.
    const QString halfPair(QChar(0xd83d));
    QTest::newRow("UTF-16 with half a pair in a player left out") << utf16File(
        QString::fromUtf8(listFile(numberedPlayers(101, 1))) + "Cy," + halfPair + ",DONE,\r\n",
        TextEncoding::Utf16LE) << "not valid UTF-16";
    QTest::newRow("UTF-16 with half a pair in an alias left out") << utf16File(
        "Ann," + QString("a,").repeated(101) + halfPair + ",DONE,\r\n", TextEncoding::Utf16BE)
                                                                  << "not valid UTF-16";
    QTest::newRow("UTF-16 with half a pair after a value too long")
        << utf16File("Ann," + QString(32768, u'x') + ",DONE,\r\nBob," + halfPair + ",DONE,\r\n",
                     TextEncoding::Utf16LE)
        << "not valid UTF-16";
}

// What the program could not show and save back whole is not taken at all.
void tst_FileFormat::refusedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = ::readPlayers(bytes, *store);
    QCOMPARE(result.status, LoadResult::Status::Refused);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QCOMPARE(store->RecordCount, 0);
    const auto empty = std::make_unique<PlayerStore>();
    const QString kept = storeDifference(*store, *empty);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::capacity_data()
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

void tst_FileFormat::capacity()
{
    QFETCH(int, players);
    QFETCH(int, aliases);
    QFETCH(int, playersLeftOut);
    QFETCH(int, aliasesLeftOut);

    auto store = std::make_unique<PlayerStore>();
    const QByteArray bytes = listFile(numberedPlayers(players, aliases));
    const LoadResult result = ::readPlayers(bytes, *store);
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));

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

void tst_FileFormat::writePlayers_data()
{
    QTest::addColumn<Players>("players");
    QTest::addColumn<FileFormat>("asked");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileFormat>("written");

    QTest::newRow("empty store") << Players {} << Utf8 << QByteArray() << Utf8;
    QTest::newRow("no aliases, empty e-mail")
        << Players {{"Bob", ""}} << Utf8 << QByteArray("Bob,DONE,\r\n") << Utf8;
    QTest::newRow("aliases in slot order") << Players {{"Ann", "No Email", {"Red", "Blue"}}} << Utf8
                                           << QByteArray("Ann,Red,Blue,DONE,No Email\r\n") << Utf8;
    QTest::newRow("players in order")
        << Players {{"Ann", "a@x", {"Red"}}, {"Bob", ""}, {"Cy", "c", {"x", "y", "z"}}} << Utf8
        << QByteArray("Ann,Red,DONE,a@x\r\nBob,DONE,\r\nCy,x,y,z,DONE,c\r\n") << Utf8;
    QTest::newRow("values as they stand") << Players {{" Ann ", "\"q\"", {"DONE"}}} << Utf8
                                          << QByteArray(" Ann ,DONE,DONE,\"q\"\r\n") << Utf8;
    QTest::newRow("UTF-8") << Players {{"Zo\u00eb", "\u20ac", {"\u00c5"}}} << Utf8
                           << QByteArray("Zo\xc3\xab,\xc3\x85,DONE,\xe2\x82\xac\r\n") << Utf8;
    QTest::newRow("UTF-8 with its byte-order mark") << Players {{"Ann", ""}} << Utf8Bom
                                                    << QByteArray("\xef\xbb\xbf"
                                                                  "Ann,DONE,\r\n")
                                                    << Utf8Bom;
    QTest::newRow("Windows-1252 kept")
        << Players {{"Zo\u00eb", "\u20ac", {"\u00c5"}}} << Windows1252
        << QByteArray("Zo\xeb,\xc5,DONE,\x80\r\n") << Windows1252;
    QTest::newRow("value outside Windows-1252 makes the whole file UTF-8")
        << Players {{"Zo\u00eb", ""}, {"\u0141ukasz", ""}} << Windows1252
        << QByteArray("Zo\xc3\xab,DONE,\r\n\xc5\x81ukasz,DONE,\r\n") << Utf8;
    // In Windows-1252, "Ã«" is the bytes of "ë" in UTF-8: it would load as that.
    QTest::newRow("Windows-1252 value that would read as UTF-8 makes the file UTF-8")
        << Players {{"Jos\u00e9", ""}, {"\u00c3\u00ab", ""}} << Windows1252
        << QByteArray("Jos\xc3\xa9,DONE,\r\n\xc3\x83\xc2\xab,DONE,\r\n") << Utf8;
    QTest::newRow("a first name beginning with U+FEFF gets a byte-order mark before it")
        << Players {{QChar(0xfeff) + QStringLiteral("Ann"), ""}} << Utf8
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                      "Ann,DONE,\r\n")
        << Utf8Bom;
    QTest::newRow("Windows-1252 that would begin like UTF-16 is written as UTF-8")
        << Players {{"\u00ff\u00feJos\u00e9", ""}} << Windows1252
        << QByteArray("\xc3\xbf\xc3\xbeJos\xc3\xa9,DONE,\r\n") << Utf8;
    QTest::newRow("UTF-16 LE") << Players {{"Zo\u00eb", "", {"\U0001F600"}}} << Utf16LE
                               << utf16File(QStringLiteral("Zo\u00eb,\U0001F600,DONE,\r\n"),
                                            TextEncoding::Utf16LE)
                               << Utf16LE;
    QTest::newRow("UTF-16 BE") << Players {{"Ann", "a@x"}} << Utf16BE
                               << utf16File(QStringLiteral("Ann,DONE,a@x\r\n"),
                                            TextEncoding::Utf16BE)
                               << Utf16BE;
}

void tst_FileFormat::writePlayers()
{
    QFETCH(Players, players);
    QFETCH(FileFormat, asked);
    QFETCH(QByteArray, bytes);
    QFETCH(FileFormat, written);

    auto store = makeStore(players);
    // Slots beyond the counts may hold leftovers; they are never written.
    for (int p = 0; p <= store->RecordCount; ++p)
        store->PlayerAlias[p][store->AliasCount[p]] = QStringLiteral("leftover");
    store->PlayerName[store->RecordCount] = QStringLiteral("unused");

    FileFormat format = asked;
    QCOMPARE(::writePlayers(*store, format), bytes);
    QCOMPARE(format, written);
}

void tst_FileFormat::roundTrip_data()
{
    QTest::addColumn<FileFormat>("format");
    QTest::newRow("UTF-8") << Utf8;
    QTest::newRow("UTF-8 with a byte-order mark") << Utf8Bom;
    QTest::newRow("Windows-1252") << Windows1252;
    QTest::newRow("UTF-16 LE") << Utf16LE;
    QTest::newRow("UTF-16 BE") << Utf16BE;
}

void tst_FileFormat::roundTrip()
{
    QFETCH(FileFormat, format);
    const Players players {
        {"Ann", "No Email", {"Red", "Blue"}},
        {"Bob", ""},
        {"DONE", "DONE", {"done"}},
        {"Zo\u00eb", "zo\u00eb@example.org", {"\u20acuro", "Caf\u00e9"}},
        {"Eve", "", {""}},
    };
    const auto store = makeStore(players);

    FileFormat written = format;
    const QByteArray bytes = ::writePlayers(*store, written);
    QCOMPARE(written, format);
    auto loaded = std::make_unique<PlayerStore>();
    const LoadResult result = ::readPlayers(bytes, *loaded);
    QCOMPARE(result.file.format, format);
    QCOMPARE(playersOf(*loaded), players);
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::readInBlocks_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("a comma before line ends, in a player and at the start")
        << QByteArray(",\r\nAnn,\r\nRed,,\r\n\r\nDONE,\r\n\r\n,\nBob,DONE\r,\r\n");
    QTest::newRow("runs of line ends") << QByteArray("\r\n\n\rAnn\r\n\r\n\r\nRed\n\n\r\r"
                                                     "DONE\r\n\r\ne\r\n\r\n\r\n\r\n");
    QTest::newRow("a comma after a byte-order mark")
        << QByteArray("\xef\xbb\xbf,\r\nAnn,DONE,\r\n");
    QTest::newRow("only a byte-order mark") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("half a byte-order mark") << QByteArray("\xef\xbb");
    QTest::newRow("a byte-order mark's bytes at a line's start")
        << QByteArray("Ann,DONE,\r\n\xef\xbb\xbf"
                      "Bob,\xef\xbb\xbf,DONE,\r\n");
    QTest::newRow("UTF-8 sequences of every length")
        << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80,\xf0\x9f\x98\x80\xc3\xa4,DONE,"
                      "\xe2\x82\xac\r\n");
    // Only the values kept decide between UTF-8 and Windows-1252.
    QTest::newRow("Windows-1252 only in an alias left out")
        << listFile(numberedPlayers(1, 101)).replace("DONE", "x\xe9,DONE");
    QTest::newRow("Windows-1252 only in a player left out")
        << listFile(numberedPlayers(101, 1)) + "Zo\xeb,DONE,\r\n";
    QTest::newRow("UTF-8, then Windows-1252 far into the file")
        << "Zo\xc3\xab,DONE,\r\n" + listFile(numberedPlayers(20, 5)) + "Jos\xe9,DONE,\r\n";
    QTest::newRow("Windows-1252, then UTF-8 far into the file")
        << "Jos\xe9,DONE,\r\n" + listFile(numberedPlayers(20, 5)) + "Zo\xc3\xab,DONE,\r\n";
    QTest::newRow("UTF-16 LE, separators and a pair cut everywhere")
        << utf16File(QStringLiteral(",\r\nAnn,\r\n\U0001F600,,DONE\r\n\r\n\U0001F600\r\nBob"),
                     TextEncoding::Utf16LE);
    QTest::newRow("UTF-16 BE, separators and a pair cut everywhere") << utf16File(
        QStringLiteral("\r\nAnn\U0001F600,Red,\r\nDONE,\U0001F600,"), TextEncoding::Utf16BE);
    // A comma's first byte in UTF-16 BE is zero: so is a NUL's.
    // Read from an odd byte, these characters' bytes would hold a comma and
    // line ends in either byte order.
    const QString lookalikes = QStringLiteral("A\u2c00\u0d00\u0a00\u2c00B,\u2c00\u2c00,DONE,"
                                              "\u0a00\u0d00\u2c00\r\nC\u0d00\u2c00");
    QTest::newRow("UTF-16 LE, separators' bytes inside other characters")
        << utf16File(lookalikes, TextEncoding::Utf16LE);
    QTest::newRow("UTF-16 BE, separators' bytes inside other characters")
        << utf16File(lookalikes, TextEncoding::Utf16BE);
    QTest::newRow("UTF-16 cut off in a character, far into the file")
        << utf16File(QString::fromUtf8(listFile(numberedPlayers(3, 3))), TextEncoding::Utf16LE)
            + "A";
    QTest::newRow("UTF-16 with half a pair at the very end")
        << utf16File(QStringLiteral("Ann,DONE,") + QChar(0xd83d), TextEncoding::Utf16BE);
    QTest::newRow("a value too long, cut off by the end of the file")
        << "Ann,DONE,\r\nBob," + QByteArray(32768, 'x');
    QTest::newRow("a value that just fits, over many blocks")
        << "Ann," + QByteArray(32767, 'x') + ",DONE," + QByteArray(32767, 'y');
}

// Cut into blocks anywhere, even inside a separator, a mark or a character,
// the bytes read as they read whole.
void tst_FileFormat::readInBlocks()
{
    QFETCH(QByteArray, bytes);
    const QString inBlocks = blockDifference(bytes);
    QVERIFY2(inBlocks.isEmpty(), qPrintable(inBlocks));
}

void tst_FileFormat::abandonedRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("read"); // how many bytes came before the read stopped

    const QByteArray list = listFile(numberedPlayers(5, 3));
    QTest::newRow("8-bit list, stopped halfway") << list << list.size() / 2;
    QTest::newRow("UTF-16 list, stopped halfway")
        << utf16File(QString::fromUtf8(list), TextEncoding::Utf16BE) << list.size();
    QTest::newRow("stopped in the first player") << list << qsizetype(8);
}

// A file that could not be read to its end leaves nothing of it in the store.
void tst_FileFormat::abandonedRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, read);

    auto store = std::make_unique<PlayerStore>();
    PlayerReader reader(*store);
    reader.add(QByteArrayView(bytes).first(read));
    QVERIFY(!store->PlayerName[0].isEmpty());
    reader.abandon();
    const auto empty = std::make_unique<PlayerStore>();
    const QString kept = storeDifference(*store, *empty);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));
}

QTEST_GUILESS_MAIN(tst_FileFormat)
#include "tst_fileformat.moc"
