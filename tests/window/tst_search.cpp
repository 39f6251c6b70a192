// SPDX-License-Identifier: MIT
// The Search panel driven as a user would: choosing a mode, typing into the
// search box, clicking Search, and the box emptying itself when the focus
// really arrives in it.
#include "players.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <QRandomGenerator>

#include <algorithm>

namespace {

// The state a search is started from, so a failed search can be seen to
// keep it.
constexpr int EarlierPlayer = 57;

// The players in the store's slots; only the first recordCount are in use.
void fillStore(PlayerStore &store, const Players &players, int recordCount)
{
    addPlayers(store, players);
    store.RecordCount = recordCount;
}

QStringList sorted(QStringList texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// How the focus is moved once the search box holds its text.
enum class Move { Click, Tab, Backtab, HidePanel, MenuItem, Menu, OtherWindow };

// What the search looks at, each chosen with its option.
enum class Mode { Name, Email, Alias };

QRadioButton *optionFor(const WindowFixture &win, Mode mode)
{
    switch (mode) {
    case Mode::Name:
        return win.control<QRadioButton>("oName");
    case Mode::Email:
        return win.control<QRadioButton>("oEmail");
    case Mode::Alias:
        return win.control<QRadioButton>("oAlias");
    }
    return nullptr;
}

void chooseMode(WindowFixture &win, Mode mode)
{
    QRadioButton *option = optionFor(win, mode);
    QTest::mouseClick(option, Qt::LeftButton);
    QVERIFY(option->isChecked());
}

void typeSearchText(WindowFixture &win, const QString &text)
{
    QLineEdit *box = win.control<QLineEdit>("tSearch");
    QTest::mouseClick(box, Qt::LeftButton);
    typeKeys(box, text);
    QCOMPARE(box->text(), text);
}

} // namespace

Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Move)

class tst_Search : public QObject
{
    Q_OBJECT

private slots:
    void search_data();
    void search();
    void searchesInARow();
    void browseCommandsActOnTheFoundPlayer();
    void resultTextIsSearchedForWhenLeftInTheBox();
    void reopeningTheSearchPanelKeepsTheMode();
    void searchBoxEmptiesWhenTheFocusArrives_data();
    void searchBoxEmptiesWhenTheFocusArrives();
    void searchMatchesLoweredValues_data();
    void searchMatchesLoweredValues();
    void searchLowersEveryCharacter_data();
    void searchLowersEveryCharacter();
};

void tst_Search::search_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Players>("players");
    QTest::addColumn<int>("recordCount");
    QTest::addColumn<int>("expected");

    const auto row = [](const char *tag, Mode mode, const QString &text, const Players &players,
                        int expected) {
        QTest::newRow(tag) << mode << true << text << players << int(players.size()) << expected;
    };
    using enum Mode;

    row("name: lower-case text finds mixed case", Name, "bob",
        {{"Ann", "", {}, {}}, {"Bob", "", {}, {}}}, 1);
    row("name: lower-case text finds upper case", Name, "bob", {{"BOB", "", {}, {}}}, 0);
    row("name: mixed-case text finds lower case", Name, "bOB", {{"bob", "", {}, {}}}, 0);
    row("name: letters beyond A to Z", Name, QStringLiteral("ökonom"),
        {{QStringLiteral("ÖKONOM"), "", {}, {}}}, 0);
    row("name: no prefix match", Name, "bob", {{"Bobby", "", {}, {}}}, -1);
    row("name: text longer than the name", Name, "bob", {{"Bo", "", {}, {}}}, -1);
    row("name: no substring match", Name, "ob", {{"Bob", "", {}, {}}}, -1);
    row("name: stored blank at the end", Name, "bob", {{"Bob ", "", {}, {}}}, -1);
    row("name: typed blank at the end", Name, "bob ", {{"Bob", "", {}, {}}}, -1);
    // İ lowers to two characters, i and a combining dot above.
    row("name: typed dotted capital I finds i with a dot above", Name, QStringLiteral("Kİm"),
        {{"Kim", "", {}, {}}, {QStringLiteral("ki\u0307m"), "", {}, {}}}, 1);
    row("name: typed i with a dot above finds dotted capital I", Name, QStringLiteral("ki\u0307m"),
        {{QStringLiteral("KİM"), "", {}, {}}}, 0);
    row("name: typed dotted capital I at the end", Name, QStringLiteral("Kİ"),
        {{"Ki", "", {}, {}}, {QStringLiteral("Ki\u0307"), "", {}, {}}}, 1);
    row("name: typed dotted capital I beyond the name", Name, QStringLiteral("kimİ"),
        {{"Kim", "", {}, {}}}, -1);
    row("name: first of equal names", Name, "bob",
        {{"Ann", "", {}, {}}, {"Bob", "", {}, {}}, {"bob", "", {}, {}}}, 1);
    row("name: e-mail and aliases not searched", Name, "ace",
        {{"Ann", "ace", {"ace"}, {}}, {"Ace", "", {}, {}}}, 1);
    row("name: empty text finds an empty name", Name, "",
        {{"Ann", "", {}, {}}, {"", "x@y", {}, {}}}, 1);
    row("name: empty text without an empty name", Name, "", {{"Ann", "", {}, {}}}, -1);
    row("name: Found as a name", Name, "found", {{"Ann", "", {}, {}}, {"FOUND", "", {}, {}}}, 1);
    row("name: Found as text only", Name, "Found", {{"Ann", "found@x", {"found"}, {}}}, -1);
    row("name: No Player Found as a name", Name, "No Player Found",
        {{"Ann", "", {}, {}}, {"no player found", "", {}, {}}}, 1);

    row("email: any letter case", Email, "B@X.org",
        {{"Ann", "a@x.org", {}, {}}, {"Bob", "b@x.ORG", {}, {}}}, 1);
    row("email: no prefix match", Email, "b@x", {{"Bob", "b@x.org", {}, {}}}, -1);
    row("email: first of equal e-mails", Email, "same@x",
        {{"Ann", "a@x", {}, {}}, {"Bob", "same@x", {}, {}}, {"Cy", "SAME@X", {}, {}}}, 1);
    row("email: empty text finds the first empty e-mail", Email, "",
        {{"Ann", "a@x", {}, {}}, {"Bob", "", {}, {}}, {"Cy", "", {}, {}}}, 1);
    row("email: No Email is an ordinary value", Email, "no email",
        {{"Ann", "a@x", {}, {}}, {"Bob", "No Email", {}, {}}}, 1);
    row("email: names and aliases not searched", Email, "ann", {{"Ann", "a@x", {"ann"}, {}}}, -1);

    row("alias: lower player wins over lower slot", Alias, "ace",
        {{"P0", "", {}, {}},
         {"P1", "", {}, {}},
         {"P2", "", {"a", "b", "c", "d", "e", "ace"}, {}},
         {"P3", "", {}, {}},
         {"P4", "", {}, {}},
         {"P5", "", {}, {}},
         {"P6", "", {}, {}},
         {"P7", "", {"Ace"}, {}}},
        2);
    row("alias: any counted slot", Alias, "ZED", {{"Ann", "", {"a", "b", "zed"}, {}}}, 0);
    row("alias: slot beyond the count never found", Alias, "ace", {{"Ann", "", {"zed"}, {"ace"}}},
        -1);
    row("alias: leftover skipped, later player found", Alias, "ace",
        {{"Ann", "", {"zed"}, {"ace"}}, {"Bob", "", {}, {}}, {"Cy", "", {"ACE"}, {}}}, 2);
    row("alias: no substring match", Alias, "ace", {{"Ann", "", {"aces", "lace"}, {}}}, -1);
    row("alias: names and e-mails not searched", Alias, "ann", {{"Ann", "ann", {"x"}, {}}}, -1);
    row("alias: empty text finds only a counted empty alias", Alias, "",
        {{"Ann", "", {}, {}}, {"Bob", "", {"x"}, {}}, {"Cy", "", {"y", ""}, {}}}, 2);
    row("alias: empty text, empty slots not counted", Alias, "",
        {{"Ann", "", {"x"}, {""}}, {"Bob", "", {}, {}}}, -1);
    row("alias: Found as an alias", Alias, "Found",
        {{"Ann", "", {"x"}, {}}, {"Bob", "", {"y", "FoUnD"}, {}}}, 1);

    row("empty store: name", Name, "bob", {}, -1);
    row("empty store: empty e-mail", Email, "", {}, -1);
    row("empty store: empty alias", Alias, "", {}, -1);

    row("full store: last player by name", Name, "player 100", fullList(), 100);
    row("full store: last player by e-mail", Email, "PLAYER100@example.org", fullList(), 100);
    row("full store: last player by alias", Alias, "HANDLE100-100", fullList(), 100);

    QTest::newRow("players not in use are never scanned")
        << Name << true << "ghost" << Players {{"Ann", "", {}, {}}, {"Ghost", "", {}, {}}} << 1
        << -1;
    QTest::newRow("the prompt itself, never focused")
        << Name << false << SearchPrompt
        << Players {{"Ann", "", {}, {}}, {"enter search information HERE", "", {}, {}}} << 2 << 1;
    QTest::newRow("the prompt itself, no such player")
        << Name << false << SearchPrompt << Players {{"Ann", "", {}, {}}} << 1 << -1;
}

void tst_Search::search()
{
    QFETCH(Mode, mode);
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(Players, players);
    QFETCH(int, recordCount);
    QFETCH(int, expected);

    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(), players, recordCount);
    win.store().CurrentPlayer = EarlierPlayer;

    auto *tSearch = win.control<QLineEdit>("tSearch");
    auto *tHelp = win.control<QPlainTextEdit>("tHelp");
    auto *fSearch = win.control<QGroupBox>("fSearch");
    auto *fBrowse = win.control<QGroupBox>("fBrowse");
    auto *fNewPlayer = win.control<QGroupBox>("fNewPlayer");
    auto *cNames = win.control<QComboBox>("cNames");
    auto *Balias = win.control<QListWidget>("Balias");
    auto *tBemail = win.control<QLineEdit>("tBemail");
    auto *tAddNew = win.control<QLineEdit>("tAddNew");
    tAddNew->setText(QStringLiteral("draft"));

    win.trigger("mSearch");
    if (typed) {
        chooseMode(win, mode);
        typeSearchText(win, text);
    } else {
        QCOMPARE(tSearch->text(), text);
    }
    win.click("cSearch");

    QCOMPARE(tHelp->toPlainText(), HelpSearch);
    QVERIFY(optionFor(win, mode)->isChecked());
    QCOMPARE(win.store().DataChanged, false);
    QCOMPARE(tAddNew->text(), QStringLiteral("draft"));

    if (expected < 0) {
        QCOMPARE(tSearch->text(), QStringLiteral("No Player Found"));
        QCOMPARE(win.store().CurrentPlayer, EarlierPlayer);
        QVERIFY(fSearch->isVisible());
        QVERIFY(!fBrowse->isVisible());
        QCOMPARE(cNames->count(), 0);
        QCOMPARE(Balias->count(), 0);
        QCOMPARE(tBemail->text(), QString());
        return;
    }

    const Player &player = players.at(expected);
    QCOMPARE(win.store().CurrentPlayer, expected);
    QCOMPARE(tSearch->text(), QStringLiteral("Found"));
    QVERIFY(fBrowse->isVisible());
    QVERIFY(!fSearch->isVisible());
    QVERIFY(!fNewPlayer->isVisible());

    QStringList names;
    for (int p = 0; p < recordCount; ++p)
        names << players.at(p).name;
    QCOMPARE(entries(cNames), names);
    QCOMPARE(cNames->currentIndex(), -1);
    QCOMPARE(cNames->currentText(), player.name);
    QCOMPARE(sorted(entries(Balias)), sorted(player.aliases));
    QCOMPARE(Balias->selectedItems().size(), 0);
    QCOMPARE(tBemail->text(), player.email);
}

// Searches in a row: each success rebuilds the Browse/Edit panel for its
// player alone, and a search that finds nobody leaves the panel on the
// player found before.
void tst_Search::searchesInARow()
{
    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(), {{"Ann", "a@x", {"red"}, {}}, {"Bob", "b@x", {"blue", "green"}, {}}}, 2);
    auto *cNames = win.control<QComboBox>("cNames");
    auto *Balias = win.control<QListWidget>("Balias");
    auto *tBemail = win.control<QLineEdit>("tBemail");

    win.trigger("mSearch");
    typeSearchText(win, QStringLiteral("bob"));
    win.click("cSearch");
    QCOMPARE(win.store().CurrentPlayer, 1);

    win.trigger("mSearch");
    typeSearchText(win, QStringLiteral("ann"));
    win.click("cSearch");
    QCOMPARE(win.store().CurrentPlayer, 0);
    QCOMPARE(entries(cNames), QStringList({"Ann", "Bob"}));
    QCOMPARE(cNames->currentText(), QStringLiteral("Ann"));
    QCOMPARE(entries(Balias), QStringList({"red"}));
    QCOMPARE(tBemail->text(), QStringLiteral("a@x"));

    win.trigger("mSearch");
    typeSearchText(win, QStringLiteral("nobody"));
    win.click("cSearch");
    QCOMPARE(win.control<QLineEdit>("tSearch")->text(), QStringLiteral("No Player Found"));
    QCOMPARE(win.store().CurrentPlayer, 0);
    QVERIFY(win.control<QGroupBox>("fSearch")->isVisible());

    win.trigger("mBrowse");
    QCOMPARE(entries(Balias), QStringList({"red"}));
    QCOMPARE(tBemail->text(), QStringLiteral("a@x"));
}

// The Browse/Edit commands work on the player found, with no pick before,
// also when an earlier player has the same name: the picker's text names
// both, but only the search decides.
void tst_Search::browseCommandsActOnTheFoundPlayer()
{
    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(),
              {{"Bob", "first@x", {"one"}, {}},
               {"Ann", "a@x", {}, {}},
               {"Bob", "second@x", {"kim", "amy"}, {}}},
              3);
    auto *Balias = win.control<QListWidget>("Balias");
    auto *tBemail = win.control<QLineEdit>("tBemail");
    auto *tAddNew = win.control<QLineEdit>("tAddNew");

    win.trigger("mSearch");
    chooseMode(win, Mode::Email);
    typeSearchText(win, QStringLiteral("second@x"));
    win.click("cSearch");
    QCOMPARE(win.store().CurrentPlayer, 2);
    QCOMPARE(win.control<QComboBox>("cNames")->currentText(), QStringLiteral("Bob"));

    QTest::mouseClick(tAddNew, Qt::LeftButton);
    QTest::keyClicks(tAddNew, QStringLiteral("zed"));
    QTest::mouseClick(win.control<QPushButton>("bAddAlias"), Qt::LeftButton);
    QCOMPARE(win.store().CurrentPlayer, 2);
    QCOMPARE(win.store().AliasCount[2], 3);
    QCOMPARE(win.store().PlayerAlias[2][2], QStringLiteral("zed"));

    const QList<QListWidgetItem *> kim = Balias->findItems(QStringLiteral("kim"), Qt::MatchExactly);
    QCOMPARE(kim.size(), 1);
    QTest::mouseClick(Balias->viewport(), Qt::LeftButton, {},
                      Balias->visualItemRect(kim.first()).center());
    QTest::mouseClick(win.control<QPushButton>("bRemove"), Qt::LeftButton);
    QCOMPARE(win.store().AliasCount[2], 2);
    QCOMPARE(win.store().PlayerAlias[2][0], QStringLiteral("amy"));
    QCOMPARE(win.store().PlayerAlias[2][1], QStringLiteral("zed"));

    QTest::mouseClick(tBemail, Qt::LeftButton);
    QTest::keyClick(tBemail, Qt::Key_End);
    QTest::keyClicks(tBemail, QStringLiteral(".org"));
    QCOMPARE(win.store().PlayerEmail[2], QStringLiteral("second@x.org"));

    // The players of the same name and the rest are untouched.
    QCOMPARE(win.store().AliasCount[0], 1);
    QCOMPARE(win.store().PlayerAlias[0][0], QStringLiteral("one"));
    QCOMPARE(win.store().PlayerEmail[0], QStringLiteral("first@x"));
    QCOMPARE(win.store().PlayerEmail[1], QStringLiteral("a@x"));
    QVERIFY(win.store().DataChanged);
}

// Clicking Search again at once searches for the result text that the last
// search left in the box, lower-cased like any search text.
void tst_Search::resultTextIsSearchedForWhenLeftInTheBox()
{
    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(), {{"Ann", "", {}, {}}, {"NO PLAYER FOUND", "", {}, {}}}, 2);

    win.trigger("mSearch");
    typeSearchText(win, QStringLiteral("nobody"));
    win.click("cSearch");
    QCOMPARE(win.control<QLineEdit>("tSearch")->text(), QStringLiteral("No Player Found"));

    win.click("cSearch");
    QCOMPARE(win.store().CurrentPlayer, 1);
    QCOMPARE(win.control<QLineEdit>("tSearch")->text(), QStringLiteral("Found"));
}

// Coming back to the Search panel after a success: the focus leaves the
// hidden Browse/Edit panel for the search box, which empties; the chosen
// mode stays as the user left it.
void tst_Search::reopeningTheSearchPanelKeepsTheMode()
{
    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(), {{"Ann", "a@x", {}, {}}, {"Bob", "b@x", {}, {}}}, 2);

    win.trigger("mSearch");
    chooseMode(win, Mode::Email);
    typeSearchText(win, QStringLiteral("b@x"));
    win.click("cSearch");
    QCOMPARE(win.store().CurrentPlayer, 1);

    // The search box still says what the search found; the focus is on the
    // option that found it.
    win.trigger("mSearch");
    QCOMPARE(win.control<QLineEdit>("tSearch")->text(), QStringLiteral("Found"));
    QCOMPARE(QApplication::focusWidget(), win.control<QRadioButton>("oEmail"));
    QVERIFY(win.control<QRadioButton>("oEmail")->isChecked());
    QVERIFY(!win.control<QRadioButton>("oName")->isChecked());
}

void tst_Search::searchBoxEmptiesWhenTheFocusArrives_data()
{
    QTest::addColumn<Move>("move");
    QTest::addColumn<bool>("searched"); // the box holds "No Player Found", else the user's text
    QTest::addColumn<QString>("landsOn");

    // The focus arrives in the box: it empties.
    QTest::newRow("click into the box") << Move::Click << true << "tSearch";
    QTest::newRow("Tab from Search") << Move::Tab << true << "tSearch";
    QTest::newRow("Shift+Tab from the first option") << Move::Backtab << true << "tSearch";
    // The Edit command puts the focus on the selected option, so the box
    // keeps what it shows.
    QTest::newRow("Search for Player from another panel") << Move::HidePanel << true << "oName";
    QTest::newRow("Edit > Search for Player chosen") << Move::MenuItem << false << "oName";
    // The focus comes back to the box it never left within the window.
    QTest::newRow("Edit menu opened and closed") << Move::Menu << false << "tSearch";
    QTest::newRow("window left and activated again") << Move::OtherWindow << false << "tSearch";
}

void tst_Search::searchBoxEmptiesWhenTheFocusArrives()
{
    QFETCH(Move, move);
    QFETCH(bool, searched);
    QFETCH(QString, landsOn);

    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    auto *tSearch = win.control<QLineEdit>("tSearch");
    auto *menuBar = win.control<QMenuBar>("menubar");
    auto *mEdit = win.control<QMenu>("mEdit");

    win.trigger("mSearch");
    typeSearchText(win, QStringLiteral("bob"));
    const QString before = searched ? QStringLiteral("No Player Found") : QStringLiteral("bob");
    if (searched) {
        win.click("cSearch");
        QCOMPARE(tSearch->text(), before);
    }

    switch (move) {
    case Move::Click:
        QTest::mouseClick(tSearch, Qt::LeftButton);
        break;
    case Move::Tab:
        QVERIFY(win.control<QPushButton>("cSearch")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
    case Move::Backtab:
        QTest::mouseClick(win.control<QRadioButton>("oName"), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case Move::HidePanel:
        win.trigger("mAdd");
        QTest::mouseClick(win.control<QLineEdit>("tName"), Qt::LeftButton);
        QCOMPARE(tSearch->text(), before);
        win.trigger("mSearch");
        break;
    case Move::Menu:
    case Move::MenuItem:
        QVERIFY(tSearch->hasFocus());
        QTest::mouseClick(menuBar, Qt::LeftButton, {},
                          menuBar->actionGeometry(mEdit->menuAction()).center());
        QTRY_VERIFY_WITH_TIMEOUT(mEdit->isVisible(), WaitMs);
        if (move == Move::Menu) {
            QTest::keyClick(mEdit, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!mEdit->isVisible(), WaitMs);
            // The bar keeps the keyboard until Escape is pressed once more.
            if (menuBar->hasFocus())
                QTest::keyClick(menuBar, Qt::Key_Escape);
        } else {
            clickMenuEntry(mEdit, win.control<QAction>("mSearch"));
            QTRY_VERIFY_WITH_TIMEOUT(!mEdit->isVisible(), WaitMs);
        }
        QVERIFY(win.backFromMenu());
        break;
    case Move::OtherWindow: {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, WaitMs));
        QVERIFY(!tSearch->hasFocus());
        QVERIFY(win.use());
        break;
    }
    }

    QTRY_COMPARE_WITH_TIMEOUT(focusName(), landsOn, WaitMs);
    QCOMPARE(tSearch->text(), landsOn == QLatin1String("tSearch") && searched ? QString() : before);
}

namespace {

// Letters whose lower case is not the plain one: ß and ẞ, final sigma, the
// dotted capital I (two characters lower-cased), the Kelvin sign (a plain
// k), Cherokee (whose lower case comes later in Unicode), Deseret (beyond
// U+FFFF), a ligature and the title-case Dž; the micro sign and the long s,
// whose capitals lower to other letters; halves of a Deseret letter standing
// alone, as a pasted text can hold them; with plain letters and blanks.
const QStringList Letters = {
    QStringLiteral("a"),    QStringLiteral("Z"),    QStringLiteral("q"), QStringLiteral(" "),
    QStringLiteral("7"),    QStringLiteral("é"),    QStringLiteral("É"), QStringLiteral("ß"),
    QStringLiteral("ẞ"),    QStringLiteral("ÿ"),    QStringLiteral("Ÿ"), QStringLiteral("Σ"),
    QStringLiteral("σ"),    QStringLiteral("ς"),    QStringLiteral("Ω"), QStringLiteral("ά"),
    QStringLiteral("İ"),    QStringLiteral("ı"),    QStringLiteral("I"), QStringLiteral("i"),
    QStringLiteral("K"),    QStringLiteral("k"),    QStringLiteral("Ꭰ"), QStringLiteral("ꭰ"),
    QStringLiteral("𐐀"),    QStringLiteral("𐐨"),    QStringLiteral("ﬁ"), QStringLiteral("ǅ"),
    QStringLiteral("ǆ"),    QStringLiteral("Ǆ"),    QStringLiteral("µ"), QStringLiteral("ſ"),
    QString(QChar(0xD801)), QString(QChar(0xDC00)),
};

QString randomLetter(QRandomGenerator &random)
{
    return Letters.at(random.bounded(Letters.size()));
}

// Short values and long ones alike, letter by letter.
QStringList randomLetters(QRandomGenerator &random)
{
    QStringList letters;
    for (int n = random.bounded(81); n > 0; --n)
        letters << randomLetter(random);
    return letters;
}

// What a user might type for a value: each letter in either case or as it
// stands, now and then one changed, added or left out, or all of it in
// capitals (which makes ß two letters).
QString typedFor(QStringList letters, QRandomGenerator &random)
{
    for (QString &letter : letters) {
        const int change = random.bounded(4);
        letter = change == 0 ? letter.toUpper() : change == 1 ? letter.toLower() : letter;
    }
    const qsizetype at = letters.isEmpty() ? 0 : random.bounded(letters.size());
    switch (random.bounded(8)) {
    case 0:
        if (!letters.isEmpty())
            letters.removeAt(at);
        letters.insert(at, randomLetter(random));
        break;
    case 1:
        letters.insert(at, randomLetter(random));
        break;
    case 2:
        if (!letters.isEmpty())
            letters.removeAt(at);
        break;
    }
    const QString typed = letters.join(QString());
    return random.bounded(8) == 0 ? typed.toUpper() : typed;
}

} // namespace

void tst_Search::searchMatchesLoweredValues_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<quint32>("series");

    QTest::newRow("name") << Mode::Name << 20u;
    QTest::newRow("email") << Mode::Email << 21u;
    QTest::newRow("alias") << Mode::Alias << 22u;
}

// Searches for random texts in random lists: the player found is the first
// whose value, lower-cased as a whole, is the lower-cased text.
void tst_Search::searchMatchesLoweredValues()
{
    QFETCH(Mode, mode);
    QFETCH(quint32, series);
    QRandomGenerator random(series);

    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    win.trigger("mSearch");
    QTest::mouseClick(optionFor(win, mode), Qt::LeftButton);
    auto *tSearch = win.control<QLineEdit>("tSearch");

    for (int round = 0; round < 200; ++round) {
        Players players;
        QList<QStringList> values; // the values compared, in the search's order, as letters
        QList<int> owners;         // whose value each of them is
        for (int p = 0; p < 4; ++p) {
            const QStringList name = randomLetters(random);
            const QStringList email = randomLetters(random);
            const QList<QStringList> aliases {randomLetters(random), randomLetters(random),
                                              randomLetters(random)};
            Player player {name.join(QString()), email.join(QString())};
            for (const QStringList &alias : aliases)
                player.aliases << alias.join(QString());
            const QList<QStringList> searched = mode == Mode::Name ? QList<QStringList> {name}
                : mode == Mode::Email                              ? QList<QStringList> {email}
                                                                   : aliases;
            values << searched;
            owners << QList<int>(searched.size(), p);
            players << player;
        }
        const QString typed = random.bounded(8) == 0
            ? randomLetters(random).join(QString())
            : typedFor(values.at(random.bounded(values.size())), random);

        int expected = -1;
        for (int v = 0; v < values.size() && expected < 0; ++v) {
            if (values.at(v).join(QString()).toLower() == typed.toLower())
                expected = owners.at(v);
        }

        win.store() = *makeStore(players);
        win.store().CurrentPlayer = EarlierPlayer;
        win.trigger("mSearch");
        win.paste("tSearch", typed);
        QCOMPARE(tSearch->text(), typed);
        win.click("cSearch");

        const QString found = QStringLiteral("Found");
        const QString none = QStringLiteral("No Player Found");
        QVERIFY2(tSearch->text() == (expected < 0 ? none : found),
                 qPrintable(QStringLiteral("round %1: \"%2\" gave %3, player %4 has it")
                                .arg(round)
                                .arg(typed, tSearch->text())
                                .arg(expected)));
        QCOMPARE(win.store().CurrentPlayer, expected < 0 ? EarlierPlayer : expected);
    }
}

namespace {

// Every character from U+0000 to U+FFFF but the halves of surrogate pairs,
// in pieces no longer than an alias may be, each lower-cased whole no longer
// than the search box holds either.
QStringList everyCharacter()
{
    QStringList pieces;
    QString piece;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        piece += QChar(char16_t(c));
        if (piece.size() == 16384) {
            pieces << piece;
            piece.clear();
        }
    }
    pieces << piece;
    return pieces;
}

} // namespace

void tst_Search::searchLowersEveryCharacter_data()
{
    QTest::addColumn<int>("piece");
    // Where the text searched for differs from the piece, lowered; -1 for
    // nowhere.
    QTest::addColumn<int>("changedAt");
    QTest::addColumn<int>("expected");

    for (int piece = 0; piece < int(everyCharacter().size()); ++piece) {
        const QByteArray name = QByteArray::number(piece);
        QTest::newRow(name + " as lowered") << piece << -1 << piece;
        QTest::newRow(name + ", its first character changed") << piece << 0 << -1;
        QTest::newRow(name + ", a middle character changed") << piece << 5000 << -1;
        QTest::newRow(name + ", its last character changed") << piece << -2 << -1;
    }
}

// Each player has one piece of every character as its alias: the search by
// alias for a piece, lower-cased as a whole, finds that player, and the same
// text with one character changed finds nobody.
void tst_Search::searchLowersEveryCharacter()
{
    QFETCH(int, piece);
    QFETCH(int, changedAt);
    QFETCH(int, expected);

    const QStringList pieces = everyCharacter();
    Players players;
    for (int p = 0; p < int(pieces.size()); ++p)
        players.append({QStringLiteral("Player%1").arg(p), "", {pieces.at(p)}});

    QString typed = pieces.at(piece).toLower();
    if (changedAt != -1) {
        const qsizetype at = changedAt == -2 ? typed.size() - 1 : changedAt;
        typed[at] = typed.at(at) == u'x' ? u'y' : u'x';
    }

    WindowFixture win;
    QVERIFY(win.start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    fillStore(win.store(), players, int(players.size()));
    win.store().CurrentPlayer = EarlierPlayer;
    win.trigger("mSearch");
    chooseMode(win, Mode::Alias);
    win.paste("tSearch", typed);
    auto *tSearch = win.control<QLineEdit>("tSearch");
    QCOMPARE(tSearch->text(), typed);
    win.click("cSearch");

    QCOMPARE(tSearch->text(),
             expected < 0 ? QStringLiteral("No Player Found") : QStringLiteral("Found"));
    QCOMPARE(win.store().CurrentPlayer, expected < 0 ? EarlierPlayer : expected);
}

QTEST_MAIN(tst_Search)
#include "tst_search.moc"
