/*
 * Carries a termination signal from its handler to a callback on the GUI thread through a
 * non-blocking pipe. The constructor makes the pipe and watches its read end before it installs
 * the handler, so the handler has somewhere to write from its first run. The handler sends the
 * signal's number; the notifier then calls Read, which empties the pipe and runs the callback. The
 * pipe is global because a signal handler is given no object.
 */
#include "exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <cerrno>
#include <cstdio>

namespace vx {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int sig) {
    // write may change errno, which the interrupted code may be about to test.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

}  // namespace

// The read end of the pipe, watched on the GUI thread.
class ExitSignals::Platform {
public:
    Platform() : notifier(g_pipe[0], QSocketNotifier::Read) {}
    void Read(const std::function<void()>& onSignal);
    QSocketNotifier notifier;
};

ExitSignals::ExitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (g_pipe[0] >= 0) return;  // one per process
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    platform_ = std::make_unique<Platform>();
    connect(&platform_->notifier, &QSocketNotifier::activated, this, [this] { platform_->Read(onSignal_); });
    SetHandler(OnSignal);
    installed_ = true;
}

ExitSignals::~ExitSignals() {
    // An instance that installed nothing must leave the first one's pipe and handlers alone.
    if (!installed_) return;
    SetHandler(SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ExitSignals::Platform::Read(const std::function<void()>& onSignal) {
    // Holds the last byte read: SIGINT then SIGTERM, both waiting, is reported as SIGTERM.
    unsigned char b = 0;
    bool got = false;
    while (::read(g_pipe[0], &b, 1) == 1) got = true;
    if (!got) return;
    // A second signal (an exit that hangs) is not caught again.
    SetHandler(SIG_DFL);
    const char* name = b == SIGTERM ? "SIGTERM" : b == SIGINT ? "SIGINT" : b == SIGHUP ? "SIGHUP" : "a signal";
    std::fprintf(stderr, "vexilon64: %s received: saving the settings and closing\n", name);
    notifier.setEnabled(false);
    if (onSignal) onSignal();
}

}  // namespace vx
