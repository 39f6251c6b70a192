// SPDX-License-Identifier: MIT
// The New Player panel, driven as a user would: typing, Enter, the buttons
// and the message boxes.
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "sortedlistwidget.h"
#include "windowfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Qt Test cases that build a list of pending aliases, take entries out of it, and turn it with a
// name and an e-mail into a stored player or have that refused. A slot ending in _data fills a
// table, and the slot of the same name runs once per row, with init and cleanup around each run so
// that rows share nothing. Input goes through small helpers to the real controls; results are read
// back from the widgets, the PlayerStore and the boxes the answerer has seen. Typing an alias
// already sets DataChanged, so tests clear that flag just before the action they judge.
const QString NameFound = QStringLiteral("Player Found: Name already in database.");
const QString NoName = QStringLiteral("No Name: Please enter a name.");
const QString ListFull = QStringLiteral(
    "Player List Full: The player list is full: it holds 101 players, the most it can keep. "
    "This player was not added.");

// Players of these names, each with an e-mail and an alias of its own.
Players named(const QStringList &names)
{
    Players players;
    for (const QString &name : names)
        players.append({name, name + QStringLiteral("@example.org"), {QStringLiteral("a") + name}});
    return players;
}

} // namespace

class tst_NewPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addPendingAlias_data();
    void addPendingAlias();
    void newEqualEntryGoesFirst();
    void pendingListFull();
    void removePendingAlias_data();
    void removePendingAlias();
    void addPlayer_data();
    void addPlayer();
    void addPlayerRefused_data();
    void addPlayerRefused();

private:
    QLineEdit *box(const char *name, CallSite where = CallSite::here()) const
    {
        return program->control<QLineEdit>(name, where);
    }
    SortedListWidget *pending() const { return program->control<SortedListWidget>("lbAlias"); }
    void click(const char *button) const { program->click(button); }
    void typePendingAlias(const QString &text, bool byEnter) const
    {
        typeAndAdd(box("tAlias"), text, byEnter, program->control<QPushButton>("cAdd"));
    }
    void selectPending(int row) const { clickRow(pending(), row); }
    PlayerStore &store() const { return program->store(); }

    std::unique_ptr<WindowFixture> program;
    // Declared after program, so plain member destruction would also drop it first, the order
    // cleanup uses.
    std::unique_ptr<MessageBoxAnswerer> boxes;
};

void tst_NewPlayer::init()
{
    program = std::make_unique<WindowFixture>();
    // On failure QVERIFY returns from init, boxes stays null and Qt Test skips the test slot for
    // this row.
    QVERIFY(program->start(WindowFixture::Load::Nothing));
    program->trigger("mAdd");
    // Made once the panel is open, so its record starts empty and holds only what the test's own
    // input brings up.
    boxes = std::make_unique<MessageBoxAnswerer>();
}

void tst_NewPlayer::cleanup()
{
    // The answerer goes while the window still exists. Resetting a null pointer does nothing, so
    // this also works after an init that stopped early.
    boxes.reset();
    program.reset();
}

void tst_NewPlayer::addPendingAlias_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("shownBoxes");
    QTest::addColumn<QString>("leftInBox");

    const QStringList none;
    QTest::newRow("Zulu then Alpha, Enter") << QStringList {"Zulu", "Alpha"} << true
                                            << QStringList {"Alpha", "Zulu"} << none << QString();
    QTest::newRow("Zulu then Alpha, button") << QStringList {"Zulu", "Alpha"} << false
                                             << QStringList {"Alpha", "Zulu"} << none << QString();
    // Code-point order would put Bob first, as B (66) comes before a (97). The list compares
    // letters without case, and only between bob and Bob does case decide, lowercase first.
    QTest::newRow("alphabetical, case breaks ties")
        << QStringList {"Bob", "alice", "bob"} << true << QStringList {"alice", "bob", "Bob"}
        << none << QString();
    QTest::newRow("same alias twice")
        << QStringList {"Amy", "Amy"} << true << QStringList {"Amy", "Amy"} << none << QString();
    // Two blanks are not trimmed down to an empty entry, which would have been ignored.
    QTest::newRow("blanks are an alias")
        << QStringList {"  "} << false << QStringList {"  "} << none << QString();
    // Only the exact text DONE is refused: a trailing blank or lowercase letters make it an
    // ordinary alias. Ignoring case, done is the beginning of "DONE " and so sorts ahead of it.
    QTest::newRow("other spellings of DONE") << QStringList {"DONE ", "done"} << true
                                             << QStringList {"done", "DONE "} << none << QString();
    // An empty box is passed over silently: no entry, no message, and DataChanged stays false.
    QTest::newRow("empty, Enter") << QStringList {""} << true << none << none << QString();
    QTest::newRow("empty, button") << QStringList {""} << false << none << none << QString();
    // A refused alias stays in the box for the user to correct, while an accepted one is cleared
    // from it.
    QTest::newRow("DONE, Enter") << QStringList {"DONE"} << true << none
                                 << QStringList {AliasNotAllowed} << "DONE";
    QTest::newRow("DONE, button") << QStringList {"DONE"} << false << none
                                  << QStringList {AliasNotAllowed} << "DONE";
}

void tst_NewPlayer::addPendingAlias()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, shownBoxes);
    QFETCH(QString, leftInBox);

    for (const QString &text : typed)
        typePendingAlias(text, byEnter);

    QCOMPARE(entries(pending()), listed);
    QCOMPARE(boxes->summaries(), shownBoxes);
    QCOMPARE(box("tAlias")->text(), leftInBox);
    // Only the pending list changes, yet it counts as unsaved work.
    QCOMPARE(store().DataChanged, !listed.isEmpty());
    // init loads nothing, so the count starts at 0 and anything higher would mean that adding an
    // alias had stored a player.
    QCOMPARE(store().RecordCount, 0);
}

void tst_NewPlayer::newEqualEntryGoesFirst()
{
    typePendingAlias(QStringLiteral("Amy"), true);
    typePendingAlias(QStringLiteral("Bob"), true);
    selectPending(0);
    // entries() cannot tell two equal texts apart, so the item itself is remembered. It starts in
    // row 0 and must be in row 1 once the second Amy has gone in above it.
    QListWidgetItem *first = pending()->item(0);

    typePendingAlias(QStringLiteral("Amy"), true);

    // The extra parentheses keep the commas of the braced list from being read as separators of
    // macro arguments.
    QCOMPARE(entries(pending()), (QStringList {"Amy", "Amy", "Bob"}));
    QCOMPARE(pending()->row(first), 1);
}

void tst_NewPlayer::pendingListFull()
{
    QStringList typed;
    for (int i = 0; i < PlayerStore::MaxAliases; ++i) {
        // Padding to three digits, a000 to a100, makes the sorted order equal the typed order, so
        // the list can be compared with typed below. Unpadded, a10 would sort before a2.
        typed << QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0'));
        typePendingAlias(typed.last(), true);
    }
    QCOMPARE(pending()->count(), PlayerStore::MaxAliases);
    // The accepted aliases have set the flag; cleared here, it shows whether the refused one
    // touches it.
    store().DataChanged = false;

    typePendingAlias(QStringLiteral("extra"), true);

    QCOMPARE(boxes->summaries(), QStringList {TooManyAliases});
    QCOMPARE(entries(pending()), typed);
    QCOMPARE(box("tAlias")->text(), QStringLiteral("extra"));
    QVERIFY(!store().DataChanged);

    // The full list still goes into a player whole.
    QTest::keyClicks(box("tName"), QStringLiteral("Many"));
    click("cAddPlayer");
    // Still the single box from the refused alias: adding the player brought up none, although
    // "extra" was left in the alias box.
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(int(store().AliasCount[0]), PlayerStore::MaxAliases);
    // Index 100 is the last of 101 entries, so the end of the list was not cut off.
    QCOMPARE(store().PlayerAlias[0][100], QStringLiteral("a100"));
}

void tst_NewPlayer::removePendingAlias_data()
{
    QTest::addColumn<QStringList>("typed");
    // The row counts in the sorted list, not in typing order: Kim, Amy, Lou is shown as Amy, Kim,
    // Lou, so row 1 is Kim.
    QTest::addColumn<int>("selectedRow"); // -1: nothing selected
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("middle of three")
        << QStringList {"Kim", "Amy", "Lou"} << 1 << QStringList {"Amy", "Lou"};
    QTest::newRow("last of three")
        << QStringList {"Kim", "Amy", "Lou"} << 2 << QStringList {"Amy", "Kim"};
    QTest::newRow("only entry") << QStringList {"Zed"} << 0 << QStringList {};
    // The list shows Amy, Amy, Bob; removal takes the selected row alone, not every entry with its
    // text.
    QTest::newRow("one of two equal")
        << QStringList {"Amy", "Bob", "Amy"} << 0 << QStringList {"Amy", "Bob"};
    QTest::newRow("nothing selected")
        << QStringList {"Amy", "Bob"} << -1 << QStringList {"Amy", "Bob"};
}

void tst_NewPlayer::removePendingAlias()
{
    QFETCH(QStringList, typed);
    QFETCH(int, selectedRow);
    QFETCH(QStringList, listed);

    for (const QString &text : typed)
        typePendingAlias(text, true);
    if (selectedRow >= 0)
        selectPending(selectedRow);
    store().DataChanged = false;

    click("cRemoveAlias");

    QCOMPARE(entries(pending()), listed);
    QCOMPARE(store().DataChanged, selectedRow >= 0);
    QVERIFY(pending()->selectedItems().isEmpty());
    // A Qt list view by itself moves the current item to a neighbour when its row is removed. Left
    // that way, a repeated click could take out an alias the user never chose.
    QCOMPARE(pending()->currentItem(), nullptr);

    // With nothing selected any more, a second click removes nothing.
    store().DataChanged = false;
    click("cRemoveAlias");
    QCOMPARE(entries(pending()), listed);
    QVERIFY(!store().DataChanged);
    QVERIFY(boxes->seen.isEmpty());
}

void tst_NewPlayer::addPlayer_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("typedAliases");
    // Separate from the typed e-mail because an empty one is stored as "No Email"; a single blank
    // counts as text and is kept.
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QStringList>("storedAliases");

    QTest::newRow("aliases stored sorted") << QStringList {"Ann"} << "Zoe"
                                           << "zoe@example.org" << QStringList {"Zulu", "Alpha"}
                                           << "zoe@example.org" << QStringList {"Alpha", "Zulu"};
    QTest::newRow("empty e-mail") << QStringList {} << "Kim"
                                  << "" << QStringList {"k"} << "No Email" << QStringList {"k"};
    QTest::newRow("no alias") << QStringList {"Ann", "Bob"} << "Cy"
                              << "cy@x" << QStringList {} << "cy@x" << QStringList {};
    QTest::newRow("same alias twice")
        << QStringList {} << "Kim"
        << "k@x" << QStringList {"Amy", "Amy"} << "k@x" << QStringList {"Amy", "Amy"};
    // The check for a name in use is case-sensitive, unlike the main ordering of the alias list.
    QTest::newRow("name differs only in case")
        << QStringList {"bob"} << "Bob"
        << "b@x" << QStringList {} << "b@x" << QStringList {};
    // DONE is refused only as an alias. As an e-mail, or inside a name with quotes and outer
    // blanks, it is stored exactly as typed.
    QTest::newRow("blanks, quotes and DONE kept")
        << QStringList {} << " \"DONE\" "
        << "DONE" << QStringList {" q\""} << "DONE" << QStringList {" q\""};
    QTest::newRow("name of blanks") << QStringList {"Ann"} << "  "
                                    << " " << QStringList {} << " " << QStringList {};
}

void tst_NewPlayer::addPlayer()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QStringList, typedAliases);
    QFETCH(QString, storedEmail);
    QFETCH(QStringList, storedAliases);

    addPlayers(store(), named(existing));
    // A copy, while after below is a reference to the live store; comparing the two shows what the
    // click changed.
    const PlayerStore before = store();
    // New players are appended, so n is also the index of the new one. A name of blanks added
    // after Ann lands at index 1, not sorted ahead of her.
    const int n = existing.size();

    QTest::keyClicks(box("tName"), name);
    QTest::keyClicks(box("tEmail"), email);
    for (const QString &alias : typedAliases)
        typePendingAlias(alias, true);
    // The typed aliases have set the flag, so without this the check after the click would pass
    // even if adding a player never set it.
    store().DataChanged = false;
    click("cAddPlayer");

    QVERIFY(boxes->seen.isEmpty());
    const PlayerStore &after = store();
    QCOMPARE(after.RecordCount, n + 1);
    QCOMPARE(after.PlayerName[n], name);
    QCOMPARE(after.PlayerEmail[n], storedEmail);
    QCOMPARE(int(after.AliasCount[n]), int(storedAliases.size()));
    for (int k = 0; k < storedAliases.size(); ++k)
        QCOMPARE(after.PlayerAlias[n][k], storedAliases.at(k));
    QVERIFY(after.DataChanged);
    QCOMPARE(after.CurrentPlayer, 0);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(after.PlayerName[i], before.PlayerName[i]);
        QCOMPARE(after.PlayerEmail[i], before.PlayerEmail[i]);
        QCOMPARE(after.AliasCount[i], before.AliasCount[i]);
        QCOMPARE(after.PlayerAlias[i], before.PlayerAlias[i]);
    }

    // The panel is ready for the next player.
    QCOMPARE(box("tName")->text(), QString());
    QCOMPARE(box("tEmail")->text(), QString());
    QCOMPARE(box("tAlias")->text(), QString());
    QCOMPARE(pending()->count(), 0);
}

void tst_NewPlayer::addPlayerRefused_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shownBoxes");

    QTest::newRow("name in use") << QStringList {"Ann", "Bob"} << "Bob" << QStringList {NameFound};
    // Each stored player with the name brings up a box of its own, so two Bobs give two messages.
    QTest::newRow("name in use twice")
        << QStringList {"Bob", "Ann", "Bob"} << "Bob" << QStringList {NameFound, NameFound};
    QTest::newRow("empty name") << QStringList {"Ann"} << "" << QStringList {NoName};
    // The search for the name runs before the test for an empty one: with a nameless player
    // stored, the user is told of the match instead.
    QTest::newRow("empty name in use") << QStringList {"Ann", ""} << "" << QStringList {NameFound};

    QStringList full;
    // Fills the store to its limit with P0, P1 and so on. Names must match whole, so P7 is found
    // once and P70 to P79 do not count.
    for (int i = 0; i < PlayerStore::MaxPlayers; ++i)
        full << QStringLiteral("P%1").arg(i);
    QTest::newRow("player list full") << full << "New" << QStringList {ListFull};
    // A name in use is reported ahead of a full list, and only that one box appears.
    QTest::newRow("player list full, name in use") << full << "P7" << QStringList {NameFound};
}

void tst_NewPlayer::addPlayerRefused()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QStringList, shownBoxes);

    addPlayers(store(), named(existing));
    QTest::keyClicks(box("tName"), name);
    typePendingAlias(QStringLiteral("Zed"), true);
    // Typed but not added, so the alias box holds unfinished text that a refusal must leave alone.
    QTest::keyClicks(box("tAlias"), QStringLiteral("half"));
    store().DataChanged = false;
    // Copied after all typing and after the flag is cleared, so any difference found later comes
    // from the click.
    const PlayerStore before = store();

    click("cAddPlayer");

    QCOMPARE(boxes->summaries(), shownBoxes);
    QCOMPARE(storeDifference(store(), before), QString());
    // The user can correct the name and try again with everything else kept;
    // the e-mail box was not given its default.
    QCOMPARE(box("tName")->text(), name);
    QCOMPARE(box("tEmail")->text(), QString());
    QCOMPARE(box("tAlias")->text(), QStringLiteral("half"));
    QCOMPARE(entries(pending()), QStringList {"Zed"});
}

// Supplies main and runs the private slots. The .moc include that follows is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_NewPlayer)
#include "tst_newplayer.moc"
