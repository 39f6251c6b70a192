// SPDX-License-Identifier: MIT

#include "endsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array EndingSignals {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The handlers write to the first end, the event loop reads the second.
int signalSocket[2] = {-1, -1};
std::array<struct sigaction, EndingSignals.size()> usualHandling;

void passOn(int signal)
{
    const int saved = errno;
    const char number = char(signal);
    // A socket too full to take the byte already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[0], &number, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    if (signalSocket[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSocket)
            != 0) {
        // The signals keep their usual effect.
        signalSocket[0] = signalSocket[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char number;
        while (::read(signalSocket[1], &number, 1) == 1)
            emit received(number);
    });

    struct sigaction action = {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < EndingSignals.size(); ++i) {
        sigaction(EndingSignals[i], nullptr, &usualHandling[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (usualHandling[i].sa_handler != SIG_IGN)
            sigaction(EndingSignals[i], &action, nullptr);
    }
}

EndSignals::~EndSignals()
{
    if (!notifier)
        return;
    for (size_t i = 0; i < EndingSignals.size(); ++i)
        sigaction(EndingSignals[i], &usualHandling[i], nullptr);
}
