// SPDX-License-Identifier: MIT

#include "fmain.h"
#include "ui_fmain.h"

#include "announcer.h"
#include "enterkey.h"
#include "entryrules.h"
#include "longentrydelegate.h"
#include "menufocus.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace {

QString helpNewPlayer()
{
    return fMain::tr("Enter name and email, then enter Alias and hit enter or click Add Alias.");
}
QString helpBrowse()
{
    return fMain::tr(
        "Use the drop down menu to select a player. Then view/edit their information.");
}
QString helpSearch()
{
    return fMain::tr("Select the method to search by and enter a value. Then click Search");
}

// The id that names the desktop entry and the icon.
const QString AppId = QStringLiteral(KELVORNE_APP_ID);

// The client area's fixed place on the screen and its size, in pixels.
constexpr int ClientLeft = 408;
constexpr int ClientTop = 217;
constexpr int ClientWidth = 209;
constexpr int ClientHeight = 282;

} // namespace

fMain::fMain(QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      exitProgram([](int code) { QCoreApplication::exit(code); }),
      ui(std::make_unique<Ui::fMain>())
{
    ui->setupUi(this);
    setUpHelpBox();
    describeForScreenReaders();
    setUpPicture();
    setUpIcon();
    placeWindow();
    connectMenus();
    connectPanels();
}

void fMain::setUpHelpBox()
{
    ui->tHelp->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // Every help text fits the box's two lines only without the usual margin.
    ui->tHelp->document()->setDocumentMargin(0);
    setHelpText(tr("Kelvorne Player Tracker v1.0\r\n"
                   "Free software, made with Qt\r\n"));
    // The help box stays disabled, but its text is drawn in the window's own
    // text colour on the window's background rather than in the faint grey
    // of disabled text, which few can read.
    QPalette helpColours = ui->tHelp->palette();
    helpColours.setColor(QPalette::Disabled, QPalette::Text,
                         helpColours.color(QPalette::Active, QPalette::WindowText));
    helpColours.setColor(QPalette::Disabled, QPalette::Base,
                         helpColours.color(QPalette::Active, QPalette::Window));
    ui->tHelp->setPalette(helpColours);
}

// A screen reader cannot reach the disabled help box, so each panel carries
// its instruction, and the start picture what it says. What a command did
// where the focus is not is told by the announcer.
void fMain::describeForScreenReaders()
{
    ui->fNewPlayer->setAccessibleDescription(helpNewPlayer());
    ui->fBrowse->setAccessibleDescription(helpBrowse());
    ui->fSearch->setAccessibleDescription(helpSearch());
    ui->Image1->setAccessibleDescription(tr("To get started, choose an option under Edit"));
    announcer = new Announcer(ui->centralwidget);
}

// The form shows the picture as drawn. A screen of more than one device pixel
// per pixel gets the one drawn at twice the size (startpicture@2x.bmp, which
// QIcon finds beside it), brought to the screen's exact ratio.
void fMain::setUpPicture()
{
    const qreal pixelRatio = devicePixelRatioF();
    if (pixelRatio > 1)
        ui->Image1->setPixmap(
            QIcon(QStringLiteral(":/startpicture.bmp")).pixmap(ui->Image1->size(), pixelRatio));
}

// The desktop knows the window by its entry's id (the Wayland app id) and
// gives it the entry's icon.
void fMain::setUpIcon()
{
    QGuiApplication::setDesktopFileName(AppId);
}

void fMain::placeWindow()
{
    // The menu bar sits above the client area, so the window is placed and
    // sized from the bar's height; setGeometry places the client area exactly
    // with or without a window manager. An even height starts the client area
    // on a whole device pixel at a scale of 1.5 too, where the one-pixel
    // frames of its lists and boxes would fade half a pixel off.
    const int barHeight = (ui->menubar->heightForWidth(ClientWidth) + 1) & ~1;
    ui->menubar->setFixedHeight(barHeight);
    setFixedSize(ClientWidth, ClientHeight + barHeight);
    setGeometry(ClientLeft, ClientTop - barHeight, ClientWidth, ClientHeight + barHeight);
}

void fMain::connectMenus()
{
    connect(ui->mAdd, &QAction::triggered, this, &fMain::mAdd_Click);
    connect(ui->mBrowse, &QAction::triggered, this, &fMain::mBrowse_Click);
    connect(ui->mSearch, &QAction::triggered, this, &fMain::mSearch_Click);
    connect(ui->mSave, &QAction::triggered, this, &fMain::mSave_Click);
    connect(ui->mQuit, &QAction::triggered, this, &fMain::mQuit_Click);
    new MenuFocus(ui->menubar, ui->centralwidget);
}

void fMain::connectPanels()
{
    connect(ui->cAdd, &QPushButton::clicked, this, &fMain::cAdd_Click);
    connect(ui->cRemoveAlias, &QPushButton::clicked, this, &fMain::cRemoveAlias_Click);
    connect(ui->cAddPlayer, &QPushButton::clicked, this, &fMain::cAddPlayer_Click);

    // A pick is the user's choice of an entry from the drop-down list or an
    // arrow key. The editable picker would also choose the entry matching its
    // text on Enter or when it loses the focus, switching between players of
    // the same name, and its completer would rewrite what is typed.
    ui->cNames->setCompleter(nullptr);
    ui->cNames->setItemDelegate(new LongEntryDelegate(ui->cNames));
    disconnect(ui->cNames->lineEdit(), &QLineEdit::editingFinished, ui->cNames, nullptr);
    connect(ui->cNames, &QComboBox::activated, this, &fMain::cNames_Click);
    connect(ui->bAddAlias, &QPushButton::clicked, this, &fMain::bAddAlias_Click);
    connect(ui->bRemove, &QPushButton::clicked, this, &fMain::bRemove_Click);
    connect(ui->tBemail, &QLineEdit::textChanged, this, &fMain::tBemail_Change);

    connect(ui->cSearch, &QPushButton::clicked, this, &fMain::cSearch_Click);

    for (QPushButton *button :
         {ui->cAdd, ui->cRemoveAlias, ui->cAddPlayer, ui->bRemove, ui->bAddAlias, ui->cSearch})
        pressWithEnter(button);

    for (QLineEdit *box : {ui->tName, ui->tEmail, ui->tAlias, ui->tAddNew, ui->tBemail})
        box->setValidator(new FieldValidator(box));

    // KeyPress, KeyUp and GotFocus have no signals of their own.
    ui->tAlias->installEventFilter(this);
    ui->tAddNew->installEventFilter(this);
    ui->tBemail->installEventFilter(this);
    ui->tSearch->installEventFilter(this);

    watchSession();
}

fMain::~fMain() = default;

bool fMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const int keyAscii =
            enter ? EnterKey : (key->text().isEmpty() ? 0 : key->text().at(0).unicode());
        if (watched == ui->tAlias)
            tAlias_KeyPress(keyAscii);
        else if (watched == ui->tAddNew)
            tAddNew_KeyPress(keyAscii);
    } else if (event->type() == QEvent::KeyRelease && watched == ui->tBemail) {
        tBemail_KeyUp();
    } else if (event->type() == QEvent::FocusIn && watched == ui->tSearch) {
        // Focus coming back to the box after a menu, the menu bar or another
        // window was never lost within the window; only a real arrival counts.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            tSearch_GotFocus();
        }
    }
    // The keys go on to the boxes, which handle them as usual.
    return QMainWindow::eventFilter(watched, event);
}

void fMain::fMain_Load()
{
    const LoadResult result = LoadDataFile(store);
    dataFile = result.file;
    showLoadNotice(result);
    ui->mStats->setText(tr("Number of Records:  %1").arg(store.RecordCount));
}

void fMain::showLoadNotice(const LoadResult &result)
{
    const QString path = QDir::toNativeSeparators(result.file.shownPath());
    QString notice;
    if (result.status == LoadResult::Status::ReadError) {
        notice = tr("The player list \"%1\" could not be read: %2.\n\n"
                    "The program starts with an empty list. Before saving over that file, "
                    "it will ask you.")
                     .arg(path, result.error);
    } else if (result.status == LoadResult::Status::Refused) {
        notice = tr("The player list \"%1\" was not opened: %2.\n\n"
                    "The program starts with an empty list and will not save over it.")
                     .arg(path, result.error);
    } else if (result.playersLeftOut > 0 || result.aliasesLeftOut > 0) {
        notice = tr("The player list \"%1\" holds more than the program can keep "
                    "(%2 players, %3 aliases each). %4 and %5 were left out.\n\n"
                    "Saving will write the list without them.")
                     .arg(path, QString::number(PlayerStore::MaxPlayers),
                          QString::number(PlayerStore::MaxAliases),
                          tr("%n player(s)", nullptr, result.playersLeftOut),
                          tr("%n alias(es)", nullptr, result.aliasesLeftOut));
    }
    if (notice.isEmpty())
        return;
    // Shown once the window is up, so the user sees which program speaks.
    QTimer::singleShot(0, this,
                       [this, notice] { QMessageBox::warning(this, windowTitle(), notice); });
}

void fMain::setHelpText(const QString &text)
{
    ui->tHelp->setPlainText(text);
}

// The focus moves to the control where the user goes on, right after the
// panel is shown: hiding the panel that held the focus would pass it on
// along the Tab order, and could give it to the search box, whose GotFocus
// empties it.
void fMain::showPanel(QWidget *panel, QWidget *focus)
{
    panel->show();
    focus->setFocus();
    for (QWidget *other : {ui->fBrowse, ui->fNewPlayer, ui->fSearch}) {
        if (other != panel)
            other->hide();
    }
}

// Each Edit command puts the focus on the panel's first control.
void fMain::mAdd_Click()
{
    showPanel(ui->fNewPlayer, ui->tName);
    setHelpText(helpNewPlayer());
}

void fMain::mBrowse_Click()
{
    // Refilled before the focus arrives, which a screen reader reads.
    ui->cNames->clear();
    appendPlayerNames();
    ui->cNames->clearEditText();
    showPanel(ui->fBrowse, ui->cNames);
    setHelpText(helpBrowse());
}

void fMain::mSearch_Click()
{
    // The selected option, never the search box.
    QRadioButton *option = ui->oName->isChecked() ? ui->oName
        : ui->oEmail->isChecked()                 ? ui->oEmail
                                                  : ui->oAlias;
    showPanel(ui->fSearch, option);
    setHelpText(helpSearch());
}
