/*
 * Routes SIGTERM and SIGINT through a pipe. The constructor makes a non-blocking pipe in g_pipe,
 * watches its read end on the run loop and installs handle for both signals. handle writes one
 * byte; the loop drains the pipe and calls ended_. The destructor restores the default handling
 * before closing the pipe.
 */
#include "ui/kit/desktop/SignalWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kelvo {

namespace {
int g_pipe[2] = {-1, -1};
}  // namespace

void SignalWatch::handle(int) {
    const char byte = 1;
    // async-signal-safe; a full pipe already holds a wake-up
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

SignalWatch::SignalWatch(std::function<void()> ended, QObject* parent)
    : QObject(parent), ended_(std::move(ended)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe, no handler is installed and both signals keep their default action.
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Draining every byte makes several signals that arrive before the read give one call. The
        // non-blocking read returns -1 once the pipe is empty.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (ended_) {
            ended_();
        }
    });
    struct sigaction action {};
    action.sa_handler = &SignalWatch::handle;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that a signal interrupts are restarted instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    struct sigaction action {};
    // The default action comes back before the pipe closes, so no handler writes to a closed
    // descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace kelvo
