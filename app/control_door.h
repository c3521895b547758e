#pragma once
// The window's control channel: the local socket (engine/control's
// platform files) served on the GUI thread's event loop, the protocol's
// ControlServer behind it. A read notifier per connection where the system
// has descriptors, a 50 ms poll where it has not (Windows pipes). Nothing
// here waits: a client that does not read keeps its bytes queued here
// until the server drops it.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "control/control_server.h"
#include "control/local_channel.h"

namespace vx {

class ControlDoor final : public QObject {
public:
    ControlDoor(Session& session, Clock& clock, QObject* parent);
    ~ControlDoor() override;

    // Where clients connect; empty when the channel could not be made.
    std::string Address() const { return listener_ ? listener_->Address() : std::string(); }
    const std::string& Problem() const { return problem_; }
    ControlServer& Server() { return server_; }

private:
    struct Connection {
        std::unique_ptr<LocalConnection> channel;
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<QSocketNotifier> writable;
        std::string unsent;
    };

    void AcceptAll();
    void ReadFrom(int id);
    void Service();
    // Writes what the server has for each client; closes the ones it dropped.
    void FlushAll();
    void CloseClient(int id);
    void ScheduleStep();
    void Poll();

    ControlServer server_;
    std::unique_ptr<LocalListener> listener_;
    std::unique_ptr<QSocketNotifier> accepting_;
    std::map<int, Connection> connections_;
    QTimer stepTimer_;
    QTimer pollTimer_;
    bool serviceQueued_ = false;
    std::string problem_;
};

}  // namespace vx
