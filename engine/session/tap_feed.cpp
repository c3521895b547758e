#include "session/tap_feed.h"

namespace vx {

void TapFeed::SetMonitorOpen(bool open) {
    Take();
    monitorOpen_ = open;
    // Closed, it keeps nothing.
    if (!open) monitor_.Clear();
    Sync();
}

void TapFeed::Sync() {
    const bool wanted = monitorOpen_ || listening_ || log_.TakesRawBytes();
    // A fresh recording starts with nothing lost.
    if (wanted && !tap_.On()) monitor_.SetLost(0);
    tap_.SetOn(wanted);
}

void TapFeed::Take() {
    if (!tap_.On()) return;
    // The tap stamps with the monotonic clock; the monitor shows wall time.
    const Millis wallOffset = clock_.LocalWallNow() - clock_.Now();
    tap_.Take([&](TapDirection direction, Millis stamp, std::span<const uint8_t> bytes) {
        if (monitorOpen_) monitor_.Append(direction, stamp + wallOffset, bytes);
        if (direction != TapDirection::Received) return;
        log_.WriteRaw(bytes);
        if (listening_) listener_(bytes);
    });
    monitor_.SetLost(tap_.Lost());
    // The log may have ended (a reset, a write error) since it was looked at.
    Sync();
}

}  // namespace vx
