// SPDX-License-Identifier: MIT
// The Browse/Edit panel, driven as a user would: picking in the drop-down,
// typing, Enter, the buttons and the message boxes.
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "sortedlistwidget.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

QStringList numbered(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    return texts;
}

enum class PickBy { PopupMouse, PopupKeys, ArrowKeys };

// What the user does to the e-mail box: the middle button's paste, an entry
// of its context menu, one typed letter, or a drop from another program.
enum class MouseEdit { MiddleClickPaste, SelectAll, Paste, Delete, Undo, TypeZ, Drop };
using MouseEdits = QList<MouseEdit>;

// The context menu's caption of the entry, or nothing for the other edits.
QString menuEntry(MouseEdit edit)
{
    switch (edit) {
    case MouseEdit::SelectAll:
        return QStringLiteral("Select All");
    case MouseEdit::Paste:
        return QStringLiteral("Paste");
    case MouseEdit::Delete:
        return QStringLiteral("Delete");
    case MouseEdit::Undo:
        return QStringLiteral("Undo");
    case MouseEdit::MiddleClickPaste:
    case MouseEdit::TypeZ:
    case MouseEdit::Drop:
        break;
    }
    return {};
}

// What a screen reader, a voice-control tool or an input method does to the
// e-mail box, with no key pressed in it.
enum class OtherEdit { SetValue, Replace, Insert, Delete, Commit };

} // namespace

Q_DECLARE_METATYPE(PickBy)
Q_DECLARE_METATYPE(MouseEdits)
Q_DECLARE_METATYPE(OtherEdit)

class tst_Browse : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pick_data();
    void pick();
    void pickOnlyByChoosing_data();
    void pickOnlyByChoosing();
    void pickWithoutEntry_data();
    void pickWithoutEntry();
    void reopeningKeepsPlayer();
    void addAlias_data();
    void addAlias();
    void addAliasRefused_data();
    void addAliasRefused();
    void removeAlias_data();
    void removeAlias();
    void removeAliasRefused_data();
    void removeAliasRefused();
    void storeEmail_data();
    void storeEmail();
    void storeEmailByMouse_data();
    void storeEmailByMouse();
    void storeEmailByOtherMeans_data();
    void storeEmailByOtherMeans();
    void emailBeforeAnyPick();
    void longAliasScrollsSideways_data();
    void longAliasScrollsSideways();
    void rowsKeepTheirOwnHeights();
    void longEntriesLookAsQtDrawsThem_data();
    void longEntriesLookAsQtDrawsThem();

private:
    QComboBox *picker() const { return program->control<QComboBox>("cNames"); }
    SortedListWidget *aliases() const { return program->control<SortedListWidget>("Balias"); }
    QLineEdit *box(const char *name, CallSite where = CallSite::here()) const
    {
        return program->control<QLineEdit>(name, where);
    }
    void click(const char *button) const { program->click(button); }
    void openPanel() const { program->trigger("mBrowse"); }
    void prefill(const Players &players) const { addPlayers(program->store(), players); }
    void pickPlayer(int index, PickBy by = PickBy::PopupMouse) const;
    // Players named by the texts, and one more, picked, whose aliases they
    // are: the texts are then in the picker and in the alias list alike.
    void showInBothLists(const QStringList &texts) const
    {
        Players players;
        for (const QString &text : texts)
            players.append({text, "", {}});
        players.append({"Kay", "", texts});
        prefill(players);
        openPanel();
        pickPlayer(int(texts.size()));
    }
    void addAlias(const QString &text, bool byEnter) const
    {
        typeAndAdd(box("tAddNew"), text, byEnter, program->control<QPushButton>("bAddAlias"));
    }
    void selectAlias(int row) const { clickRow(aliases(), row); }

    std::unique_ptr<WindowFixture> program;
    fMain *window = nullptr;
    std::unique_ptr<MessageBoxAnswerer> boxes;
};

void tst_Browse::init()
{
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->start(WindowFixture::Load::Nothing, WindowFixture::Wait::Active));
    window = program->window();
    boxes = std::make_unique<MessageBoxAnswerer>();
}

void tst_Browse::cleanup()
{
    boxes.reset();
    window = nullptr;
    program.reset();
}

void tst_Browse::pickPlayer(int index, PickBy by) const
{
    QComboBox *combo = picker();
    QAbstractItemView *view = combo->view();
    switch (by) {
    case PickBy::PopupMouse:
        combo->showPopup();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(combo->model()->index(index, 0)).center());
        break;
    case PickBy::PopupKeys:
        combo->showPopup();
        QTest::keyClick(view, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        break;
    case PickBy::ArrowKeys:
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), WaitMs);
}

void tst_Browse::pick_data()
{
    QTest::addColumn<PickBy>("by");
    QTest::addColumn<int>("player");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("email");

    QTest::newRow("popup, mouse") << PickBy::PopupMouse << 1 << QStringList {"Amy", "Kim", "Lou"}
                                  << "kay@example.org";
    QTest::newRow("popup, keys") << PickBy::PopupKeys << 2 << QStringList {"alice", "bob", "Bob"}
                                 << "";
    QTest::newRow("arrow keys") << PickBy::ArrowKeys << 1 << QStringList {"Amy", "Kim", "Lou"}
                                << "kay@example.org";
    QTest::newRow("no aliases") << PickBy::PopupMouse << 0 << QStringList {} << "No Email";
}

void tst_Browse::pick()
{
    QFETCH(PickBy, by);
    QFETCH(int, player);
    QFETCH(QStringList, listed);
    QFETCH(QString, email);

    prefill({{"Ann", "No Email", {}},
             {"Kay", "kay@example.org", {"Kim", "Amy", "Lou"}},
             {"Bob", "", {"bob", "alice", "Bob"}}});
    openPanel();
    // Something left over from another player goes.
    pickPlayer(player == 1 ? 2 : 1);

    pickPlayer(player, by);

    QCOMPARE(picker()->currentIndex(), player);
    QCOMPARE(entries(aliases()), listed);
    QCOMPARE(box("tBemail")->text(), email);
    QCOMPARE(window->store.CurrentPlayer, player);
    QVERIFY(!window->store.DataChanged);
}

void tst_Browse::pickOnlyByChoosing_data()
{
    QTest::addColumn<int>("picked");    // -1: none before
    QTest::addColumn<bool>("searched"); // found by its e-mail instead of picked
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key"); // how the user then leaves or confirms

    QTest::newRow("typed name, Enter") << -1 << false << "Bob" << int(Qt::Key_Return);
    QTest::newRow("typed name, Tab") << -1 << false << "Bob" << int(Qt::Key_Tab);
    QTest::newRow("typed in other case, Enter") << -1 << false << "bob" << int(Qt::Key_Return);
    QTest::newRow("typed start of a name, Enter") << -1 << false << "bo" << int(Qt::Key_Return);
    QTest::newRow("typed start of a name, Tab") << 1 << false << "a" << int(Qt::Key_Tab);
    QTest::newRow("typed over a pick, Tab") << 1 << false << "Bob" << int(Qt::Key_Tab);
    QTest::newRow("typed over a pick, Enter") << 1 << false << "Bob" << int(Qt::Key_Return);
    QTest::newRow("found second of two equal names, Tab") << 2 << true << "" << int(Qt::Key_Tab);
    QTest::newRow("found second of two equal names, Enter")
        << 2 << true << "" << int(Qt::Key_Return);
}

void tst_Browse::pickOnlyByChoosing()
{
    QFETCH(int, picked);
    QFETCH(bool, searched);
    QFETCH(QString, typed);
    QFETCH(int, key);

    prefill({{"Bob", "first@example.org", {"b0"}},
             {"Ann", "ann@example.org", {"a1"}},
             {"Bob", "second@example.org", {"b2"}}});
    QComboBox *combo = picker();
    if (searched) {
        // The search shows the player's name in the picker, no entry chosen.
        program->trigger("mSearch");
        QTest::mouseClick(program->control<QRadioButton>("oEmail"), Qt::LeftButton);
        QLineEdit *key = box("tSearch");
        QTest::mouseClick(key, Qt::LeftButton);
        key->selectAll();
        QTest::keyClicks(key, window->store.PlayerEmail[picked]);
        program->click("cSearch");
        QCOMPARE(window->store.CurrentPlayer, picked);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QStringLiteral("Bob"));
    } else {
        openPanel();
        if (picked >= 0)
            pickPlayer(picked);
    }
    const int index = combo->currentIndex();
    const QStringList listed = entries(aliases());
    const QString email = box("tBemail")->text();

    combo->setFocus();
    QLineEdit *text = combo->lineEdit();
    if (!typed.isEmpty()) {
        text->selectAll();
        QTest::keyClicks(text, typed);
    }
    const QString shown = combo->currentText();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    if (key == Qt::Key_Tab)
        QCOMPARE(QApplication::focusWidget(), box("tBemail"));
    else
        box("tBemail")->setFocus();

    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), shown);
    if (!typed.isEmpty())
        QCOMPARE(shown, typed);
    QCOMPARE(entries(aliases()), listed);
    QCOMPARE(box("tBemail")->text(), email);
    QCOMPARE(window->store.CurrentPlayer, qMax(picked, 0));
    QVERIFY(!window->store.DataChanged);
}

void tst_Browse::pickWithoutEntry_data()
{
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("reported"); // the entry the picker reports; -2: the user tries

    QTest::newRow("empty picker, user tries") << 0 << -2;
    QTest::newRow("no entry") << 1 << -1;
    QTest::newRow("entry past the players") << 1 << 1;
}

void tst_Browse::pickWithoutEntry()
{
    QFETCH(int, players);
    QFETCH(int, reported);

    prefill({{"Ann", "ann@example.org", {"a"}}});
    window->store.RecordCount = players;
    openPanel();
    QComboBox *combo = picker();
    if (reported == -2) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        combo->showPopup();
        QTest::keyClick(combo->view(), Qt::Key_Return);
        combo->hidePopup();
    } else {
        // Qt offers no user action that reports these; the handler must
        // still leave the panel alone if its picker ever does.
        emit combo->activated(reported);
    }

    QCOMPARE(window->store.CurrentPlayer, 0);
    QCOMPARE(aliases()->count(), 0);
    QCOMPARE(box("tBemail")->text(), QString());
    // Still no player to work on.
    QTest::keyClicks(box("tBemail"), QStringLiteral("x"));
    QCOMPARE(window->store.PlayerEmail[0], QStringLiteral("ann@example.org"));
    QVERIFY(!window->store.DataChanged);
}

void tst_Browse::reopeningKeepsPlayer()
{
    prefill({{"Ann", "a@x", {"a"}}, {"Bea", "b@x", {"b"}}, {"Cy", "c@x", {"c"}}});
    openPanel();
    pickPlayer(2);

    program->trigger("mSearch");
    openPanel();
    openPanel();

    QComboBox *combo = picker();
    QCOMPARE(combo->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(combo->itemText(i), window->store.PlayerName[i]);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(entries(aliases()), QStringList {"c"});
    QCOMPARE(box("tBemail")->text(), QStringLiteral("c@x"));

    addAlias(QStringLiteral("more"), false);
    QCOMPARE(storedAliases(window->store, 2), (QStringList {"c", "more"}));
    QCOMPARE(storedAliases(window->store, 0), QStringList {"a"});
}

void tst_Browse::addAlias_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("leftover"); // in the first unused slot
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("storedAfter");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("Zed then Amy, Enter")
        << QStringList {} << "" << QStringList {"Zed", "Amy"} << true << QStringList {"Zed", "Amy"}
        << QStringList {"Amy", "Zed"};
    QTest::newRow("Zed then Amy, button")
        << QStringList {} << "" << QStringList {"Zed", "Amy"} << false << QStringList {"Zed", "Amy"}
        << QStringList {"Amy", "Zed"};
    QTest::newRow("alias the player has")
        << QStringList {"Amy"} << "" << QStringList {"Amy"} << true << QStringList {"Amy", "Amy"}
        << QStringList {"Amy", "Amy"};
    QTest::newRow("blanks") << QStringList {"x"} << "" << QStringList {"  "} << false
                            << QStringList {"x", "  "} << QStringList {"  ", "x"};
    QTest::newRow("leftover text replaced")
        << QStringList {"Kim"} << "Old" << QStringList {"New"} << true << QStringList {"Kim", "New"}
        << QStringList {"Kim", "New"};
    QTest::newRow("other spellings of DONE")
        << QStringList {} << "" << QStringList {"done", " DONE"} << true
        << QStringList {"done", " DONE"} << QStringList {" DONE", "done"};
    QTest::newRow("up to the last slot")
        << numbered("a", 100) << "" << QStringList {"z"} << true
        << numbered("a", 100) + QStringList {"z"} << numbered("a", 100) + QStringList {"z"};
}

void tst_Browse::addAlias()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, leftover);
    QFETCH(QStringList, typed);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, storedAfter);
    QFETCH(QStringList, listed);

    prefill({{"Ann", "a@x", {"a"}}, {"Kay", "k@x", stored}, {"Cy", "c@x", {"c"}}});
    window->store.PlayerAlias[1][stored.size()] = leftover;
    const PlayerStore before = window->store;
    openPanel();
    pickPlayer(1);

    for (const QString &text : typed)
        addAlias(text, byEnter);

    QVERIFY(boxes->seen.isEmpty());
    QCOMPARE(storedAliases(window->store, 1), storedAfter);
    QCOMPARE(entries(aliases()), listed);
    QCOMPARE(box("tAddNew")->text(), QString());
    QVERIFY(window->store.DataChanged);
    for (int other : {0, 2}) {
        QCOMPARE(window->store.PlayerAlias[other], before.PlayerAlias[other]);
        QCOMPARE(window->store.AliasCount[other], before.AliasCount[other]);
    }
}

void tst_Browse::addAliasRefused_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<int>("aliasCount");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("shownBoxes");

    const QStringList none;
    QTest::newRow("empty, Enter") << true << 2 << "" << true << none;
    QTest::newRow("empty, button") << true << 2 << "" << false << none;
    QTest::newRow("DONE, Enter") << true << 2 << "DONE" << true << QStringList {AliasNotAllowed};
    QTest::newRow("DONE, button") << true << 2 << "DONE" << false << QStringList {AliasNotAllowed};
    QTest::newRow("102nd alias, Enter")
        << true << 101 << "more" << true << QStringList {TooManyAliases};
    QTest::newRow("102nd alias, button")
        << true << 101 << "more" << false << QStringList {TooManyAliases};
    QTest::newRow("before any pick, Enter") << false << 2 << "x" << true << none;
    QTest::newRow("before any pick, button") << false << 2 << "x" << false << none;
}

void tst_Browse::addAliasRefused()
{
    QFETCH(bool, picked);
    QFETCH(int, aliasCount);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, shownBoxes);

    // Player 0 is the one the panel would wrongly use before a pick.
    prefill({{"Ann", "a@x", numbered("a", aliasCount)}, {"Kay", "k@x", {"k"}}});
    openPanel();
    if (picked)
        pickPlayer(0);
    const QStringList listed = entries(aliases());
    const PlayerStore before = window->store;

    addAlias(typed, byEnter);

    QCOMPARE(boxes->summaries(), shownBoxes);
    QCOMPARE(storeDifference(window->store, before), QString());
    QCOMPARE(entries(aliases()), listed);
    QCOMPARE(box("tAddNew")->text(), typed);
}

void tst_Browse::removeAlias_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<QStringList>("storedAfter");

    QTest::newRow("Zed and Amy, remove Zed")
        << QStringList {"Zed", "Amy"} << 1 << QStringList {"Amy"};
    QTest::newRow("Kim, Amy, Lou, remove Lou")
        << QStringList {"Kim", "Amy", "Lou"} << 2 << QStringList {"Amy", "Kim"};
    QTest::newRow("Kim, Amy, Lou, remove Amy")
        << QStringList {"Kim", "Amy", "Lou"} << 0 << QStringList {"Kim", "Lou"};
    QTest::newRow("only alias") << QStringList {"Solo"} << 0 << QStringList {};
    QTest::newRow("duplicate removed once")
        << QStringList {"Amy", "Bob", "Amy"} << 1 << QStringList {"Amy", "Bob"};
    QTest::newRow("all 101 aliases, remove the first")
        << numbered("a", 101) << 0 << numbered("a", 101).mid(1);
}

void tst_Browse::removeAlias()
{
    QFETCH(QStringList, stored);
    QFETCH(int, selectedRow);
    QFETCH(QStringList, storedAfter);

    prefill({{"Ann", "a@x", {"a"}}, {"Kay", "k@x", stored}});
    openPanel();
    pickPlayer(1);
    selectAlias(selectedRow);

    click("bRemove");

    PlayerStore &store = window->store;
    QCOMPARE(storedAliases(store, 1), storedAfter);
    QCOMPARE(store.PlayerAlias[1][storedAfter.size()], QString());
    QCOMPARE(entries(aliases()), storedAfter);
    QVERIFY(store.DataChanged);
    QCOMPARE(storedAliases(store, 0), QStringList {"a"});
    QVERIFY(aliases()->selectedItems().isEmpty());
    QCOMPARE(aliases()->currentItem(), nullptr);

    // Nothing is selected now, so a second click removes nothing.
    store.DataChanged = false;
    const PlayerStore before = store;
    click("bRemove");
    QCOMPARE(storeDifference(store, before), QString());
    QCOMPARE(entries(aliases()), storedAfter);
}

void tst_Browse::removeAliasRefused_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("selectedRow"); // -1: nothing selected

    QTest::newRow("nothing selected") << true << QStringList {"Amy", "Bob"} << false << -1;
    QTest::newRow("empty alias selected") << true << QStringList {"Amy", "", "Bob"} << false << 0;
    // An empty field in the data file gives an empty alias.
    QTest::newRow("empty alias from the data file selected")
        << true << QStringList {"Amy", "", "Bob"} << true << 0;
    QTest::newRow("before any pick") << false << QStringList {"Amy", "Bob"} << false << -1;
}

void tst_Browse::removeAliasRefused()
{
    QFETCH(bool, picked);
    QFETCH(QStringList, stored);
    QFETCH(bool, fromFile);
    QFETCH(int, selectedRow);

    if (fromFile) {
        readPlayers(listFile({{"Ann", "a@x", stored}}), window->store);
        QCOMPARE(storedAliases(window->store, 0), stored);
    } else {
        prefill({{"Ann", "a@x", stored}});
    }
    openPanel();
    if (picked)
        pickPlayer(0);
    if (selectedRow >= 0) {
        selectAlias(selectedRow);
        QCOMPARE(aliases()->selectedItems().size(), 1);
    }
    const QStringList listed = entries(aliases());
    const PlayerStore before = window->store;

    click("bRemove");

    QCOMPARE(storeDifference(window->store, before), QString());
    QCOMPARE(entries(aliases()), listed);
}

void tst_Browse::storeEmail_data()
{
    using Keys = QList<QKeyCombination>;
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("stored");

    QTest::newRow("letter") << Keys {Qt::Key_Z} << "kay@example.orgz";
    QTest::newRow("backspace") << Keys {Qt::Key_Backspace} << "kay@example.or";
    QTest::newRow("delete everything")
        << Keys {Qt::Key_Home, Qt::ShiftModifier | Qt::Key_End, Qt::Key_Delete} << "";
    QTest::newRow("arrow") << Keys {Qt::Key_Left} << "kay@example.org";
    QTest::newRow("Home and End") << Keys {Qt::Key_Home, Qt::Key_End} << "kay@example.org";
    QTest::newRow("Shift alone") << Keys {Qt::Key_Shift} << "kay@example.org";
    QTest::newRow("Control alone") << Keys {Qt::Key_Control} << "kay@example.org";
}

void tst_Browse::storeEmail()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, stored);

    prefill({{"Ann", "ann@example.org", {}}, {"Kay", "kay@example.org", {}}});
    openPanel();
    pickPlayer(1);

    QLineEdit *email = box("tBemail");
    email->setFocus();
    for (QKeyCombination key : keys)
        QTest::keyClick(email, key.key(), key.keyboardModifiers());

    QCOMPARE(email->text(), stored);
    QCOMPARE(window->store.PlayerEmail[1], stored);
    QVERIFY(window->store.DataChanged);
    QCOMPARE(window->store.PlayerEmail[0], QStringLiteral("ann@example.org"));
}

void tst_Browse::storeEmailByMouse_data()
{
    QTest::addColumn<MouseEdits>("edits");
    QTest::addColumn<QString>("stored");

    QTest::newRow("middle-click paste of the selection")
        << MouseEdits {MouseEdit::MiddleClickPaste} << "kay@example.orgx@y";
    QTest::newRow("context menu: Select All, Paste")
        << MouseEdits {MouseEdit::SelectAll, MouseEdit::Paste} << "x@y";
    QTest::newRow("context menu: Select All, Delete")
        << MouseEdits {MouseEdit::SelectAll, MouseEdit::Delete} << "";
    QTest::newRow("context menu: Undo of a typed letter")
        << MouseEdits {MouseEdit::TypeZ, MouseEdit::Undo} << "kay@example.org";
    QTest::newRow("drop") << MouseEdits {MouseEdit::Drop} << "kay@example.orgx@y";
}

// An edit made with the mouse alone reaches the store at once, with no key
// released in the box.
void tst_Browse::storeEmailByMouse()
{
    QFETCH(MouseEdits, edits);
    QFETCH(QString, stored);

    if (edits.contains(MouseEdit::MiddleClickPaste)
        && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("this platform has no selection to paste with the middle button");
    prefill({{"Ann", "ann@example.org", {}}, {"Kay", "kay@example.org", {}}});
    openPanel();
    pickPlayer(1);
    QVERIFY(!window->store.DataChanged);

    QLineEdit *email = box("tBemail");
    // Past the end of the text, where a click puts the cursor after it.
    const QPoint end(email->width() - 4, email->height() / 2);
    const QString text = QStringLiteral("x@y");
    QMimeData dragged;
    dragged.setText(text);
    for (const MouseEdit edit : edits) {
        switch (edit) {
        case MouseEdit::MiddleClickPaste:
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
            QTest::mouseClick(window->windowHandle(), Qt::MiddleButton, {},
                              email->mapTo(window, end));
            break;
        case MouseEdit::SelectAll:
        case MouseEdit::Paste:
        case MouseEdit::Delete:
        case MouseEdit::Undo:
            QGuiApplication::clipboard()->setText(text);
            QVERIFY2(chooseFromContextMenu(email, menuEntry(edit)), qPrintable(menuEntry(edit)));
            break;
        case MouseEdit::TypeZ:
            email->setFocus();
            QTest::keyClick(email, Qt::Key_Z);
            QCOMPARE(window->store.PlayerEmail[1], QStringLiteral("kay@example.orgz"));
            break;
        case MouseEdit::Drop: {
            // As the window system delivers a drop from another program.
            QDragEnterEvent enter(end, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(email, &enter);
            QDragMoveEvent move(end, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(email, &move);
            QDropEvent drop(end, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(email, &drop);
            break;
        }
        }
    }

    QCOMPARE(email->text(), stored);
    QCOMPARE(window->store.PlayerEmail[1], stored);
    QVERIFY(window->store.DataChanged);
    QCOMPARE(window->store.PlayerEmail[0], QStringLiteral("ann@example.org"));
}

void tst_Browse::storeEmailByOtherMeans_data()
{
    QTest::addColumn<OtherEdit>("how");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // What a screen reader or a voice-control tool asks of the box.
    QTest::newRow("accessible: whole text set") << OtherEdit::SetValue << 0 << 0 << "x@y"
                                                << "x@y";
    QTest::newRow("accessible: whole text replaced") << OtherEdit::Replace << 0 << 15 << "x@y"
                                                     << "x@y";
    QTest::newRow("accessible: part replaced") << OtherEdit::Replace << 12 << 3 << "net"
                                               << "kay@example.net";
    QTest::newRow("accessible: inserted") << OtherEdit::Insert << 3 << 0 << "e"
                                          << "kaye@example.org";
    QTest::newRow("accessible: deleted") << OtherEdit::Delete << 0 << 4 << ""
                                         << "example.org";
    QTest::newRow("accessible: everything deleted") << OtherEdit::Delete << 0 << 15 << ""
                                                    << "";
    QTest::newRow("accessible: commas left out") << OtherEdit::Replace << 0 << 15 << "x,y@z"
                                                 << "xy@z";
    // What an input method commits, such as a composed letter or a word
    // chosen in place of what was typed.
    QTest::newRow("input method: committed") << OtherEdit::Commit << 0 << 0 << "\u00e9"
                                             << "kay@example.org\u00e9";
    QTest::newRow("input method: typed letters replaced") << OtherEdit::Commit << -3 << 3 << "net"
                                                          << "kay@example.net";
}

// An edit made by assistive technology or an input method reaches the store
// as a typed one does, though no key is released in the box.
void tst_Browse::storeEmailByOtherMeans()
{
    QFETCH(OtherEdit, how);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(QString, stored);

    prefill({{"Ann", "ann@example.org", {}}, {"Kay", "kay@example.org", {}}});
    openPanel();
    pickPlayer(1);
    QVERIFY(!window->store.DataChanged);

    QLineEdit *email = box("tBemail");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(email);
    QVERIFY(accessible);
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    switch (how) {
    case OtherEdit::SetValue:
        accessible->setText(QAccessible::Value, text);
        break;
    case OtherEdit::Replace:
        editable->replaceText(from, from + length, text);
        break;
    case OtherEdit::Insert:
        editable->insertText(from, text);
        break;
    case OtherEdit::Delete:
        editable->deleteText(from, from + length);
        break;
    case OtherEdit::Commit: {
        email->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text, from, length);
        QApplication::sendEvent(email, &commit);
        break;
    }
    }

    QCOMPARE(email->text(), stored);
    QCOMPARE(window->store.PlayerEmail[1], stored);
    QVERIFY(window->store.DataChanged);
    QCOMPARE(window->store.PlayerEmail[0], QStringLiteral("ann@example.org"));

    // Showing another player's e-mail is no edit.
    window->store.DataChanged = false;
    pickPlayer(0);
    QCOMPARE(email->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(window->store.PlayerEmail[1], stored);
    QVERIFY(!window->store.DataChanged);
}

void tst_Browse::emailBeforeAnyPick()
{
    prefill({{"Ann", "ann@example.org", {"a"}}});
    openPanel();

    QLineEdit *email = box("tBemail");
    QTest::keyClicks(email, QStringLiteral("new"));
    QTest::keyClick(email, Qt::Key_Left);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QVERIFY(chooseFromContextMenu(email, QStringLiteral("Paste")));
    QCOMPARE(email->text(), QStringLiteral("nepastedw"));

    QCOMPARE(window->store.PlayerEmail[0], QStringLiteral("ann@example.org"));
    QVERIFY(!window->store.DataChanged);
}

namespace {

const QString WideAlias = QStringLiteral("Kim, the Night Owl of the Northern Shore");

} // namespace

void tst_Browse::longAliasScrollsSideways_data()
{
    QTest::addColumn<QStringList>("aliases");

    QTest::newRow("alone") << QStringList {WideAlias};
    QTest::newRow("a short alias after it") << QStringList {WideAlias, "Zed"};
    QTest::newRow("between short aliases") << QStringList {"Amy", WideAlias, "Zed"};
    QTest::newRow("a wider alias after it")
        << QStringList {"Amy", WideAlias, WideAlias + QStringLiteral(" and of the Isles")};
}

// An alias wider than the list is shown whole: the list scrolls sideways
// as far as the widest alias reaches, wherever it is listed.
void tst_Browse::longAliasScrollsSideways()
{
    QFETCH(QStringList, aliases);

    prefill({{"Kay", "", aliases}});
    openPanel();
    pickPlayer(0);

    SortedListWidget *list = this->aliases();
    QCOMPARE(entries(list), aliases);
    QScrollBar *sideways = list->horizontalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(sideways->isVisible(), WaitMs);
    int widest = 0;
    for (const QString &alias : aliases)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(alias));
    QVERIFY2(sideways->maximum() + list->viewport()->width() >= widest,
             qPrintable(QStringLiteral("scrolls to %1 of %2 pixels")
                            .arg(sideways->maximum() + list->viewport()->width())
                            .arg(widest)));
}

namespace {

// The row heights of a plain Qt list of the texts, in the view's font.
QList<int> plainRowHeights(const QAbstractItemView *view, const QStringList &texts)
{
    QListWidget plain;
    plain.setFont(view->font());
    plain.addItems(texts);
    QList<int> heights;
    for (int row = 0; row < plain.count(); ++row)
        heights << plain.sizeHintForRow(row);
    return heights;
}

QList<int> rowHeights(const QAbstractItemView *view, int rows)
{
    QList<int> heights;
    for (int row = 0; row < rows; ++row)
        heights << view->visualRect(view->model()->index(row, 0)).height();
    return heights;
}

} // namespace

// A row drawn from a fallback font is as high as that font makes it, in the
// alias list and in the picker's drop-down list, as in a plain Qt list.
void tst_Browse::rowsKeepTheirOwnHeights()
{
    const QStringList texts {"Amy", QStringLiteral("नमस्ते"), QStringLiteral("Zed שלום")};
    showInBothLists(texts);

    const QList<int> plain = plainRowHeights(aliases(), entries(aliases()));
    if (std::all_of(plain.begin(), plain.end(), [&](int h) { return h == plain.first(); }))
        QSKIP("no fallback font here draws a row of another height");
    QTRY_COMPARE_WITH_TIMEOUT(rowHeights(aliases(), aliases()->count()), plain, WaitMs);

    picker()->showPopup();
    QAbstractItemView *dropDown = picker()->view();
    QTRY_COMPARE_WITH_TIMEOUT(rowHeights(dropDown, picker()->count()),
                              plainRowHeights(dropDown, entries(picker())), WaitMs);
    picker()->hidePopup();
}

namespace {

// The text repeated to the longest value an entry box holds.
QString longest(const QString &text)
{
    QString value;
    while (value.size() < 32767)
        value += text;
    value.truncate(32767);
    return value;
}

// What the list or the picker's drop-down list shows, entry by entry.
QImage shown(QAbstractItemView *view)
{
    view->viewport()->repaint();
    return view->viewport()->grab().toImage();
}

} // namespace

void tst_Browse::longEntriesLookAsQtDrawsThem_data()
{
    QTest::addColumn<QStringList>("texts");
    // Whether the alias list, scrolled to its start, shows the entries as Qt
    // does. It shows a long entry that begins right to left from the end of
    // the part it is given, where Qt would show the end of the whole entry.
    QTest::addColumn<bool>("sameInList");

    QTest::newRow("short") << QStringList {"Amy", "Kim", "Lou"} << true;
    QTest::newRow("just too long to be given in part")
        << QStringList {QString(128, QLatin1Char('w')), QString(128, QLatin1Char('i')),
                        QString(128, QChar(0x05D0))}
        << true;
    QTest::newRow("Latin and Greek")
        << QStringList {longest("Night Owl of the North "), longest("Νυχτερινή Κουκουβάγια ")}
        << true;
    QTest::newRow("right to left") << QStringList {longest(QStringLiteral("שלום עולם ")),
                                                   longest(QStringLiteral("بومة الليل "))}
                                   << false;
    QTest::newRow("right to left inside left to right")
        << QStringList {longest(QStringLiteral("abc שלום def "))} << true;
    QTest::newRow("narrow letters and marks")
        << QStringList {longest("i"), longest(QStringLiteral("a\u0301\u0302")),
                        longest(QStringLiteral("\u0301"))}
        << true;
    QTest::newRow("beyond U+FFFF")
        << QStringList {longest(QStringLiteral("😀👍🏽")), longest(QStringLiteral("𐐀𐐨")),
                        QStringLiteral("x") + longest(QStringLiteral("𐐀"))}
        << true;
}

// Long entries are handed to Qt in part, and look just as Qt draws them
// whole, in the alias list and in the picker's drop-down list.
void tst_Browse::longEntriesLookAsQtDrawsThem()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, sameInList);

    showInBothLists(texts);
    QCOMPARE(aliases()->count(), texts.size());

    if (sameInList) {
        const QImage aliasList = shown(aliases());
        aliases()->setItemDelegate(new QStyledItemDelegate(aliases()));
        QCOMPARE(shown(aliases()), aliasList);
    }

    picker()->showPopup();
    const QImage dropDown = shown(picker()->view());
    picker()->hidePopup();
    picker()->setItemDelegate(new QStyledItemDelegate(picker()));
    picker()->showPopup();
    QCOMPARE(shown(picker()->view()), dropDown);
    picker()->hidePopup();
}

QTEST_MAIN(tst_Browse)
#include "tst_browse.moc"
