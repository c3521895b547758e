#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in the starting shell, logout)
// end the program the way closing its window does: settings saved, log
// closed, port closed. The handler only writes to a pipe; the GUI thread
// reads it and does the closing.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vx {

class ExitSignals final : public QObject {
public:
    // onSignal runs on the GUI thread for the first of these signals; a
    // second one ends the program at once, as it would without us.
    explicit ExitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~ExitSignals() override;

    // False when the pipe or a handler could not be set up (the signals
    // then keep their default action).
    bool Installed() const { return installed_; }

private:
    void Read();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace vx
