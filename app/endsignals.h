// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP, SIGINT and SIGQUIT, which end the session, close a
// terminal or press Ctrl+C or Ctrl+\ in it, taken on the event loop instead
// of ending the program where it stands: the handler only writes the
// signal's number to a socket the loop watches, and the loop passes it on. The program's usual
// handling comes back when the object goes.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier *notifier = nullptr;
};
