// SPDX-License-Identifier: MIT
// The data-entry boxes of both panels keep out commas and line breaks,
// whether typed or pasted, and say so at the box; so they do when typing or
// a paste runs past the most a box holds.
#include "windowfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QToolTip>
#include <QtTest>

#include <memory>

class tst_EntryBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leftOutWithHint_data();
    void leftOutWithHint();

private:
    std::unique_ptr<WindowFixture> program;
};

void tst_EntryBoxes::initTestCase()
{
    // The hints write numbers in the user's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_EntryBoxes::init()
{
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->start(WindowFixture::Load::Nothing));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_EntryBoxes::cleanup()
{
    program.reset();
}

void tst_EntryBoxes::leftOutWithHint_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("before"); // already in the box, cursor after the first character
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("hint");   // shown once typed and pasted
    QTest::addColumn<QString>("result"); // then "!" is typed at the cursor

    const QString separators =
        QStringLiteral("Commas and line breaks cannot be stored and were left out.");
    const QString tooLong =
        QStringLiteral("This box holds at most 32,767 characters; the rest was left out.");
    const int limit = 32767;
    const QString x(limit - 2, QLatin1Char('x'));
    for (const char *name : {"tName", "tEmail", "tAlias", "tAddNew", "tBemail"}) {
        const QByteArray box(name);
        QTest::newRow(box + ", comma typed") << name << ""
                                             << "Smith, J"
                                             << "" << separators << "Smith J!";
        QTest::newRow(box + ", comma and line breaks pasted") << name << "ad"
                                                              << ""
                                                              << "b,\r\nc\n"
                                                              << separators << "abc!d";
        QTest::newRow(box + ", paste that just fits") << name << "ad"
                                                      << "" << x << ""
                                                      << "a" + x + "d";
        QTest::newRow(box + ", paste cut at the limit")
            << name << "ad"
            << "" << x + QString(40000, QLatin1Char('z')) << tooLong << "a" + x + "d";
        QTest::newRow(box + ", typing into a full box")
            << name << QString(limit, QLatin1Char('y')) << "b"
            << "" << tooLong << QString(limit, QLatin1Char('y'));
        // The limit cuts first, then the commas go, which leaves room again.
        QTest::newRow(box + ", paste with commas cut at the limit")
            << name << "ad"
            << "" << QStringLiteral("x,").repeated(limit) << tooLong + "\n" + separators
            << "a" + QString(limit / 2, QLatin1Char('x')) + "!d";
        QTest::newRow(box + ", comma typed, then a paste cut at the limit")
            << name << "ad"
            << "," << x + "zz" << tooLong << "a" + x + "d";
        QTest::newRow(box + ", too long a text set by the program")
            << name << QString(40000, QLatin1Char('y')) << ""
            << ""
            << "" << QString(limit, QLatin1Char('y'));
    }
    QTest::newRow("tName, line break alone pasted") << "tName"
                                                    << ""
                                                    << ""
                                                    << "\n"
                                                    << separators << "!";
    QTest::newRow("tAlias, nothing to leave out") << "tAlias"
                                                  << ""
                                                  << "a \"b\";c"
                                                  << "\td"
                                                  << ""
                                                  << "a \"b\";c\td!";
}

void tst_EntryBoxes::leftOutWithHint()
{
    QFETCH(QString, boxName);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, hint);
    QFETCH(QString, result);

    auto *box = program->control<QLineEdit>(qPrintable(boxName));
    box->setText(before);
    box->setCursorPosition(qMin(1, int(before.size())));

    QTest::keyClicks(box, typed);
    if (!pasted.isEmpty()) {
        // The user's next key comes after the window has handled the last.
        QCoreApplication::processEvents();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
    QTest::keyClicks(box, QStringLiteral("!"));

    QCOMPARE(box->text(), result);
}

QTEST_MAIN(tst_EntryBoxes)
#include "tst_entryboxes.moc"
