#include "fmain.h"

#include "bitmappixmap.h"
#include "entryrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

const QString HelpNewPlayer =
    QStringLiteral("Enter name and email, then enter Alias and hit enter or click Add Alias.");
const QString HelpBrowse =
    QStringLiteral("Use the drop down menu to select a player. Then view/edit their information.");
const QString HelpSearch =
    QStringLiteral("Select the method to search by and enter a value. Then click Search");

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
      ExitProgram([](int code) { QCoreApplication::exit(code); })
{
    // The form gives the client area a narrow 8-point face, so the captions
    // fit the small controls as they fit the desktop font the form was laid
    // out for; each control takes it as it is made. The menu bar, kept apart
    // by its style sheet, stays in the desktop's font.
    ui.setupUi(this);
    ui.Image1->setPixmap(BitmapPixmap(QStringLiteral(":/startpicture.bmp")));

    ui.tHelp->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // Every help text fits the box's two lines only without the usual margin.
    ui.tHelp->document()->setDocumentMargin(0);
    SetHelpText(QStringLiteral("Kelvorne Player Tracker v1.0\r\n"
                               "Free software, made with Qt\r\n"));

    // The menu bar sits above the client area, so the window is placed and
    // sized from the bar's height; setGeometry places the client area exactly
    // with or without a window manager.
    const int barHeight = ui.menubar->heightForWidth(ClientWidth);
    setFixedSize(ClientWidth, ClientHeight + barHeight);
    setGeometry(ClientLeft, ClientTop - barHeight, ClientWidth, ClientHeight + barHeight);

    connect(ui.mAdd, &QAction::triggered, this, &fMain::mAdd_Click);
    connect(ui.mBrowse, &QAction::triggered, this, &fMain::mBrowse_Click);
    connect(ui.mSearch, &QAction::triggered, this, &fMain::mSearch_Click);
    connect(ui.mSave, &QAction::triggered, this, &fMain::mSave_Click);
    connect(ui.mQuit, &QAction::triggered, this, &fMain::mQuit_Click);

    connect(ui.cAdd, &QPushButton::clicked, this, &fMain::cAdd_Click);
    connect(ui.cRemoveAlias, &QPushButton::clicked, this, &fMain::cRemoveAlias_Click);
    connect(ui.cAddPlayer, &QPushButton::clicked, this, &fMain::cAddPlayer_Click);

    // A pick is the user's choice of an entry from the drop-down list or an
    // arrow key. The editable picker would also choose the entry matching its
    // text on Enter or when it loses the focus, switching between players of
    // the same name, and its completer would rewrite what is typed.
    ui.cNames->setCompleter(nullptr);
    disconnect(ui.cNames->lineEdit(), &QLineEdit::editingFinished, ui.cNames, nullptr);
    connect(ui.cNames, &QComboBox::activated, this, &fMain::cNames_Click);
    connect(ui.bAddAlias, &QPushButton::clicked, this, &fMain::bAddAlias_Click);
    connect(ui.bRemove, &QPushButton::clicked, this, &fMain::bRemove_Click);
    connect(ui.tBemail, &QLineEdit::textEdited, this, &fMain::tBemail_Change);

    connect(ui.cSearch, &QPushButton::clicked, this, &fMain::cSearch_Click);

    for (QLineEdit *box : {ui.tName, ui.tEmail, ui.tAlias, ui.tAddNew, ui.tBemail})
        box->setValidator(new FieldValidator(box));

    // KeyPress, KeyUp and GotFocus have no signals of their own.
    ui.tAlias->installEventFilter(this);
    ui.tAddNew->installEventFilter(this);
    ui.tBemail->installEventFilter(this);
    ui.tSearch->installEventFilter(this);
}

bool fMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const int keyAscii = enter ? 13 : (key->text().isEmpty() ? 0 : key->text().at(0).unicode());
        if (watched == ui.tAlias)
            tAlias_KeyPress(keyAscii);
        else if (watched == ui.tAddNew)
            tAddNew_KeyPress(keyAscii);
    } else if (event->type() == QEvent::KeyRelease && watched == ui.tBemail) {
        tBemail_KeyUp();
    } else if (event->type() == QEvent::FocusIn && watched == ui.tSearch) {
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
    const LoadResult result = LoadDataFile(Store);
    DataFile = result.file;
    ShowLoadNotice(result);
    ui.mStats->setText(QStringLiteral("Number of Records: ") + QLatin1Char(' ')
                       + QString::number(Store.RecordCount));
}

void fMain::ShowLoadNotice(const LoadResult &result)
{
    const QString path = QDir::toNativeSeparators(DataFilePath());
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
                    "(%2 players, %3 aliases each). %4 player(s) and %5 alias(es) were left out.\n\n"
                    "Saving will write the list without them.")
                     .arg(path)
                     .arg(PlayerStore::MaxPlayers)
                     .arg(PlayerStore::MaxAliases)
                     .arg(result.playersLeftOut)
                     .arg(result.aliasesLeftOut);
    }
    if (notice.isEmpty())
        return;
    // Shown once the window is up, so the user sees which program speaks.
    QTimer::singleShot(0, this, [this, notice] {
        QMessageBox::warning(this, windowTitle(), notice);
    });
}

void fMain::SetHelpText(const QString &text)
{
    ui.tHelp->setPlainText(text);
}

void fMain::mAdd_Click()
{
    ui.fNewPlayer->show();
    ui.fBrowse->hide();
    ui.fSearch->hide();
    SetHelpText(HelpNewPlayer);
}

void fMain::mBrowse_Click()
{
    ui.fBrowse->show();
    ui.fNewPlayer->hide();
    ui.fSearch->hide();
    ui.cNames->clear();
    AppendPlayerNames();
    ui.cNames->clearEditText();
    SetHelpText(HelpBrowse);
}

void fMain::mSearch_Click()
{
    ui.fSearch->show();
    ui.fBrowse->hide();
    ui.fNewPlayer->hide();
    SetHelpText(HelpSearch);
}
