#pragma once
// The port a session holds: at each open it picks the port layer from the
// name, a network address going to the network port and any other name to
// the platform's serial port. A new kind of port is a file of its own and
// one line in kPortKinds (port_factory.cpp).
#include <array>
#include <atomic>
#include <memory>

#include "serial/serial_port.h"

namespace vx {

// One kind of port: which names it takes and how one is made.
struct PortKind {
    bool (*takes)(std::string_view name);
    std::unique_ptr<SerialPort> (*make)();
};

class PortFactory final : public SerialPort {
public:
    // device: the platform's serial port, for every name no kind takes.
    explicit PortFactory(SerialPort& device);
    ~PortFactory() override;

    // The port layer for a name (made at its first use, kept after).
    SerialPort& For(std::string_view name) const;
    SerialPort& Current() const { return *current_.load(std::memory_order_acquire); }

    bool OwnsName(std::string_view name) const override;
    bool Present(const std::string& name) override { return For(name).Present(name); }
    bool OpensSlowly(std::string_view name) const override { return For(name).OpensSlowly(name); }
    std::string DevicePath(std::string_view name) const override;
    std::string Refusal(const std::string& path) const override;
    // Switches to the path's port layer (the link is offline: the I/O
    // thread leaves the old one at its next wake-up).
    int Open(const std::string& path) override;
    int SetupQueues(int32_t rx, int32_t tx) override { return Current().SetupQueues(rx, tx); }
    int BuildLineSettings(std::string_view d, LineSettings& out) override {
        return Current().BuildLineSettings(d, out);
    }
    int ApplyLineSettings(const LineSettings& s) override { return Current().ApplyLineSettings(s); }
    int SetTimeouts() override { return Current().SetTimeouts(); }
    int QueuedCount(int32_t& count) override { return Current().QueuedCount(count); }
    int Read(uint8_t* buf, int32_t n, int32_t& got) override { return Current().Read(buf, n, got); }
    int Write(const uint8_t* buf, int32_t n) override { return Current().Write(buf, n); }
    bool WaitEvents(int timeoutMs, bool watchPort, bool wantRead) override {
        return Current().WaitEvents(timeoutMs, watchPort, wantRead);
    }
    // Every layer made so far: the I/O thread may still wait in the one
    // before a switch.
    void Wake() override;
    void CancelIo() override { Current().CancelIo(); }
    void Close() override { Current().Close(); }
    std::string MessageText(int error) const override { return Current().MessageText(error); }
    std::string CallName(const char* step) const override { return Current().CallName(step); }
    std::string Advice(const std::string& path, int error) const override { return Current().Advice(path, error); }
    std::string OpenNote() const override { return Current().OpenNote(); }
    void TakeLayerBytes(bool wanted, LayerSink sink, void* context) override {
        Current().TakeLayerBytes(wanted, sink, context);
    }

    bool SetBreak(bool on) override { return Current().SetBreak(on); }
    bool SetDtr(bool on) override { return Current().SetDtr(on); }
    bool SetRts(bool on) override { return Current().SetRts(on); }
    bool ReadModemLines(ModemLines& out) override { return Current().ReadModemLines(out); }

private:
    const PortKind* KindOf(std::string_view name) const;

    static constexpr size_t kMaxKinds = 4;
    SerialPort& device_;
    std::atomic<SerialPort*> current_;
    // One per kind, in kPortKinds' order, made on the GUI thread at first
    // use and kept; the atomic copies are what other threads wake.
    mutable std::array<std::unique_ptr<SerialPort>, kMaxKinds> owned_;
    mutable std::array<std::atomic<SerialPort*>, kMaxKinds> made_{};
};

}  // namespace vx
