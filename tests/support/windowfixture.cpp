// SPDX-License-Identifier: MIT

#include "windowfixture.h"

#include "applicationfont.h"
#include "programicon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

const char *nameOf(Finish how)
{
    switch (how) {
    case Finish::Save:
        return "save";
    case Finish::Quit:
        return "quit";
    case Finish::Close:
        return "close";
    }
    return "";
}

WindowFixture::~WindowFixture()
{
    w.reset();
}

bool WindowFixture::start(Load load, Wait wait)
{
    // As main() does before it builds the window.
    QApplication::setFont(applicationFont());
    w = std::make_unique<fMain>();
    setIconAfterFirstFrame(w.get());
    realExit = w->exitProgram;
    w->exitProgram = [this](int code) { exits << code; };
    if (load == Load::DataFile)
        w->fMain_Load();
    w->show();
    if (wait == Wait::Exposed)
        return QTest::qWaitForWindowExposed(w.get(), WaitMs);
    w->activateWindow();
    return QTest::qWaitForWindowActive(w.get(), WaitMs);
}

bool WindowFixture::start(const QByteArray &list, Wait wait)
{
    return writeOldFile(dataFile, list) && start(Load::DataFile, wait);
}

bool WindowFixture::use()
{
    w->activateWindow();
    return QTest::qWaitForWindowActive(w.get(), WaitMs);
}

bool WindowFixture::backFromMenu()
{
    if (!runQueuedCalls())
        return false;
    w->activateWindow();
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == w->windowHandle(); },
                           WaitMs);
}

bool WindowFixture::runQueuedCalls()
{
    // Queued calls run in order: once this one has, the earlier ones have too.
    const auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, w.get(), [ran] { *ran = true; });
    return QTest::qWaitFor([ran] { return *ran; }, WaitMs);
}

void WindowFixture::trigger(const char *action, CallSite where)
{
    control<QAction>(action, where)->trigger();
}

void WindowFixture::click(const char *button, CallSite where)
{
    QTest::mouseClick(control<QPushButton>(button, where), Qt::LeftButton);
}

void WindowFixture::type(const char *box, const QString &text, Typing typing, CallSite where)
{
    auto *edit = control<QLineEdit>(box, where);
    QTest::mouseClick(edit, Qt::LeftButton);
    if (typing == Typing::Replace) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    typeKeys(edit, text);
}

void WindowFixture::paste(const char *box, const QString &text, CallSite where)
{
    auto *edit = control<QLineEdit>(box, where);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

void WindowFixture::addPlayer(const QString &name, const QString &email)
{
    trigger("mAdd");
    type("tName", name, Typing::Replace);
    type("tEmail", email, Typing::Replace);
    click("cAddPlayer");
}

void WindowFixture::addPendingAlias(const QString &alias)
{
    trigger("mAdd");
    type("tAlias", alias);
    click("cAdd");
}

void WindowFixture::enter(const char *box, CallSite where)
{
    QTest::keyClick(control<QLineEdit>(box, where), Qt::Key_Return);
}

void WindowFixture::pick(int player)
{
    trigger("mBrowse");
    emit control<QComboBox>("cNames")->activated(player);
}

QStringList WindowFixture::pickerNames()
{
    trigger("mBrowse");
    return entries(control<QComboBox>("cNames"));
}

bool WindowFixture::finish(Finish how)
{
    const qsizetype before = exits.size();
    switch (how) {
    case Finish::Save:
        trigger("mSave");
        break;
    case Finish::Quit:
        trigger("mQuit");
        break;
    case Finish::Close:
        return w->close();
    }
    return exits.size() > before;
}

void WindowFixture::exitForReal()
{
    w->exitProgram = realExit;
}
