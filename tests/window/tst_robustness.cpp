// SPDX-License-Identifier: MIT
// Hostile input through the real window: whatever the user types or pastes
// and whatever the data file holds, the file that a save writes loads back
// as exactly the list the window holds.
#include "datafile.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "windowfixture.h"

#include <QtTest>

#include <memory>

namespace {

// How the user puts the value into a box: key by key, or pasted over what
// the box held.
enum class Entry { Typed, Pasted };

} // namespace

Q_DECLARE_METATYPE(Entry)

class tst_Robustness : public QObject
{
    Q_OBJECT

private slots:
    void hostileInput_data();
    void hostileInput();
};

void tst_Robustness::hostileInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("value");

    const QByteArray two = "Ann,Red,Blue,DONE,a@x\r\nBob,DONE,\r\n";
    QTest::newRow("comma typed") << two << Entry::Typed << "a,b,c";
    QTest::newRow("line breaks pasted") << two << Entry::Pasted << "x\ny\r\nz\rw";
    QTest::newRow("alias DONE") << two << Entry::Typed << "DONE";
    QTest::newRow("1 MB pasted") << two << Entry::Pasted << QString(1 << 20, QLatin1Char('m'));
    QTest::newRow("NUL and control characters pasted")
        << two << Entry::Pasted
        << QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\t\x1b\x7f") + QChar(0x85) + "c";
    QTest::newRow("a 102nd player") << listFile(numberedPlayers(101, 1)) << Entry::Typed << "Extra";
    QTest::newRow("a 102nd alias") << listFile(numberedPlayers(3, 101)) << Entry::Typed << "Extra";
    QTest::newRow("invalid UTF-8 in the file")
        << QByteArray("Jos\xe9,K\xf6nig,DONE,\x80uro\r\nZo\xc3,\xff\xfe,DONE,\r\n") << Entry::Typed
        << QStringLiteral("\u00e9t\u00e9 \u00d8\u2022");
}

// The value goes into every box of both panels (name, e-mail and a pending
// alias of a new player; an alias and the e-mail of player 1), then the
// list is saved: the file must load back as exactly what the window holds.
void tst_Robustness::hostileInput()
{
    QFETCH(QByteArray, file);
    QFETCH(Entry, entry);
    QFETCH(QString, value);

    const auto put = [&](WindowFixture &program, const char *box) {
        if (entry == Entry::Pasted)
            program.paste(box, value);
        else
            program.type(box, value, Typing::Replace);
    };

    WindowFixture program;
    MessageBoxAnswerer answerer;
    QVERIFY(program.start(file));
    QVERIFY(program.runQueuedCalls());
    const int before = program.store().RecordCount;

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
    QVERIFY(program.store().DataChanged);

    program.trigger("mSave");
    QTRY_VERIFY2_WITH_TIMEOUT(!program.store().DataChanged,
                              qPrintable(answerer.summaries().join(QLatin1Char('\n'))), WaitMs);

    // What a fresh start would load from the data file, against the window's list.
    const PlayerStore &held = program.store();
    QVERIFY(held.RecordCount >= before);
    QVERIFY(held.RecordCount <= PlayerStore::MaxPlayers);
    for (int p = 0; p < held.RecordCount; ++p)
        QVERIFY(held.AliasCount[p] <= PlayerStore::MaxAliases);
    auto loaded = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*loaded);
    QCOMPARE(result.status, LoadResult::Status::Loaded);
    QCOMPARE(result.playersLeftOut, 0);
    QCOMPARE(result.aliasesLeftOut, 0);
    QCOMPARE(playersOf(*loaded), playersOf(held));
}

QTEST_MAIN(tst_Robustness)
#include "tst_robustness.moc"
