// SPDX-License-Identifier: MIT

#include "programicon.h"

#include <QDirIterator>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Waits for the window's first paint, then goes.
class IconAfterFirstFrame : public QObject
{
public:
    explicit IconAfterFirstFrame(QWidget *window) : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        // Once the frame is on the screen, not while it is painted.
        QTimer::singleShot(0, window, [window] { window->setWindowIcon(programIcon()); });
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

} // namespace

QIcon programIcon()
{
    const QString id = QStringLiteral(KELVORNE_APP_ID);
    QIcon carried;
    QDirIterator files(QStringLiteral(":/carried/icons/hicolor"), {id + QStringLiteral(".png")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        carried.addFile(files.next());
    return QIcon::fromTheme(id, carried);
}

void setIconAfterFirstFrame(QWidget *window)
{
    new IconAfterFirstFrame(window);
}
