// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// Ends the program right after the watched window's first paint, so a
// start-up run measures creating, loading, showing and painting the window:
// not what the window leaves for after its first frame, nor the teardown.
// With STARTUP_MEMORY set it first prints the process's memory at that
// moment (from /proc/self/smaps_rollup): what is its own (private dirty)
// apart from the library and font pages it shares with other programs.
class ExitWhenPainted : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !quitting) {
            quitting = true;
            // Queued, so the rest of this paint pass and its flush finish first.
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                if (qEnvironmentVariableIsSet("STARTUP_MEMORY"))
                    PrintMemory();
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void PrintMemory()
    {
        QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
        if (!rollup.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Rss:") || line.startsWith("Shared_Clean:")
                || line.startsWith("Private_Dirty:"))
                std::printf("%s ", line.simplified().constData());
        }
        std::printf("\n");
    }

    bool quitting = false;
};
