#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the starting shell, logout)
// end the program the way closing its window does: settings saved, log
// closed, port closed. The handler only writes to a pipe; the GUI thread
// reads it and does the closing. On Windows the same comes from the end of
// the session (WM_ENDSESSION) and the console's control events.
#include <QObject>
#include <functional>
#include <memory>

namespace vx {

class ExitSignals final : public QObject {
public:
    // onSignal runs on the GUI thread for the first of these events; a
    // second one ends the program at once, as it would without us.
    explicit ExitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~ExitSignals() override;

    // False when the pipe or a handler could not be set up (the signals
    // then keep their default action).
    bool Installed() const { return installed_; }

private:
    // The system's side (exit_signals_posix.cpp, exit_signals_win32.cpp).
    class Platform;
    std::function<void()> onSignal_;
    bool installed_ = false;
    std::unique_ptr<Platform> platform_;
};

}  // namespace vx
