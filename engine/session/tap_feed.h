#pragma once
// TapFeed: the tap's chunks to their readers, the byte monitor and the raw
// receive log. The tap records only while one of them wants bytes, so a
// session with neither costs the I/O thread nothing.
#include <functional>
#include <span>

#include "common/clock.h"
#include "serial/byte_monitor.h"
#include "serial/byte_tap.h"
#include "transfer/receive_log.h"

namespace vx {

class TapFeed {
public:
    TapFeed(Clock& clock, ReceiveLog& log) : clock_(clock), log_(log) {}

    ByteTap& Tap() { return tap_; }
    ByteMonitor& Monitor() { return monitor_; }
    const ByteMonitor& Monitor() const { return monitor_; }

    void SetMonitorOpen(bool open);
    bool MonitorOpen() const { return monitorOpen_; }

    // A third reader of the received bytes (the control channel), called
    // on the GUI thread while listening is on.
    using Listener = std::function<void(std::span<const uint8_t>)>;
    void SetListener(Listener listener) { listener_ = std::move(listener); }
    void SetListening(bool on) {
        listening_ = on && listener_;
        Sync();
    }

    // GUI thread: hands what the tap holds to the monitor, the raw log and
    // the listener.
    void Take();
    // Starts or stops the tap after the log or the monitor changed.
    void Sync();

private:
    Clock& clock_;
    ReceiveLog& log_;
    ByteTap tap_;
    ByteMonitor monitor_;
    bool monitorOpen_ = false;
    Listener listener_;
    bool listening_ = false;
};

}  // namespace vx
