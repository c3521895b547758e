#pragma once
// SerialIoThread: polls the open port every 20 ms, moves received bytes into
// RxBuffer and queued bytes from TxBuffer to the port, and takes the link
// down (posting 101..106) when a port call fails.
#include <cstdint>

#include "common/clock.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "serial/serial_port.h"
#include "serial/worker_thread.h"

namespace vx {

// Link failure codes: the call that failed, and whether it threw.
enum : int32_t {
    kFailQueueCount = 101,
    kFailQueueCountThrew = 102,
    kFailRead = 103,
    kFailReadThrew = 104,
    kFailWrite = 105,
    kFailWriteThrew = 106,
};

class SerialIoThread final : public WorkerThread {
public:
    static constexpr Millis kCycleMs = 20;
    static constexpr Millis kMinSleepMs = 10;
    static constexpr Millis kPhaseMs = 10;
    static constexpr int32_t kChunkBytes = 250;

    SerialIoThread(Clock& clock, SerialPort& port, ByteRings& rings, LinkStatus& link, ErrorSlot& errors)
        : clock_(clock), port_(port), rings_(rings), link_(link), errors_(errors) {}

    // One pass of the loop: the pause, a receive and a transmit phase, the
    // sleep and the acknowledgement. Public so tests can step it by hand.
    void RunCycle();

protected:
    void Execute() override;

private:
    Millis ReceivePhase(Millis deadline);
    Millis TransmitPhase(Millis now, Millis deadline);
    int32_t ReceiveOnce();
    void Deliver(const uint8_t* bytes, int32_t count);
    void LinkFailure(int32_t code, int error);
    void AcknowledgeCycle();

    Clock& clock_;
    SerialPort& port_;
    ByteRings& rings_;
    LinkStatus& link_;
    ErrorSlot& errors_;
    uint8_t buffer_[kChunkBytes]{};
};

}  // namespace vx
