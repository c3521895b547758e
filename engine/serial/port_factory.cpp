#include "serial/port_factory.h"

#include "serial/network_port.h"

namespace vx {

namespace {

template <typename Port>
std::unique_ptr<SerialPort> Make() {
    return std::make_unique<Port>();
}

// Every kind of port beside the platform's serial port, asked in order.
constexpr PortKind kPortKinds[] = {
    {NetworkPort::TakesName, Make<NetworkPort>},
};

}  // namespace

PortFactory::PortFactory(SerialPort& device) : device_(device), current_(&device) {
    static_assert(std::size(kPortKinds) <= kMaxKinds);
}

PortFactory::~PortFactory() = default;

const PortKind* PortFactory::KindOf(std::string_view name) const {
    for (const PortKind& k : kPortKinds)
        if (k.takes(name)) return &k;
    return nullptr;
}

SerialPort& PortFactory::For(std::string_view name) const {
    const PortKind* kind = KindOf(name);
    if (!kind) return device_;
    const auto i = static_cast<size_t>(kind - kPortKinds);
    if (!owned_[i]) {
        owned_[i] = kind->make();
        made_[i].store(owned_[i].get(), std::memory_order_release);
    }
    return *owned_[i];
}

bool PortFactory::OwnsName(std::string_view name) const { return KindOf(name) != nullptr; }

std::string PortFactory::DevicePath(std::string_view name) const {
    return KindOf(name) ? std::string(name) : device_.DevicePath(name);
}

std::string PortFactory::Refusal(const std::string& path) const { return For(path).Refusal(path); }

int PortFactory::Open(const std::string& path) {
    SerialPort& next = For(path);
    SerialPort* before = current_.exchange(&next, std::memory_order_acq_rel);
    if (before != &next) {
        before->Close();
        before->Wake();
    }
    return next.Open(path);
}

void PortFactory::Wake() {
    device_.Wake();
    for (const auto& p : made_)
        if (SerialPort* port = p.load(std::memory_order_acquire)) port->Wake();
}

}  // namespace vx
