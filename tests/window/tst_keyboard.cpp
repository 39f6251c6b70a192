// SPDX-License-Identifier: MIT
// Working the window from the keyboard: where the focus goes when a panel is
// opened or a search has found a player, and the Ctrl+S and Ctrl+Q keys.
#include "messageboxanswerer.h"
#include "programtexts.h"
#include "windowfixture.h"

#include <QApplication>
#include <QRadioButton>
#include <QtTest>

class tst_Keyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusAfterEditCommands_data();
    void focusAfterEditCommands();
    void focusAfterSearch_data();
    void focusAfterSearch();
    void saveAndQuitKeys_data();
    void saveAndQuitKeys();

private:
    // The program with one player on file, shown and active.
    [[nodiscard]] bool start();
    QString focusName() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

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

    // The menu items themselves show no shortcut and keep their captions.
    QCOMPARE(program->control<QAction>("mSave")->shortcut(), QKeySequence());
    QCOMPARE(program->control<QAction>("mQuit")->shortcut(), QKeySequence());
    QCOMPARE(program->control<QAction>("mSave")->text(), QStringLiteral("Save"));
    QCOMPARE(program->control<QAction>("mQuit")->text(), QStringLiteral("Quit"));

    program->trigger("mAdd");
    program->type("tName", QStringLiteral("Bob"));
    program->click("cAddPlayer");
    QVERIFY(program->store().DataChanged);
    program->control<QWidget>(qPrintable(focus))->setFocus();

    MessageBoxAnswerer answerer({answer});
    QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    QTRY_COMPARE(answerer.summaries(), asked);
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
