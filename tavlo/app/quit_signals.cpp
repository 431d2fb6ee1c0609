/*
 * A pipe carries the stop request from the signal handler, where few calls are allowed, to the
 * event loop, where quitting is possible. The write end in g_writeEnd also marks the pipe as
 * built, so a repeated call only installs the handlers again.
 */
#include "tavlo/app/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tavlo {
namespace {

int g_writeEnd = -1;

extern "C" void onStopSignal(int)
{
    // Only async-signal-safe work: one byte into a non-blocking pipe. A full
    // pipe already holds a request to quit.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    // The interrupted code may be about to read errno, which a failed write changes.
    errno = saved;
}

}  // namespace

bool quitOnStopSignals(QObject *owner)
{
    if (g_writeEnd < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("tavlo: stop-signal pipe");
            return false;
        }
        // Set before the sigaction loop, so the handler finds a valid descriptor.
        g_writeEnd = fds[1];
        auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, owner);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
            char buffer[64];
            // Drains the pipe, so three queued bytes cause one quit; once it is empty the
            // non-blocking read returns -1 and ends the loop.
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            QCoreApplication::quit();
        });
    }

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            std::perror("tavlo: stop-signal handler");
            return false;
        }
    }
    return true;
}

}  // namespace tavlo
