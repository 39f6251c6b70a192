// SPDX-License-Identifier: MIT
// The data-entry boxes of both panels keep out commas and line breaks,
// whether typed or pasted, and say so at the box; so they do when typing or
// a paste runs past the most a box holds, which is cut between characters.
#include "messageboxanswerer.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

const int Limit = 32767;

// Characters beyond U+FFFF, two UTF-16 units each, such as emoji.
QString wide(int count)
{
    return QStringLiteral("\U0001F600").repeated(count);
}

// One thing the user does on the way to the paste and after it.
struct Step
{
    enum Kind { Menu, Pick, Paste, Enter, Type, Click } kind;
    const char *control = nullptr; // the menu entry, box or button
    QString text = {};             // what is typed
};
using Steps = QList<Step>;

Step menu(const char *entry)
{
    return {Step::Menu, entry};
}
Step type(const char *box, const QString &text)
{
    return {Step::Type, box, text};
}
Step click(const char *button)
{
    return {Step::Click, button};
}
const Step Pick {Step::Pick};
const Step Paste {Step::Paste};
const Step Enter {Step::Enter};

} // namespace

Q_DECLARE_METATYPE(Steps)

class tst_EntryBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leftOutWithHint_data();
    void leftOutWithHint();
    void cutBetweenCharacters_data();
    void cutBetweenCharacters();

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
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), WaitMs);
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
    const int limit = Limit;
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
        // Half a character is no text: the cut leaves out all of the last one.
        QTest::newRow(box + ", paste of characters beyond U+FFFF cut at the limit")
            << name << "ad"
            << "" << wide(limit) << tooLong << "a" + wide((limit - 3) / 2) + "!d";
        QTest::newRow(box + ", character beyond U+FFFF typed with one place left")
            << name << QString(limit - 1, QLatin1Char('y')) << wide(1) << "" << tooLong
            << "y!" + QString(limit - 2, QLatin1Char('y'));
        QTest::newRow(box + ", too long a text of characters beyond U+FFFF set by the program")
            << name << "ab" + wide(limit) << ""
            << ""
            << ""
            << "a!b" + wide((limit - 2) / 2);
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

    typeKeys(box, typed);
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

void tst_EntryBoxes::cutBetweenCharacters_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<Steps>("steps");     // before and after the paste into the box
    QTest::addColumn<QByteArray>("line"); // the player's line that a save writes

    // What fits of a paste that runs past the limit, no half character.
    const QByteArray kept = wide(Limit / 2).toUtf8();
    QTest::newRow("tName") << "tName" << Steps {menu("mAdd"), Paste, click("cAddPlayer")}
                           << kept + ",DONE,No Email";
    QTest::newRow("tEmail") << "tEmail"
                            << Steps {menu("mAdd"), type("tName", "Bo"), Paste, click("cAddPlayer")}
                            << "Bo,DONE," + kept;
    QTest::newRow("tAlias") << "tAlias"
                            << Steps {menu("mAdd"), type("tName", "Bo"), Paste, Enter,
                                      click("cAddPlayer")}
                            << "Bo," + kept + ",DONE,No Email";
    QTest::newRow("tAddNew") << "tAddNew"
                             << Steps {menu("mBrowse"), Pick, Paste, click("bAddAlias")}
                             << "Ann," + kept + ",DONE,ann@x";
    QTest::newRow("tBemail") << "tBemail" << Steps {menu("mBrowse"), Pick, Paste}
                             << "Ann,DONE," + kept;
}

// What a box keeps of a paste cut at its limit is what the file gets.
void tst_EntryBoxes::cutBetweenCharacters()
{
    QFETCH(QString, boxName);
    QFETCH(Steps, steps);
    QFETCH(QByteArray, line);

    const QByteArray ann = "Ann,DONE,ann@x\r\n";
    // A list to save to: the fixture's own goes first, and with it its
    // working folder.
    program.reset();
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->start(ann, WindowFixture::Wait::Active));
    MessageBoxAnswerer boxes;
    auto *box = program->control<QLineEdit>(qPrintable(boxName));
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Menu:
            program->trigger(step.control);
            break;
        case Step::Pick: {
            auto *names = program->control<QComboBox>("cNames");
            names->setFocus();
            QTest::keyClick(names, Qt::Key_Down);
            break;
        }
        case Step::Paste:
            program->paste(qPrintable(boxName), wide(Limit));
            QCOMPARE(box->text(), wide(Limit / 2));
            break;
        case Step::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Step::Type:
            program->type(step.control, step.text);
            break;
        case Step::Click:
            program->click(step.control);
            break;
        }
    }

    program->trigger("mSave");
    QVERIFY(boxes.seen.isEmpty());
    const QByteArray saved = bytesOf(program->dataFile);
    QVERIFY2(!saved.contains("\xEF\xBF\xBD"), "half a character was saved as U+FFFD");
    QCOMPARE(saved, line.startsWith("Ann,") ? line + "\r\n" : ann + line + "\r\n");
}

QTEST_MAIN(tst_EntryBoxes)
#include "tst_entryboxes.moc"
