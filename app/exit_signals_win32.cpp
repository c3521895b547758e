#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QWidget>
#include <atomic>

#include "exit_signals.h"

#include <windows.h>

namespace vx {

namespace {

// What the first event runs, set while an ExitSignals is alive.
std::function<void()> g_onFirst;
std::atomic<int> g_events{0};

// Windows lets a process a few seconds after the session or the console
// ends; the window closes (settings saved) well within that.
constexpr int kCloseWaitMs = 4000;

bool AnyWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// The closing runs from posted events; they are run here because Windows
// ends the process as soon as the session-end message is answered.
void RunUntilWindowsClose() {
    const QDeadlineTimer deadline(kCloseWaitMs);
    while (AnyWindowOpen() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool IsExitEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return true;
        default: return false;
    }
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD type) {
    if (!IsExitEvent(type) || !QCoreApplication::instance()) return FALSE;
    // A second event gets the default action: the process ends.
    if (g_events.fetch_add(1) > 0) return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (g_onFirst) g_onFirst();
        },
        Qt::QueuedConnection);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    // For the others the process ends when this returns; main ends it
    // sooner, once the window has closed.
    Sleep(kCloseWaitMs);
    return TRUE;
}

}  // namespace

class ExitSignals::Platform final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE) return false;
        // Sent to every top-level window; the first one does the closing.
        if (g_events.fetch_add(1) == 0 && g_onFirst) {
            g_onFirst();
            RunUntilWindowsClose();
        }
        return false;
    }
};

ExitSignals::ExitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (g_onFirst) return;  // one per process
    g_onFirst = [this] {
        if (onSignal_) onSignal_();
    };
    g_events.store(0);
    platform_ = std::make_unique<Platform>();
    QCoreApplication::instance()->installNativeEventFilter(platform_.get());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    installed_ = true;
}

ExitSignals::~ExitSignals() {
    if (!installed_) return;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    QCoreApplication::instance()->removeNativeEventFilter(platform_.get());
    g_onFirst = nullptr;
}

}  // namespace vx
