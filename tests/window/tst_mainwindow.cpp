// SPDX-License-Identifier: MIT
// The main window as the user first meets it: its place, the start state,
// the Edit menu's panels and help texts, what start-up says about the data
// file, what the desktop and a screen reader learn of it, and how readable
// the help box is.
#include "applicationfont.h"
#include "messageboxanswerer.h"
#include "players.h"
#include "programtexts.h"
#include "translations.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { loadTranslations(); }
    void init();
    void cleanup();

    void startState();
    void placeAndSize();
    void fonts();
    void statisticsCaption_data();
    void statisticsCaption();
    void editCommands_data();
    void editCommands();
    void refillListsEachPlayerOnceWithNothingSelected();
    void panelsKeepWhatTheyHeld();
    void captionKeepsStartupCount();
    void loadNotices_data();
    void loadNotices();
    void statisticsMenuDoesNothing();
    void menuCaptions_data();
    void menuCaptions();
    void menusByKeyboard_data();
    void menusByKeyboard();
    void altShowsWhereTheKeysAre();
    void tabOrder_data();
    void tabOrder();
    void desktopEntryAndIcon();
    void themeIcon();
    void screenReaderDescriptions();
    void helpBoxContrast_data();
    void helpBoxContrast();

private:
    template<typename T>
    T *control(const char *name, CallSite where = CallSite::here())
    {
        return program->control<T>(name, where);
    }
    QAction *action(const char *name, CallSite where = CallSite::here())
    {
        return control<QAction>(name, where);
    }
    QWidget *visiblePanel();

    std::unique_ptr<WindowFixture> program;
    fMain *window = nullptr;
};

void tst_MainWindow::init()
{
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->isValid());
}

void tst_MainWindow::cleanup()
{
    window = nullptr;
    program.reset();
}

QWidget *tst_MainWindow::visiblePanel()
{
    QWidget *shown = nullptr;
    for (const char *name : {"fNewPlayer", "fBrowse", "fSearch"}) {
        auto *panel = control<QGroupBox>(name);
        if (panel->isVisible()) {
            if (shown)
                return nullptr; // two at once is never right
            shown = panel;
        }
    }
    return shown;
}

void tst_MainWindow::startState()
{
    QVERIFY(writeOldFile(program->dataFile, "Ann,Red,DONE,ann@example.org\r\n"));
    QVERIFY(program->start(WindowFixture::Load::Nothing));
    window = program->window();

    QCOMPARE(visiblePanel(), nullptr);
    for (const char *name : {"fNewPlayer", "fBrowse", "fSearch"})
        QVERIFY(!control<QGroupBox>(name)->isVisible());
    auto *picture = control<QLabel>("Image1");
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->pixmap().size(), QSize(150, 200));

    auto *help = control<QPlainTextEdit>("tHelp");
    QVERIFY(help->isVisible());
    QVERIFY(!help->isEnabled());
    const QStringList lines =
        help->toPlainText().split(QRegularExpression(QStringLiteral("\r?\n")));
    QCOMPARE(lines.value(0), QStringLiteral("Kelvorne Player Tracker v1.0"));
    QVERIFY(!lines.value(1).trimmed().isEmpty());

    // Before the load step the store holds its start values.
    QCOMPARE(window->store.RecordCount, 0);
    QCOMPARE(window->store.CurrentPlayer, 0);
    QVERIFY(!window->store.DataChanged);
    QCOMPARE(action("mStats")->text(), QStringLiteral("Statistics"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Kelvorne Name Categorizer"));
}

void tst_MainWindow::placeAndSize()
{
    QVERIFY(program->start());
    window = program->window();

    QWidget *client = window->centralWidget();
    QCOMPARE(client->size(), QSize(209, 282));
    QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(408, 217));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
}

// Every control shows the program's one face, the menu bar, its menus and
// the message boxes included, and none has a font of its own.
void tst_MainWindow::fonts()
{
    const QFont face = applicationFont();
    QStringList faults;
    auto check = [&](QWidget *top) {
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *widget : std::as_const(widgets)) {
            const QString what =
                widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className();
            const QFontInfo drawn(widget->font());
            if (widget->testAttribute(Qt::WA_SetFont))
                faults << what + QStringLiteral(" has a font of its own");
            if (widget->font() != face)
                faults << what + QStringLiteral(": ") + widget->font().toString();
            if (drawn.family() != face.family() || drawn.fixedPitch())
                faults << what + QStringLiteral(" is drawn in ") + drawn.family();
        }
    };
    // A folder at the list's place makes the window speak at start-up.
    QVERIFY(QDir().mkdir(program->dataFile));
    MessageBoxAnswerer answerer;
    answerer.onShown = check;
    QVERIFY(program->start());
    window = program->window();
    check(window);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, WaitMs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_MainWindow::statisticsCaption_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("caption");

    QTest::newRow("no file") << QByteArray() << QStringLiteral("Number of Records:  0");
    QTest::newRow("three players") << QByteArray("Ann,DONE,\r\nBob,DONE,\r\nCy,x,DONE,No Email\r\n")
                                   << QStringLiteral("Number of Records:  3");
    QTest::newRow("full store") << listFile(numberedPlayers(101, 0))
                                << QStringLiteral("Number of Records:  101");
}

void tst_MainWindow::statisticsCaption()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, caption);
    if (!file.isEmpty())
        QVERIFY(writeOldFile(program->dataFile, file));

    QVERIFY(program->start());
    window = program->window();
    QCOMPARE(action("mStats")->text(), caption);

    // The caption is read in full on the bar, not hidden behind its
    // extension button.
    auto *bar = window->menuBar();
    const QRect place = bar->actionGeometry(action("mStats"));
    QVERIFY(!place.isEmpty());
    QVERIFY2(bar->rect().contains(place),
             qPrintable(QStringLiteral("caption at %1..%2 of %3")
                            .arg(place.left())
                            .arg(place.right())
                            .arg(bar->width())));
    auto *extension = bar->findChild<QWidget *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(!extension || !extension->isVisible());
}

void tst_MainWindow::editCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("help");

    QTest::newRow("Add New Player") << "mAdd"
                                    << "fNewPlayer" << HelpNewPlayer;
    QTest::newRow("Browse/Edit Players") << "mBrowse"
                                         << "fBrowse" << HelpBrowse;
    QTest::newRow("Search for Player") << "mSearch"
                                       << "fSearch" << HelpSearch;
}

void tst_MainWindow::editCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, panel);
    QFETCH(QString, help);

    QVERIFY(program->start());
    window = program->window();

    // From the start state, from each other panel, and the same one twice.
    for (const char *before : {"", "mAdd", "mBrowse", "mSearch"}) {
        if (*before)
            action(before)->trigger();
        action(qPrintable(command))->trigger();
        QWidget *shown = visiblePanel();
        QVERIFY2(shown, before);
        QCOMPARE(shown->objectName(), panel);
        QCOMPARE(control<QPlainTextEdit>("tHelp")->toPlainText(), help);
    }
    // An open panel covers the start picture.
    QVERIFY(visiblePanel()->autoFillBackground());
    QVERIFY(visiblePanel()->geometry().contains(control<QLabel>("Image1")->geometry()));
    QVERIFY(!window->store.DataChanged);
}

void tst_MainWindow::refillListsEachPlayerOnceWithNothingSelected()
{
    QVERIFY(program->start("Ann,DONE,\r\nBob,DONE,\r\nAnn,DONE,\r\n"));
    window = program->window();

    auto *picker = control<QComboBox>("cNames");
    for (int round = 0; round < 2; ++round) {
        action("mBrowse")->trigger();
        QStringList names;
        for (int i = 0; i < picker->count(); ++i)
            names << picker->itemText(i);
        QCOMPARE(names, (QStringList {"Ann", "Bob", "Ann"}));
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(picker->currentText(), QString());
    }
    QCOMPARE(window->store.CurrentPlayer, 0);
}

void tst_MainWindow::panelsKeepWhatTheyHeld()
{
    QVERIFY(program->start());
    window = program->window();

    action("mAdd")->trigger();
    QTest::keyClicks(control<QLineEdit>("tName"), QStringLiteral("Dana"));
    QTest::keyClicks(control<QLineEdit>("tEmail"), QStringLiteral("dana@example.org"));
    action("mSearch")->trigger();
    control<QRadioButton>("oAlias")->click();
    action("mBrowse")->trigger();
    action("mAdd")->trigger();
    QCOMPARE(control<QLineEdit>("tName")->text(), QStringLiteral("Dana"));
    QCOMPARE(control<QLineEdit>("tEmail")->text(), QStringLiteral("dana@example.org"));
    action("mSearch")->trigger();
    QVERIFY(control<QRadioButton>("oAlias")->isChecked());
    QCOMPARE(control<QLineEdit>("tSearch")->text(), SearchPrompt);
}

void tst_MainWindow::captionKeepsStartupCount()
{
    QVERIFY(program->start("Ann,DONE,\r\n"));
    window = program->window();

    PlayerStore &store = window->store;
    store.PlayerName[store.RecordCount] = QStringLiteral("Bob");
    ++store.RecordCount;
    for (const char *command : {"mAdd", "mBrowse", "mSearch"})
        action(command)->trigger();
    QCOMPARE(action("mStats")->text(), QStringLiteral("Number of Records:  1"));
    QCOMPARE(control<QComboBox>("cNames")->count(), 2);
}

void tst_MainWindow::loadNotices_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fileIsFolder");
    QTest::addColumn<QString>("expected"); // empty: no box at all

    QTest::newRow("missing file") << QByteArray() << false << QString();
    QTest::newRow("ordinary file") << QByteArray("Ann,DONE,\r\n") << false << QString();
    QTest::newRow("too many players") << listFile(numberedPlayers(103, 0)) << false
                                      << QStringLiteral(" 2 players and 0 aliases were left out");
    QTest::newRow("one player too many") << listFile(numberedPlayers(102, 0)) << false
                                         << QStringLiteral(" 1 player and 0 aliases were left out");
    QTest::newRow("one alias too many") << listFile(numberedPlayers(1, 102)) << false
                                        << QStringLiteral(" 0 players and 1 alias were left out");
    QTest::newRow("a folder in its place")
        << QByteArray() << true << QStringLiteral("was not opened: it is a folder, not a file");
}

void tst_MainWindow::loadNotices()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fileIsFolder);
    QFETCH(QString, expected);
    if (!file.isEmpty())
        QVERIFY(writeOldFile(program->dataFile, file));
    if (fileIsFolder)
        QVERIFY(QDir().mkdir(program->dataFile));

    MessageBoxAnswerer answerer;
    QVERIFY(program->start());
    window = program->window();
    QVERIFY(program->runQueuedCalls());

    if (expected.isEmpty()) {
        QCOMPARE(answerer.seen.size(), 0);
        return;
    }
    QCOMPARE(answerer.seen.size(), 1);
    const QString box = answerer.seen.first().summary();
    QVERIFY2(box.startsWith(QStringLiteral("Kelvorne Name Categorizer: ")), qPrintable(box));
    QVERIFY2(box.contains(expected), qPrintable(box));
    QVERIFY2(box.contains(QDir::toNativeSeparators(DataFilePath())), qPrintable(box));
}

void tst_MainWindow::statisticsMenuDoesNothing()
{
    QVERIFY(program->start());
    window = program->window();

    auto *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action("mStats")).center());
    QVERIFY(program->runQueuedCalls());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(visiblePanel(), nullptr);
    QVERIFY(!window->store.DataChanged);
}

// Each caption reads as it always did, "&" and all marks of its key left
// out, and a screen reader hears the key that opens or runs it.
void tst_MainWindow::menuCaptions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");

    QTest::newRow("File") << "mFile"
                          << "File"
                          << "Alt+F";
    QTest::newRow("Save") << "mSave"
                          << "Save"
                          << "Ctrl+S";
    QTest::newRow("Quit") << "mQuit"
                          << "Quit"
                          << "Ctrl+Q";
    QTest::newRow("Edit") << "mEdit"
                          << "Edit"
                          << "Alt+E";
    QTest::newRow("Add New Player") << "mAdd"
                                    << "Add New Player"
                                    << "Alt+A";
    QTest::newRow("Browse/Edit Players") << "mBrowse"
                                         << "Browse/Edit Players"
                                         << "Alt+B";
    QTest::newRow("Search for Player") << "mSearch"
                                       << "Search for Player"
                                       << "Alt+S";
    QTest::newRow("Statistics") << "mStats"
                                << "Number of Records:  1" << QString();
}

void tst_MainWindow::menuCaptions()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QVERIFY(program->start("Ann,Red,DONE,ann@example.org\r\n"));
    window = program->window();

    QAction *item = nullptr;
    if (auto *menu = window->findChild<QMenu *>(action))
        item = menu->menuAction();
    else
        item = this->action(qPrintable(action));
    QCOMPARE(item->iconText(), caption);

    // The bar's captions, and each menu's items, as a screen reader finds them.
    QStringList names;
    QString heard;
    QList<QAccessibleInterface *> parents {
        QAccessible::queryAccessibleInterface(window->menuBar())};
    for (QMenu *menu : {control<QMenu>("mFile"), control<QMenu>("mEdit")})
        parents << QAccessible::queryAccessibleInterface(menu);
    for (QAccessibleInterface *parent : std::as_const(parents)) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface *child = parent->child(i);
            names << child->text(QAccessible::Name);
            if (child->object() == item)
                heard = child->text(QAccessible::Accelerator);
        }
    }
    QVERIFY2(names.contains(caption), qPrintable(names.join(QStringLiteral(" | "))));
    for (const QString &name : std::as_const(names))
        QVERIFY2(!name.contains(QLatin1Char('&')), qPrintable(name));
    QCOMPARE(heard, key);
    // Save and Quit show their keys beside them.
    if (key.startsWith(QLatin1String("Ctrl+")))
        QCOMPARE(item->shortcut(), QKeySequence(key));
}

void tst_MainWindow::menusByKeyboard_data()
{
    QTest::addColumn<Qt::Key>("menuKey"); // pressed with Alt
    QTest::addColumn<QString>("menu");
    QTest::addColumn<Qt::Key>("itemKey"); // pressed in the open menu
    QTest::addColumn<QString>("panel");   // that the item opens
    QTest::addColumn<QList<int>>("ended");

    QTest::newRow("Alt+E, A") << Qt::Key_E << "mEdit" << Qt::Key_A << "fNewPlayer" << QList<int>();
    QTest::newRow("Alt+E, B") << Qt::Key_E << "mEdit" << Qt::Key_B << "fBrowse" << QList<int>();
    QTest::newRow("Alt+E, S") << Qt::Key_E << "mEdit" << Qt::Key_S << "fSearch" << QList<int>();
    QTest::newRow("Alt+F, Q") << Qt::Key_F << "mFile" << Qt::Key_Q << QString() << QList<int> {0};
    // The other menu's key, or a key no item has, runs nothing.
    QTest::newRow("Alt+F, A") << Qt::Key_F << "mFile" << Qt::Key_A << QString() << QList<int>();
}

void tst_MainWindow::menusByKeyboard()
{
    QFETCH(Qt::Key, menuKey);
    QFETCH(QString, menu);
    QFETCH(Qt::Key, itemKey);
    QFETCH(QString, panel);
    QFETCH(QList<int>, ended);
    QVERIFY(program->start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    window = program->window();

    // Typed with the focus in a box, the keys open the menu rather than type.
    action("mAdd")->trigger();
    auto *tName = control<QLineEdit>("tName");
    QVERIFY(tName->hasFocus());
    QTest::keyClick(tName, menuKey, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), control<QMenu>(qPrintable(menu)));
    QCOMPARE(tName->text(), QString());

    QTest::keyClick(QApplication::activePopupWidget(), itemKey);
    QCOMPARE(program->exits, ended);
    if (!panel.isEmpty()) {
        QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(visiblePanel(), control<QGroupBox>(qPrintable(panel)));
    } else if (ended.isEmpty()) {
        QCOMPARE(QApplication::activePopupWidget(), control<QMenu>(qPrintable(menu)));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QCOMPARE(visiblePanel(), control<QGroupBox>("fNewPlayer"));
    }
}

// Alt alone puts the menu bar under the keys: its first caption is marked,
// so the user sees where the arrow keys and Enter will go.
void tst_MainWindow::altShowsWhereTheKeysAre()
{
    QVERIFY(program->start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    window = program->window();
    action("mAdd")->trigger();
    QMenuBar *bar = window->menuBar();
    QAction *file = control<QMenu>("mFile")->menuAction();
    const QRect caption = bar->actionGeometry(file);
    const QImage before = bar->grab(caption).toImage();

    QTest::keyClick(control<QLineEdit>("tName"), Qt::Key_Alt);
    QTRY_COMPARE(bar->activeAction(), file);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(bar->grab(caption).toImage() != before);

    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(control<QLineEdit>("tName")->hasFocus());
    QCOMPARE(bar->grab(caption).toImage(), before);
}

void tst_MainWindow::tabOrder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("New Player") << "mAdd"
                                << QStringList {"tName", "tEmail",  "tAlias",      "cAddPlayer",
                                                "cAdd",  "lbAlias", "cRemoveAlias"};
    QTest::newRow("Browse/Edit") << "mBrowse" << QStringList {"cNames",  "tBemail", "Balias",
                                                              "bRemove", "tAddNew", "bAddAlias"};
    QTest::newRow("Search") << "mSearch" << QStringList {"tSearch", "oName", "cSearch"};
}

void tst_MainWindow::tabOrder()
{
    QFETCH(QString, command);
    QFETCH(QStringList, order);

    QVERIFY(program->start(WindowFixture::Load::DataFile, WindowFixture::Wait::Active));
    window = program->window();
    action(qPrintable(command))->trigger();

    control<QWidget>(qPrintable(order.first()))->setFocus(Qt::OtherFocusReason);
    QStringList visited {focusName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, order);
    // The help box never takes the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), order.first());
}

void tst_MainWindow::desktopEntryAndIcon()
{
    QVERIFY(program->start(WindowFixture::Load::Nothing));
    window = program->window();

    // The desktop ties the window to its entry by the entry's id.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.kelvorne.playertracker"));
    // The test platform has no icon theme, so once the window is up it shows
    // the icon the program carries, in each size the theme has.
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowIcon().isNull(), WaitMs);
    const QIcon icon = window->windowIcon();
    for (int size : {KELVORNE_ICON_SIZES})
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
    const QImage big = icon.pixmap(QSize(256, 256), 1.0).toImage();
    QCOMPARE(big.size(), QSize(256, 256));
    QCOMPARE(big.pixelColor(128, 128).alpha(), 255);
    QCOMPARE(big.pixelColor(0, 0).alpha(), 0);
}

// A theme of the user's that draws the entry's icon gives the window that
// drawing rather than the carried one.
void tst_MainWindow::themeIcon()
{
    const QColor drawn(200, 30, 30);
    QTemporaryDir themes;
    QDir theme(themes.filePath(QStringLiteral("usertheme")));
    QVERIFY(theme.mkpath(QStringLiteral("32x32/apps")));
    QImage drawing(32, 32, QImage::Format_ARGB32);
    drawing.fill(drawn);
    QVERIFY(
        drawing.save(theme.filePath(QStringLiteral("32x32/apps/org.kelvorne.playertracker.png"))));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=User\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();

    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("usertheme"));

    QVERIFY(program->start(WindowFixture::Load::Nothing));
    window = program->window();
    auto shown = [&] { return window->windowIcon().pixmap(QSize(32, 32), 1.0).toImage(); };
    QTRY_COMPARE_WITH_TIMEOUT(shown().pixelColor(16, 16), drawn, WaitMs);
    QCOMPARE(shown().size(), QSize(32, 32));
}

void tst_MainWindow::screenReaderDescriptions()
{
    QVERIFY(program->start());
    window = program->window();

    // What a screen reader hears of each panel is the help text its Edit
    // command shows.
    const QList<std::pair<const char *, const char *>> panels {
        {"fNewPlayer", "mAdd"}, {"fBrowse", "mBrowse"}, {"fSearch", "mSearch"}};
    for (const auto &[panel, command] : panels) {
        action(command)->trigger();
        QAccessibleInterface *face =
            QAccessible::queryAccessibleInterface(control<QGroupBox>(panel));
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Description),
                 control<QPlainTextEdit>("tHelp")->toPlainText());
    }
    QAccessibleInterface *picture =
        QAccessible::queryAccessibleInterface(control<QLabel>("Image1"));
    QVERIFY(picture);
    QCOMPARE(picture->text(QAccessible::Description),
             QStringLiteral("To get started, choose an option under Edit"));
}

// WCAG 2's contrast ratio of two colours, from 1 to 21.
static double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void tst_MainWindow::helpBoxContrast_data()
{
    QTest::addColumn<QPalette>("palette");

    QTest::newRow("light") << QApplication::style()->standardPalette();
    // A dark desktop theme: light text on dark grey, disabled text in a
    // middle grey that is hard to read on the window's background.
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(53, 53, 53));
    QTest::newRow("dark") << dark;
}

void tst_MainWindow::helpBoxContrast()
{
    QFETCH(QPalette, palette);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    QVERIFY(program->start());
    window = program->window();
    auto *help = control<QPlainTextEdit>("tHelp");
    QVERIFY(!help->isEnabled());

    // The colours the disabled box paints with: its text, on its viewport's
    // background.
    const QColor text = help->palette().color(QPalette::Disabled, QPalette::Text);
    const QColor back =
        help->viewport()->palette().color(QPalette::Disabled, help->viewport()->backgroundRole());
    const double ratio = contrast(text, back);
    qInfo("help box: text %s on %s, contrast %.2f:1", qPrintable(text.name()),
          qPrintable(back.name()), ratio);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2)));

    // And they are what the screen shows: the box's most common colour is
    // that background, and the strongest of its text's pixels stand out from
    // it as much.
    const QImage shot = help->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb common = 0;
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(common))
            common = it.key();
        strongest = std::max(strongest, contrast(QColor(it.key()), back));
    }
    QCOMPARE(QColor(common), back);
    qInfo("help box on screen: strongest text pixel %.2f:1", strongest);
    QVERIFY2(strongest >= 4.5,
             qPrintable(QStringLiteral("text on screen %1:1").arg(strongest, 0, 'f', 2)));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
