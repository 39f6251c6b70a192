// The data-entry boxes of both panels keep out commas and line breaks,
// whether typed or pasted, and say so at the box.
#include "fmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QToolTip>
#include <QtTest>

#include <memory>

// Types and pastes separators into the line edits of a shown main window, then compares the box
// text and the tooltip with the expected ones. Qt Test runs init and cleanup around each data row,
// so a row gets a window of its own. The tooltip, however, belongs to the whole program and
// outlives that window.
class tst_EntryBoxes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void separatorsLeftOut_data();
    void separatorsLeftOut();

private:
    std::unique_ptr<fMain> window;
};

void tst_EntryBoxes::init()
{
    window = std::make_unique<fMain>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A hint left by the row before would satisfy or spoil the visibility check, and hideText may
    // take effect late, hence the wait.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_EntryBoxes::cleanup()
{
    window.reset();
}

void tst_EntryBoxes::separatorsLeftOut_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("before");  // already in the box, cursor after the first character
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");  // then "!" is typed at the cursor
    QTest::addColumn<bool>("hint");

    for (const char *name : { "tName", "tEmail", "tAlias", "tAddNew", "tBemail" }) {
        const QByteArray box(name);
        QTest::newRow(box + ", comma typed")
            << name << "" << "Smith, J" << "" << "Smith J!" << true;
        // The paste lands between "a" and "d": the comma and three line-break characters drop out,
        // "bc" stays, and "!" follows it.
        QTest::newRow(box + ", comma and line breaks pasted")
            << name << "ad" << "" << "b,\r\nc\n" << "abc!d" << true;
    }
    QTest::newRow("tName, line break alone pasted")
        << "tName" << "" << "" << "\n" << "!" << true;
    QTest::newRow("tAlias, nothing to leave out")
        << "tAlias" << "" << "a \"b\";c" << "\td" << "a \"b\";c\td!" << false;
}

void tst_EntryBoxes::separatorsLeftOut()
{
    QFETCH(QString, boxName);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    QFETCH(bool, hint);

    auto *box = window->findChild<QLineEdit *>(boxName);
    QVERIFY(box);
    box->setText(before);
    // An empty box has no position 1, so qMin gives 0 there.
    box->setCursorPosition(qMin(1, int(before.size())));

    QTest::keyClicks(box, typed);
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    QTest::keyClicks(box, QStringLiteral("!"));

    QCOMPARE(box->text(), result);
    QCOMPARE(QToolTip::isVisible(), hint);
    if (hint)
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("Commas and line breaks cannot be stored and were left out."));
}

QTEST_MAIN(tst_EntryBoxes)
#include "tst_entryboxes.moc"
