// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// One window per list. The first start on a data file takes a name on the
// session bus made from the file's path; a later start on the same file finds
// the name taken, has its owner bring its window to the front, and ends
// without touching the file. Starts on other files, and starts without a
// session bus, go their own ways.
//
// A desktop shows a start as under way until a window comes up for it: the
// later start hands the desktop's notice of it (DESKTOP_STARTUP_ID under X11,
// XDG_ACTIVATION_TOKEN under Wayland) to the owner, whose window completes it
// as it comes to the front.
class ListOwner : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kelvorne.playertracker.List")

public:
    using QObject::QObject;

    enum class Claim {
        Owner,  // this start has the list
        Alone,  // no session bus, or no answer on it: runs on its own
        Raised, // another start has the list and has raised its window
    };
    // The notice is the start's, taken from the environment before Qt takes
    // it up.
    Claim claim(const QByteArray &dataFilePath, const QString &startupId,
                const QString &activationToken);
    // The window brought to the front when another start asks.
    void setWindow(QWidget *window);

public slots:
    Q_SCRIPTABLE void Raise(const QString &startupId, const QString &activationToken);

private:
    QPointer<QWidget> window;
};
