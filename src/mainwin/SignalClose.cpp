/*
 * Reads SIGINT and SIGTERM from a signalfd inside the Qt event loop, so the window closes in
 * ordinary code rather than in a signal handler.
 */
#include "SignalClose.h"

#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
} // namespace

void BlockTerminationSignals() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CloseOnTerminationSignals(QWidget* window) {
    const sigset_t set = terminationSignals();
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, fd] {
        signalfd_siginfo info;
        // Drains every pending signal until the non-blocking read fails, so SIGINT and SIGTERM
        // arriving together give one close.
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        window->close();
    });
}
