// SPDX-License-Identifier: MIT
// What a screen reader hears of the window: what the commands did, told as
// notifications even where the focus is not, and the labels it reads with
// the controls. Qt's offscreen platform has no accessibility bridge, so
// QAccessible passes no events on here; a notification is told when its
// widget appears with its text, which the bridge on the desktop (AT-SPI)
// passes on as it appears. tests/e2e/screenreader.sh hears it there.
#include "messageboxanswerer.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

namespace {

// The window's notification, and its text each time it appeared.
class NotificationWatch : public QObject
{
public:
    explicit NotificationWatch(QWidget *window)
    {
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (QAccessible::queryAccessibleInterface(child)->role() == QAccessible::Notification)
                widget = child;
        }
        if (widget)
            widget->installEventFilter(this);
    }

    QWidget *widget = nullptr;
    QStringList told;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            told << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        return false;
    }
};

// What the accessibility bridge is handed: each event of the window's, with
// the name of its control at that moment, which is what the bridge reads
// and a screen reader keeps.
struct Heard
{
    QAccessible::Event type;
    QObject *object;
    QString name;
};
QList<Heard> heard;
void hear(QAccessibleEvent *event)
{
    QAccessibleInterface *face = event->accessibleInterface();
    heard << Heard {event->type(), event->object(),
                    face ? face->text(QAccessible::Name) : QString()};
}

// What the user does before the window tells the screen reader something.
enum class Command { Search, AddPlayer, MenuSave, CtrlS, SaveOverChangedFile };

} // namespace

Q_DECLARE_METATYPE(Command)

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsTold_data();
    void commandsTold();
    void notificationIsNotSeen();
    void searchByLabelsTheOptions();
    void aliasListsNamed_data();
    void aliasListsNamed();
    void linesAreNoFrames();
    void pickerReadsThePlayerShown_data();
    void pickerReadsThePlayerShown();

private:
    std::unique_ptr<WindowFixture> program;
    std::unique_ptr<NotificationWatch> notification;
};

void tst_ScreenReader::init()
{
    program = std::make_unique<WindowFixture>();
    QVERIFY(program->isValid());
    QVERIFY(program->start("Ann,Red,DONE,ann@example.org\r\nBram,Blue,DONE,bram@example.org\r\n"
                           "Cyra,Green,DONE,cyra@example.org\r\n",
                           WindowFixture::Wait::Active));
    notification = std::make_unique<NotificationWatch>(program->window());
    QVERIFY(notification->widget);
}

void tst_ScreenReader::cleanup()
{
    notification.reset();
    program.reset();
}

void tst_ScreenReader::commandsTold_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("option"); // of a search
    QTest::addColumn<QString>("text");   // searched for, or the name of the player added
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("told");

    const QStringList none;
    const QStringList ok {QStringLiteral("OK")};
    QTest::newRow("nobody found") << Command::Search << "oName"
                                  << "nobody" << none << QStringList {"No Player Found"};
    QTest::newRow("found by name") << Command::Search << "oName"
                                   << "ANN" << none << QStringList {"Found Ann"};
    QTest::newRow("found by e-mail") << Command::Search << "oEmail"
                                     << "Ann@Example.org" << none << QStringList {"Found Ann"};
    QTest::newRow("found by alias") << Command::Search << "oAlias"
                                    << "red" << none << QStringList {"Found Ann"};
    QTest::newRow("player added") << Command::AddPlayer << QString() << "Bob" << none
                                  << QStringList {"Player Bob added."};
    // A refusal is a message box, which a screen reader reads as it opens.
    QTest::newRow("name already in database")
        << Command::AddPlayer << QString() << "Ann" << ok << none;
    QTest::newRow("no name") << Command::AddPlayer << QString() << "" << ok << none;
    QTest::newRow("File > Save") << Command::MenuSave << QString() << QString() << none
                                 << QStringList {"Player list saved."};
    QTest::newRow("Ctrl+S") << Command::CtrlS << QString() << QString() << none
                            << QStringList {"Player list saved."};
    QTest::newRow("changed on disk, Replace")
        << Command::SaveOverChangedFile << QString() << QString() << QStringList {"Replace"}
        << QStringList {"Player list saved."};
    QTest::newRow("changed on disk, Keep That File")
        << Command::SaveOverChangedFile << QString() << QString() << QStringList {"Keep That File"}
        << none;
}

void tst_ScreenReader::commandsTold()
{
    QFETCH(Command, command);
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, told);

    MessageBoxAnswerer answerer(answers);
    if (command == Command::Search) {
        program->trigger("mSearch");
        QTest::mouseClick(program->control<QRadioButton>(qPrintable(option)), Qt::LeftButton);
        program->type("tSearch", text);
        notification->told.clear();
        program->click("cSearch");
    } else if (command == Command::AddPlayer) {
        program->trigger("mAdd");
        program->type("tName", text);
        notification->told.clear();
        program->click("cAddPlayer");
    } else {
        program->addPlayer(QStringLiteral("Bob"), QString());
        if (command == Command::SaveOverChangedFile) {
            QFile file(program->dataFile);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("Eve,DONE,e@x\r\n") > 0);
        }
        notification->told.clear();
        if (command == Command::CtrlS)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        else
            program->trigger("mSave");
    }
    QCOMPARE(answerer.seen.size(), answers.size());
    QCOMPARE(notification->told, told);
}

// The notification takes a pixel of the window and draws nothing there.
void tst_ScreenReader::notificationIsNotSeen()
{
    program->trigger("mSearch");
    program->click("cSearch");
    QCOMPARE(notification->told, QStringList {"No Player Found"});

    QVERIFY(notification->widget->isVisible());
    const QImage seen = program->window()->grab().toImage();
    notification->widget->hide();
    QCOMPARE(program->window()->grab().toImage(), seen);
}

// "Search by:" names the group of the three options; each option is read
// with it.
void tst_ScreenReader::searchByLabelsTheOptions()
{
    auto *label = program->control<QLabel>("Label6");
    QAccessibleInterface *labelFace = QAccessible::queryAccessibleInterface(label);
    QStringList options;
    QAccessibleInterface *group = nullptr;
    for (const char *name : {"oName", "oEmail", "oAlias"}) {
        QAccessibleInterface *option =
            QAccessible::queryAccessibleInterface(program->control<QRadioButton>(name));
        options << option->text(QAccessible::Name);
        if (!group)
            group = option->parent();
        QCOMPARE(option->parent(), group);
    }
    QCOMPARE(options, QStringList({"Name", "Email", "Alias"}));

    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Search by:"));
    QCOMPARE(group->childCount(), 3);
    QStringList labels;
    for (const auto &[face, relation] : group->relations(QAccessible::Label))
        labels << face->text(QAccessible::Name);
    QVERIFY2(labels.contains(QStringLiteral("Search by:")), qPrintable(labels.join(", ")));
    bool labelsGroup = false;
    for (const auto &[face, relation] : labelFace->relations(QAccessible::Labelled))
        labelsGroup = labelsGroup || face == group;
    QVERIFY(labelsGroup);
}

// Each alias list is read by its own name. "Aliases:" says it labels the
// Browse/Edit panel's list, whose name is the label's words, so a screen
// reader that starts from either hears the same. Qt's interface for list
// views reports no relations of its own, so the list cannot say that the
// label labels it; the New Player panel's list has no label beside it.
void tst_ScreenReader::aliasListsNamed_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("label"); // none: the list has none beside it
    QTest::addColumn<QString>("name");

    QTest::newRow("Browse/Edit") << "Balias"
                                 << "Label5"
                                 << "Aliases";
    QTest::newRow("New Player") << "lbAlias" << QString() << "Pending aliases";
}

void tst_ScreenReader::aliasListsNamed()
{
    QFETCH(QString, list);
    QFETCH(QString, label);
    QFETCH(QString, name);
    auto *listWidget = program->control<QWidget>(qPrintable(list));
    QAccessibleInterface *listFace = QAccessible::queryAccessibleInterface(listWidget);
    QCOMPARE(listFace->role(), QAccessible::List);
    QCOMPARE(listFace->text(QAccessible::Name), name);

    QStringList labelled;
    for (QLabel *each : program->window()->findChildren<QLabel *>()) {
        for (const auto &[face, relation] :
             QAccessible::queryAccessibleInterface(each)->relations(QAccessible::Labelled)) {
            if (face == listFace)
                labelled << each->objectName();
        }
    }
    QCOMPARE(labelled, label.isEmpty() ? QStringList() : QStringList {label});
    if (!label.isEmpty())
        QCOMPARE(program->control<QLabel>(qPrintable(label))->text(), name + QLatin1Char(':'));
}

// The two lines between the e-mail and the aliases only decorate: a screen
// reader meets two separators with no name, and nothing of the window as a
// frame of its own.
void tst_ScreenReader::linesAreNoFrames()
{
    program->trigger("mAdd");
    for (const char *name : {"Line1", "Line2"}) {
        QAccessibleInterface *line =
            QAccessible::queryAccessibleInterface(program->control<QWidget>(name));
        QCOMPARE(line->role(), QAccessible::Separator);
        QCOMPARE(line->text(QAccessible::Name), QString());
    }
    QStringList frames;
    QList<QAccessibleInterface *> pending {
        QAccessible::queryAccessibleInterface(program->window())};
    while (!pending.isEmpty()) {
        QAccessibleInterface *face = pending.takeLast();
        if (face->role() == QAccessible::Border)
            frames << face->object()->objectName();
        for (int i = 0; i < face->childCount(); ++i)
            pending << face->child(i);
    }
    QVERIFY2(frames.isEmpty(), qPrintable(frames.join(QStringLiteral(", "))));
}

// The picker is read as the player it shows once the focus lands on it,
// after a search or when Browse/Edit empties it, and not as the one picked
// before.
void tst_ScreenReader::pickerReadsThePlayerShown_data()
{
    QTest::addColumn<QString>("option"); // of a search; none for Edit > Browse/Edit Players
    QTest::addColumn<QString>("text");   // searched for, or the command before Browse/Edit
    QTest::addColumn<QString>("name");

    QTest::newRow("found by name") << "oName"
                                   << "cyra"
                                   << "Cyra";
    QTest::newRow("found by e-mail") << "oEmail"
                                     << "CYRA@example.org"
                                     << "Cyra";
    QTest::newRow("found by alias") << "oAlias"
                                    << "green"
                                    << "Cyra";
    // Edit > Browse/Edit Players empties the picker, which is then read by
    // its own name: chosen again, or from another panel.
    QTest::newRow("Browse/Edit Players again") << QString() << QString() << "Player Name";
    QTest::newRow("Browse/Edit Players from New Player") << QString() << "mAdd"
                                                         << "Player Name";
}

void tst_ScreenReader::pickerReadsThePlayerShown()
{
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QString, name);
    // Qt hands events on only while a bridge listens; the desktop's bridge
    // comes on once it has reached the service.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }))
        QSKIP("no accessibility bridge: run it under tests/e2e/x11.sh --accessibility");
    QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(hear);
    auto restore = qScopeGuard([before] { QAccessible::installUpdateHandler(before); });

    // Bram picked with the arrow keys, and read as Bram.
    program->trigger("mBrowse");
    auto *cNames = program->control<QComboBox>("cNames");
    QVERIFY(cNames->hasFocus());
    QTest::keyClick(cNames, Qt::Key_Down);
    QTest::keyClick(cNames, Qt::Key_Down);
    QCOMPARE(QAccessible::queryAccessibleInterface(cNames)->text(QAccessible::Name), "Bram");

    if (option.isEmpty()) {
        if (!text.isEmpty())
            program->trigger(qPrintable(text));
        heard.clear();
        program->trigger("mBrowse");
    } else {
        program->trigger("mSearch");
        QTest::mouseClick(program->control<QRadioButton>(qPrintable(option)), Qt::LeftButton);
        program->type("tSearch", text);
        heard.clear();
        program->click("cSearch");
        QCOMPARE(cNames->currentText(), name);
        QVERIFY(cNames->hasFocus());
    }

    // A screen reader that asks as the focus arrives hears the player shown;
    // so does one that keeps what it was told of the picker's last change.
    QString kept;
    for (const Heard &event : std::as_const(heard)) {
        if (event.object != cNames)
            continue;
        if (event.type == QAccessible::Focus)
            QCOMPARE(event.name, name);
        else if (event.type == QAccessible::ValueChanged || event.type == QAccessible::NameChanged)
            kept = event.name;
    }
    QCOMPARE(kept, name);
}

QTEST_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
