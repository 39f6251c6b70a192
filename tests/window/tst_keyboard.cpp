// SPDX-License-Identifier: MIT
// Working the window from the keyboard: which keys press a button, where the
// focus goes when a panel is opened, a player added or a search has found a
// player, the focus while a menu opens and closes, and the Ctrl+S and
// Ctrl+Q keys.
#include "messageboxanswerer.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class tst_Keyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysOnControls_data();
    void keysOnControls();
    void focusAfterAddPlayer_data();
    void focusAfterAddPlayer();
    void focusAfterEditCommands_data();
    void focusAfterEditCommands();
    void focusAfterSearch_data();
    void focusAfterSearch();
    void menusFocusNoHiddenControl_data();
    void menusFocusNoHiddenControl();
    void saveAndQuitKeys_data();
    void saveAndQuitKeys();

private:
    // The program with one player on file, shown and active.
    [[nodiscard]] bool start();

    std::unique_ptr<WindowFixture> program;
};

void tst_Keyboard::init()
{
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->isValid());
}

void tst_Keyboard::cleanup()
{
    program.reset();
}

bool tst_Keyboard::start()
{
    return program->start("Ann,Red,DONE,ann@example.org\r\n", WindowFixture::Wait::Active);
}

namespace {

// Every control the focus arrived at, as a FocusIn event or as what the
// accessibility bridge is told, and whether it was on the screen then.
struct Arrival
{
    QPointer<QWidget> widget;
    bool visible;
};
QList<Arrival> arrivals;

// Each control is watched by a filter of its own, which sees the events the
// program's filters let through.
class FocusWatch : public QObject
{
public:
    explicit FocusWatch(QWidget *window)
    {
        for (QWidget *control : window->findChildren<QWidget *>())
            control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            auto *widget = static_cast<QWidget *>(watched);
            arrivals << Arrival {widget, widget->isVisible()};
        }
        return false;
    }
};

// Only the window's own controls: a box a command asks in comes and goes.
void hearFocus(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus || !event->object()->isWidgetType())
        return;
    auto *widget = static_cast<QWidget *>(event->object());
    if (qobject_cast<fMain *>(widget->window()))
        arrivals << Arrival {widget, widget->isVisible()};
}

// How the user opens a menu and chooses in it.
enum class Route { Mouse, Keys };

} // namespace

Q_DECLARE_METATYPE(Route)

void tst_Keyboard::keysOnControls_data()
{
    QTest::addColumn<QString>("command"); // opens the control's panel
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("repeats");     // presses the key's auto-repeat sends while it is held
    QTest::addColumn<QString>("pressed"); // the button pressed, if any
    QTest::addColumn<QString>("left");    // what a box typed into holds afterwards

    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
                {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                {"Space", Qt::Key_Space, Qt::NoModifier}};
    const struct
    {
        const char *command;
        const char *button;
    } buttons[] = {{"mAdd", "cAdd"},       {"mAdd", "cRemoveAlias"}, {"mAdd", "cAddPlayer"},
                   {"mBrowse", "bRemove"}, {"mBrowse", "bAddAlias"}, {"mSearch", "cSearch"}};
    for (const auto &button : buttons) {
        for (const auto &key : keys) {
            QTest::addRow("%s on %s", key.name, button.button)
                << button.command << button.button << key.key << key.modifiers << 0 << button.button
                << QString();
        }
        QTest::addRow("Escape on %s", button.button)
            << button.command << button.button << int(Qt::Key_Escape) << Qt::KeyboardModifiers()
            << 0 << QString() << QString();
    }
    // Held down, as Space, it presses once.
    for (const auto &key : keys) {
        QTest::addRow("%s held on cSearch", key.name)
            << "mSearch"
            << "cSearch" << key.key << key.modifiers << 3 << "cSearch" << QString();
    }

    // Enter in a box presses no button: it does not add the player, nor
    // search; the alias boxes take it as their own.
    const struct
    {
        const char *command;
        const char *box;
        const char *left;
    } boxes[] = {{"mAdd", "tName", "Zed"},   {"mAdd", "tEmail", "Zed"},
                 {"mAdd", "tAlias", ""},     {"mBrowse", "tBemail", "Zed"},
                 {"mBrowse", "tAddNew", ""}, {"mSearch", "tSearch", "Zed"}};
    for (const auto &box : boxes) {
        for (const auto &key : {keys[0], keys[1]}) {
            QTest::addRow("%s in %s", key.name, box.box)
                << box.command << box.box << key.key << key.modifiers << 0 << QString()
                << QString::fromLatin1(box.left);
        }
    }
    const struct
    {
        const char *command;
        const char *control;
    } others[] = {
        {"mAdd", "lbAlias"}, {"mBrowse", "cNames"}, {"mBrowse", "Balias"}, {"mSearch", "oEmail"}};
    for (const auto &other : others) {
        QTest::addRow("Enter on %s", other.control)
            << other.command << other.control << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 0
            << QString() << QString();
    }
}

void tst_Keyboard::keysOnControls()
{
    QFETCH(QString, command);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, repeats);
    QFETCH(QString, pressed);
    QFETCH(QString, left);
    QVERIFY(start());

    // Ann shown in the Browse/Edit panel, each panel's buttons watched.
    program->trigger("mSearch");
    program->type("tSearch", QStringLiteral("Ann"));
    program->click("cSearch");
    QStringList clicked;
    for (QPushButton *button : program->window()->findChildren<QPushButton *>()) {
        connect(button, &QPushButton::clicked, button,
                [&clicked, button] { clicked << button->objectName(); });
    }

    program->trigger(qPrintable(command));
    auto *box = qobject_cast<QLineEdit *>(program->control<QWidget>(qPrintable(focus)));
    if (box)
        program->type(qPrintable(focus), QStringLiteral("Zed"), Typing::Replace);
    else
        program->control<QWidget>(qPrintable(focus))->setFocus();
    QCOMPARE(focusName(), focus);
    QWidget *target = QApplication::focusWidget();

    // A button's answer to its press (an empty name, nobody found) is not
    // what is tested here.
    MessageBoxAnswerer answerer({QStringLiteral("OK")});
    QTest::keyPress(target, Qt::Key(key), modifiers);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(target, &repeat);
    }
    QTest::keyRelease(target, Qt::Key(key), modifiers);

    QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList {pressed});
    if (box)
        QCOMPARE(box->text(), left);
    // An alias box that took its Enter added the alias.
    if (box && left.isEmpty()) {
        auto *list =
            program->control<QListWidget>(focus == QLatin1String("tAlias") ? "lbAlias" : "Balias");
        QVERIFY(entries(list).contains(QStringLiteral("Zed")));
    }
    QVERIFY(program->control<QRadioButton>("oName")->isChecked());
}

void tst_Keyboard::focusAfterAddPlayer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key"); // that presses "Add Player"; none for a click
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("focus");

    QTest::newRow("added by a click")
        << "Bob" << 0 << Qt::KeyboardModifiers() << QStringList() << "tName";
    QTest::newRow("added with Enter")
        << "Bob" << int(Qt::Key_Return) << Qt::KeyboardModifiers() << QStringList() << "tName";
    QTest::newRow("added with keypad Enter")
        << "Bob" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << QStringList()
        << "tName";
    QTest::newRow("added with Space")
        << "Bob" << int(Qt::Key_Space) << Qt::KeyboardModifiers() << QStringList() << "tName";
    // A refusal leaves the focus on the button, as any message box does.
    QTest::newRow("name already in database")
        << "Ann" << int(Qt::Key_Return) << Qt::KeyboardModifiers()
        << QStringList {QStringLiteral("Player Found: Name already in database.")} << "cAddPlayer";
    QTest::newRow("no name") << "" << int(Qt::Key_Return) << Qt::KeyboardModifiers()
                             << QStringList {QStringLiteral("No Name: Please enter a name.")}
                             << "cAddPlayer";
}

void tst_Keyboard::focusAfterAddPlayer()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, refused);
    QFETCH(QString, focus);
    QVERIFY(start());

    program->trigger("mAdd");
    program->type("tName", name);
    auto *cAddPlayer = program->control<QPushButton>("cAddPlayer");
    MessageBoxAnswerer answerer({QStringLiteral("OK")});
    if (key == 0) {
        QTest::mouseClick(cAddPlayer, Qt::LeftButton);
    } else {
        cAddPlayer->setFocus();
        QTest::keyClick(cAddPlayer, Qt::Key(key), modifiers);
    }
    QCOMPARE(answerer.summaries(), refused);
    QCOMPARE(program->store().RecordCount, refused.isEmpty() ? 2 : 1);
    // Back in the window after any message box.
    QVERIFY(program->use());
    QCOMPARE(focusName(), focus);

    // The next player's name goes straight into its box.
    if (refused.isEmpty()) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Cy"));
        QCOMPARE(program->control<QLineEdit>("tName")->text(), QStringLiteral("Cy"));
    }
}

void tst_Keyboard::focusAfterEditCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option"); // the search option chosen beforehand, if any
    QTest::addColumn<QString>("focus");

    QTest::newRow("Add New Player") << "mAdd" << QString() << "tName";
    QTest::newRow("Browse/Edit Players") << "mBrowse" << QString() << "cNames";
    QTest::newRow("Search for Player, Name selected") << "mSearch" << QString() << "oName";
    QTest::newRow("Search for Player, Email selected") << "mSearch"
                                                       << "oEmail"
                                                       << "oEmail";
    QTest::newRow("Search for Player, Alias selected") << "mSearch"
                                                       << "oAlias"
                                                       << "oAlias";
}

void tst_Keyboard::focusAfterEditCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    QFETCH(QString, focus);
    QVERIFY(start());
    if (!option.isEmpty()) {
        program->trigger("mSearch");
        QTest::mouseClick(program->control<QRadioButton>(qPrintable(option)), Qt::LeftButton);
    }
    auto *tSearch = program->control<QLineEdit>("tSearch");
    const QString searchText = tSearch->text();

    // From the start, from each panel with the focus on its second control,
    // and the same command twice.
    for (const QString &before : {QString(), QStringLiteral("mAdd"), QStringLiteral("mBrowse"),
                                  QStringLiteral("mSearch"), command}) {
        if (!before.isEmpty()) {
            program->trigger(qPrintable(before));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        program->trigger(qPrintable(command));
        QCOMPARE(focusName(), focus);
        // The focus never passed through the search box, which would have
        // emptied itself.
        QCOMPARE(tSearch->text(), searchText);
    }
    QVERIFY(!program->store().DataChanged);
}

void tst_Keyboard::focusAfterSearch_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("focus");

    QTest::newRow("found by name") << "oName"
                                   << "ANN"
                                   << "Found"
                                   << "cNames";
    QTest::newRow("found by alias") << "oAlias"
                                    << "red"
                                    << "Found"
                                    << "cNames";
    QTest::newRow("not found") << "oEmail"
                               << "bob@example.org"
                               << "No Player Found"
                               << "cSearch";
}

void tst_Keyboard::focusAfterSearch()
{
    QFETCH(QString, option);
    QFETCH(QString, key);
    QFETCH(QString, result);
    QFETCH(QString, focus);
    QVERIFY(start());

    program->trigger("mSearch");
    QTest::mouseClick(program->control<QRadioButton>(qPrintable(option)), Qt::LeftButton);
    program->type("tSearch", key);
    program->click("cSearch");
    auto *tSearch = program->control<QLineEdit>("tSearch");
    QCOMPARE(tSearch->text(), result);
    QCOMPARE(focusName(), focus);

    // Back on the Search panel the box still shows the result, the same
    // option is selected, and the focus is on it.
    program->trigger("mSearch");
    QCOMPARE(tSearch->text(), result);
    QVERIFY(program->control<QRadioButton>(qPrintable(option))->isChecked());
    QCOMPARE(focusName(), option);
    QVERIFY(!program->store().DataChanged);
}

// Qt gives the focus back to the control that had it as soon as a menu
// closes, before the chosen command runs; the control must not be one the
// command then hides, or a screen reader reads it for a moment. Escape
// leaves the focus where it was.
void tst_Keyboard::menusFocusNoHiddenControl_data()
{
    QTest::addColumn<QString>("panel"); // the command that opens it
    QTest::addColumn<QString>("focus"); // before the menu opens
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");   // none: Escape
    QTest::addColumn<QString>("after");  // the focus afterwards
    QTest::addColumn<QString>("answer"); // of a box the command asks, if any

    for (Route route : {Route::Mouse, Route::Keys}) {
        const char *how = route == Route::Mouse ? "mouse" : "keys";
        QTest::addRow("New Player to Search, %s", how) << "mAdd"
                                                       << "tName" << route << "mEdit"
                                                       << "mSearch"
                                                       << "oName" << QString();
        QTest::addRow("New Player to Browse/Edit, %s", how) << "mAdd"
                                                            << "tEmail" << route << "mEdit"
                                                            << "mBrowse"
                                                            << "cNames" << QString();
        QTest::addRow("Browse/Edit to New Player, %s", how) << "mBrowse"
                                                            << "cNames" << route << "mEdit"
                                                            << "mAdd"
                                                            << "tName" << QString();
        QTest::addRow("Search to New Player, %s", how) << "mSearch"
                                                       << "oName" << route << "mEdit"
                                                       << "mAdd"
                                                       << "tName" << QString();
        QTest::addRow("New Player again, %s", how) << "mAdd"
                                                   << "tEmail" << route << "mEdit"
                                                   << "mAdd"
                                                   << "tName" << QString();
        QTest::addRow("Edit, Escape, %s", how)
            << "mAdd"
            << "tName" << route << "mEdit" << QString() << "tName" << QString();
        QTest::addRow("File > Save, %s", how) << "mAdd"
                                              << "tName" << route << "mFile"
                                              << "mSave"
                                              << "tName" << QString();
        // The list changed on disk: the save asks first, and the focus comes
        // back to the box once the question is answered.
        QTest::addRow("File > Save, a question on the way, %s", how) << "mAdd"
                                                                     << "tName" << route << "mFile"
                                                                     << "mSave"
                                                                     << "tName"
                                                                     << "Keep That File";
    }
}

void tst_Keyboard::menusFocusNoHiddenControl()
{
    QFETCH(QString, panel);
    QFETCH(QString, focus);
    QFETCH(Route, route);
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, after);
    QFETCH(QString, answer);
    QVERIFY(start());
    MessageBoxAnswerer answerer(answer.isEmpty() ? QStringList() : QStringList {answer});
    if (!answer.isEmpty()) {
        QFile file(program->dataFile);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("Eve,DONE,e@x\r\n") > 0);
    }
    program->trigger(qPrintable(panel));
    program->control<QWidget>(qPrintable(focus))->setFocus();
    QCOMPARE(focusName(), focus);

    arrivals.clear();
    FocusWatch watch(program->window());
    // What the bridge would be told, with no bridge to tell.
    QAccessible::setActive(true);
    QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(hearFocus);
    auto restore = qScopeGuard([before] {
        QAccessible::installUpdateHandler(before);
        QAccessible::setActive(false);
    });

    auto *popup = program->control<QMenu>(qPrintable(menu));
    QMenuBar *bar = program->window()->menuBar();
    if (route == Route::Mouse)
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(popup->menuAction()).center());
    else
        QTest::keyClick(QApplication::focusWidget(), popup->title().at(1).toLatin1(),
                        Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), popup);
    if (item.isEmpty()) {
        // The first closes the menu, the second leaves the menu bar.
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(bar, Qt::Key_Escape);
    } else {
        QAction *action = program->control<QAction>(qPrintable(item));
        if (route == Route::Mouse)
            clickMenuEntry(popup, action);
        else
            QTest::keyClick(popup, action->text().at(action->text().indexOf('&') + 1).toLatin1());
    }
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(program->runQueuedCalls());
    const QList<Arrival> told = arrivals;
    QVERIFY(program->backFromMenu());
    QCOMPARE(focusName(), after);
    QCOMPARE(answerer.seen.size(), answer.isEmpty() ? 0 : 1);

    QStringList wrong;
    for (const Arrival &arrival : told) {
        if (!arrival.widget || !arrival.visible || !arrival.widget->isVisible())
            wrong << (arrival.widget ? arrival.widget->objectName() : QStringLiteral("(gone)"));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    // The control that ends with the focus was told it has it.
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.last().widget->objectName(), after);
}

void tst_Keyboard::saveAndQuitKeys_data()
{
    QTest::addColumn<Qt::Key>("key");   // pressed with Ctrl
    QTest::addColumn<QString>("focus"); // where the key is pressed
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QList<int>>("ended");

    const QStringList question {SaveQuestion};
    for (const char *focus : {"tName", "cAddPlayer", "lbAlias"}) {
        QTest::addRow("Ctrl+S in %s", focus)
            << Qt::Key_S << focus << "OK" << true << QStringList() << QList<int>();
        QTest::addRow("Ctrl+Q in %s, Yes", focus)
            << Qt::Key_Q << focus << "Yes" << true << question << QList<int> {0};
    }
    QTest::newRow("Ctrl+Q, No") << Qt::Key_Q << "tName"
                                << "No" << false << question << QList<int> {0};
}

void tst_Keyboard::saveAndQuitKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, focus);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    QFETCH(QStringList, asked);
    QFETCH(QList<int>, ended);
    QVERIFY(start());

    program->trigger("mAdd");
    program->type("tName", QStringLiteral("Bob"));
    program->click("cAddPlayer");
    QVERIFY(program->store().DataChanged);
    program->control<QWidget>(qPrintable(focus))->setFocus();

    MessageBoxAnswerer answerer({answer});
    QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.summaries(), asked, WaitMs);
    QCOMPARE(program->exits, ended);
    QCOMPARE(bytesOf(program->dataFile),
             written ? QByteArray("Ann,Red,DONE,ann@example.org\r\nBob,DONE,No Email\r\n")
                     : QByteArray("Ann,Red,DONE,ann@example.org\r\n"));
    // Ctrl+S leaves nothing unsaved, as File > Save does.
    if (key == Qt::Key_S)
        QVERIFY(!program->store().DataChanged);
}

QTEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
