#pragma once
// SerialIoThread: serves the open port. It sleeps on the port and on a
// wake-up that queued bytes give, reads what arrived into RxBuffer (only
// what fits), writes what TxBuffer holds, tells the GUI side through an
// ArrivalSignal, and takes the link down (posting 101..106) when a port
// call fails. A port that cannot wait is polled every 20 ms instead.
#include <cstdint>

#include "common/clock.h"
#include "serial/arrival_signal.h"
#include "serial/byte_tap.h"
#include "serial/io_wakeup.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "serial/serial_port.h"
#include "serial/worker_thread.h"

namespace vx {

class SerialIoThread final : public WorkerThread, private IoWakeup {
public:
    static constexpr Millis kCycleMs = 20;
    static constexpr Millis kMinSleepMs = 10;
    static constexpr Millis kPhaseMs = 10;
    static constexpr int32_t kChunkBytes = 250;
    // With nothing to do the thread waits until woken; IoWaiting tells the
    // GUI side it is not stuck.
    static constexpr int kIdleWaitMs = -1;

    // Registers itself as the rings' and the link's wake-up; arrivals may
    // be null (nobody listens, the GUI side ticks), and so may tap (no copy
    // of the bytes is wanted).
    SerialIoThread(Clock& clock, SerialPort& port, ByteRings& rings, LinkStatus& link, ErrorSlot& errors,
                   ArrivalSignal* arrivals = nullptr, ByteTap* tap = nullptr);
    ~SerialIoThread() override;

    // One pass of the loop: the pause, a receive and a transmit phase, the
    // wait and the acknowledgement. Public so tests can step it by hand.
    void RunCycle();

protected:
    void Execute() override;
    void WakeForStop() override { port_.Wake(); }

private:
    // IoWakeup: bytes were queued, or the GUI thread waits for an ack.
    void WakeIo() override { port_.Wake(); }

    Millis ReceivePhase(Millis deadline, bool& delivered);
    Millis TransmitPhase(Millis now, Millis deadline);
    int32_t ReceiveOnce();
    // Runs one port call with BusyFunction set around it; returns 0, or
    // failed when the call reported an error and threw when it threw.
    template <typename Call>
    int32_t PortCall(int32_t busy, int32_t failed, int32_t threw, int& error, Call&& call);
    void Deliver(const uint8_t* bytes, int32_t count);
    // A network port's telnet commands to the tap, while it records.
    void TakeLayerBytes();
    void LinkFailure(int32_t code, int error);
    void WaitForWork(Millis elapsed);
    void AcknowledgeCycle();

    Clock& clock_;
    SerialPort& port_;
    ByteRings& rings_;
    LinkStatus& link_;
    ErrorSlot& errors_;
    ArrivalSignal* arrivals_;
    ByteTap* tap_;
    bool failed_ = false;      // this cycle posted a link failure
    bool tappedSent_ = false;  // this cycle gave the tap written bytes
    uint8_t buffer_[kChunkBytes]{};
};

}  // namespace vx
