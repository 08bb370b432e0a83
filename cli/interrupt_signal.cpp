/*
 * Carries a termination signal from its handler to the event loop and to a prompt waiting in
 * readLine(). The flag and the pipe are shared at file scope, since a handler gets no object, so
 * one InterruptSignal at a time can exist. Setup makes the pipe first and installs the handlers
 * last; the destructor goes the other way.
 */
#include "interrupt_signal.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> signalRaised{false};
int wakePipe[2] = {-1, -1};

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int)
{
    // Set before the byte is written, so whoever the pipe wakes finds raised() true.
    signalRaised.store(true);
    const char byte = 1;
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

InterruptSignal::InterruptSignal(QObject *parent) : QObject(parent)
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // O_NONBLOCK ends this loop once the pipe is empty; without it the event loop would hang
        // here.
        while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        emit interrupted();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

InterruptSignal::~InterruptSignal()
{
    // Done before the pipe closes, or a late signal would write to a closed descriptor.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool InterruptSignal::raised()
{
    return signalRaised.load();
}

bool InterruptSignal::readLine(char *line, int size)
{
    // The pipe's byte stays until the event loop runs again, and poll() is never restarted after
    // a handler, so a signal before or during the wait ends it.
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const nfds_t count = wakePipe[0] >= 0 ? 2 : 1;
    while (!raised()) {
        if (::poll(waits, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (count == 2 && waits[1].revents != 0)
            return false;
        // Also true at the end of input, where fgets() returns null.
        if (waits[0].revents != 0)
            return std::fgets(line, size, stdin) != nullptr && !raised();
    }
    return false;
}
