#include "control_door.h"

#include <vector>

namespace vx {

namespace {
// What one wake-up reads from a client at most, so a flood cannot hold the
// window; the rest is read at the next one.
constexpr size_t kReadPerWake = 256 * 1024;
}  // namespace

ControlDoor::ControlDoor(Session& session, Clock& clock, QObject* parent) : QObject(parent), server_(session, clock) {
    server_.SetWake([this] {
        if (serviceQueued_) return;
        serviceQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            serviceQueued_ = false;
            Service();
        });
    });
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, &ControlDoor::Service);
    listener_ = ListenLocal(problem_);
    if (!listener_) return;
    if (listener_->Descriptor() >= 0) {
        accepting_ =
            std::make_unique<QSocketNotifier>(static_cast<qintptr>(listener_->Descriptor()), QSocketNotifier::Read);
        connect(accepting_.get(), &QSocketNotifier::activated, this, [this] { AcceptAll(); });
    } else {
        pollTimer_.setInterval(50);
        connect(&pollTimer_, &QTimer::timeout, this, &ControlDoor::Poll);
        pollTimer_.start();
    }
}

ControlDoor::~ControlDoor() {
    while (!connections_.empty()) CloseClient(connections_.begin()->first);
}

void ControlDoor::AcceptAll() {
    for (;;) {
        std::string refused;
        auto channel = listener_->Accept(refused);
        if (!refused.empty()) problem_ = refused;
        if (!channel) break;
        const int id = server_.Open();
        Connection& c = connections_[id];
        c.channel = std::move(channel);
        if (c.channel->Descriptor() >= 0) {
            const auto fd = static_cast<qintptr>(c.channel->Descriptor());
            c.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(c.readable.get(), &QSocketNotifier::activated, this, [this, id] {
                ReadFrom(id);
                Service();
            });
            c.writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            c.writable->setEnabled(false);
            connect(c.writable.get(), &QSocketNotifier::activated, this, [this] { FlushAll(); });
        }
    }
    Service();
}

void ControlDoor::ReadFrom(int id) {
    char buffer[16384];
    size_t taken = 0;
    while (taken < kReadPerWake) {
        // Looked up each time: a request that opens a dialog runs the
        // event loop, which may close this client meanwhile.
        const auto it = connections_.find(id);
        if (it == connections_.end()) return;
        const long n = it->second.channel->Read(buffer, sizeof buffer);
        if (n < 0) {
            CloseClient(id);
            return;
        }
        if (n == 0) return;
        taken += static_cast<size_t>(n);
        server_.Feed(id, std::string_view(buffer, static_cast<size_t>(n)));
        if (server_.Dropped(id)) return;
    }
}

void ControlDoor::Poll() {
    AcceptAll();
    std::vector<int> ids;
    for (const auto& [id, c] : connections_) ids.push_back(id);
    for (int id : ids) ReadFrom(id);
    Service();
}

void ControlDoor::Service() {
    server_.Step();
    FlushAll();
    ScheduleStep();
}

void ControlDoor::FlushAll() {
    std::vector<int> closing;
    for (auto& [id, c] : connections_) {
        c.unsent += server_.TakeOutput(id);
        if (server_.Dropped(id)) {
            closing.push_back(id);
            continue;
        }
        while (!c.unsent.empty()) {
            const long n = c.channel->Write(c.unsent.data(), c.unsent.size());
            if (n < 0) {
                closing.push_back(id);
                break;
            }
            if (n == 0) break;
            c.unsent.erase(0, static_cast<size_t>(n));
        }
        // What the socket did not take counts against the client's limit.
        if (c.unsent.size() > ControlServer::kMaxQueued) closing.push_back(id);
        else if (c.unsent.empty() && server_.CloseAfterOutput(id)) closing.push_back(id);
        else if (c.writable) c.writable->setEnabled(!c.unsent.empty());
    }
    for (int id : closing) CloseClient(id);
}

void ControlDoor::CloseClient(int id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // The notifier may be the one whose signal runs now.
    for (auto* n : {&it->second.readable, &it->second.writable})
        if (*n) {
            (*n)->setEnabled(false);
            n->release()->deleteLater();
        }
    connections_.erase(it);
    server_.Close(id);
}

void ControlDoor::ScheduleStep() {
    const Millis in = server_.NextStepIn();
    if (in < 0) {
        stepTimer_.stop();
        return;
    }
    stepTimer_.start(static_cast<int>(std::min<Millis>(in, 60000)));
}

}  // namespace vx
