// SPDX-License-Identifier: MIT
// Every text of the program's own goes through the translation system: under
// a translator that marks each text it is asked for, everything the window
// shows is marked, except the values the user stored and "No Email", which
// is data. The English translation gives the counted texts their plural forms.
#include "messageboxanswerer.h"
#include "players.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTranslator>
#include <QtTest>

namespace {

// Puts each text it is asked for between ‹ and ›.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *source, const char *, int) const override
    {
        return QStringLiteral("\u2039%1\u203a").arg(QString::fromUtf8(source));
    }
};

bool marked(const QString &text)
{
    return text.startsWith(QChar(0x2039)) && text.endsWith(QChar(0x203a));
}

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyOwnTextIsTranslated();

private:
    MarkingTranslator marking;
};

void tst_Translations::initTestCase()
{
    QVERIFY(QCoreApplication::installTranslator(&marking));
}

void tst_Translations::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&marking);
}

void tst_Translations::everyOwnTextIsTranslated()
{
    WindowFixture program;
    // One alias more than a player can keep, for the load notice.
    const Players players = numberedPlayers(1, 102) << Player {QStringLiteral("P1"), QString()};
    MessageBoxAnswerer answerer;
    QVERIFY(program.start(listFile(players)));
    fMain *w = program.window();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, WaitMs);
    QVERIFY(program.use());
    QStringList unmarked;
    auto check = [&unmarked](const QString &what, const QString &text) {
        if (!text.isEmpty() && !marked(text))
            unmarked << what + QStringLiteral(": ") + text;
    };

    // What the form and start-up put up.
    check(QStringLiteral("title"), w->windowTitle());
    for (QAction *action : w->findChildren<QAction *>())
        if (!action->isSeparator() && !action->objectName().isEmpty())
            check(action->objectName(), action->text());
    for (QLabel *label : w->findChildren<QLabel *>())
        check(label->objectName(), label->text());
    for (QAbstractButton *button : w->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        check(button->objectName(), button->text());
    for (QWidget *panel : {static_cast<QWidget *>(control<QGroupBox>(w, "fNewPlayer")),
                           static_cast<QWidget *>(control<QGroupBox>(w, "fBrowse")),
                           static_cast<QWidget *>(control<QGroupBox>(w, "fSearch"))}) {
        check(panel->objectName(), static_cast<QGroupBox *>(panel)->title());
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            check(button->objectName(), button->text());
    }
    for (QWidget *widget : w->findChildren<QWidget *>()) {
        check(widget->objectName() + QStringLiteral(" name"), widget->accessibleName());
        check(widget->objectName() + QStringLiteral(" description"),
              widget->accessibleDescription());
    }
    check(QStringLiteral("help"), control<QPlainTextEdit>(w, "tHelp")->toPlainText().trimmed());
    check(QStringLiteral("search box"), control<QLineEdit>(w, "tSearch")->text());
    check(QStringLiteral("picker"), control<QComboBox>(w, "cNames")->placeholderText());
    // The notice that the list held too much, with its counts.
    QVERIFY2(answerer.seen.first().summary().contains(
                 QStringLiteral("\u20390 player(s)\u203a and \u20391 alias(es)\u203a")),
             qPrintable(answerer.seen.first().summary()));

    // What the commands say.
    for (const char *command : {"mAdd", "mBrowse", "mSearch"}) {
        program.trigger(command);
        check(QString::fromLatin1(command), control<QPlainTextEdit>(w, "tHelp")->toPlainText());
    }
    program.type("tSearch", QStringLiteral("nobody"));
    program.click("cSearch");
    check(QStringLiteral("search result"), control<QLineEdit>(w, "tSearch")->text());
    program.type("tSearch", QStringLiteral("player0"), Typing::Replace);
    program.click("cSearch");
    program.trigger("mSearch");
    check(QStringLiteral("search result"), control<QLineEdit>(w, "tSearch")->text());

    program.trigger("mAdd");
    program.click("cAddPlayer"); // no name
    program.type("tName", QStringLiteral("P1"));
    program.click("cAddPlayer"); // a name already there
    program.type("tAlias", QStringLiteral("DONE"));
    program.click("cAdd");
    program.type("tAlias", QStringLiteral("Tmp"), Typing::Replace);
    program.click("cAdd");
    program.trigger("mQuit"); // a pending alias is a change: the save question
    QTRY_VERIFY2_WITH_TIMEOUT(answerer.seen.size() == 5,
                              qPrintable(answerer.summaries().join(QLatin1Char('\n'))), WaitMs);
    for (const ShownBox &box : answerer.seen.mid(1)) {
        check(QStringLiteral("box title"), box.title);
        check(QStringLiteral("box text"), box.text);
    }
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1Char('\n'))));

    // The stored values and "No Email" are data, never translated.
    program.type("tName", QStringLiteral("Zoe"), Typing::Replace);
    program.click("cAddPlayer");
    QCOMPARE(w->store.PlayerEmail[w->store.RecordCount - 1], QStringLiteral("No Email"));
    program.trigger("mBrowse");
    QCOMPARE(control<QComboBox>(w, "cNames")->itemText(0), QStringLiteral("Player0"));
}

QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
