#include "serial/serial_thread.h"

#include <algorithm>

namespace vx {

namespace {

// Counts an atomic down by one unless it is already zero; other threads may
// set or raise it meanwhile.
template <typename T>
void DecrementIfPositive(std::atomic<T>& value) {
    T v = value.load(std::memory_order_acquire);
    while (v > 0 && !value.compare_exchange_weak(v, static_cast<T>(v - 1), std::memory_order_acq_rel)) {
    }
}

}  // namespace

SerialIoThread::SerialIoThread(Clock& clock, SerialPort& port, ByteRings& rings, LinkStatus& link, ErrorSlot& errors,
                               ArrivalSignal* arrivals, ByteTap* tap)
    : clock_(clock), port_(port), rings_(rings), link_(link), errors_(errors), arrivals_(arrivals), tap_(tap) {
    rings_.SetWakeup(this);
    link_.SetWakeup(this);
}

SerialIoThread::~SerialIoThread() {
    rings_.SetWakeup(nullptr);
    link_.SetWakeup(nullptr);
}

void SerialIoThread::Execute() {
    while (!Stopping()) RunCycle();
}

void SerialIoThread::RunCycle() {
    while (link_.IoPause.load(std::memory_order_acquire)) {
        if (Stopping()) return;
        clock_.Sleep(kCycleMs);
        AcknowledgeCycle();
    }
    const Millis t0 = clock_.Now();
    link_.CycleStamp.store(t0, std::memory_order_release);
    Millis now = t0;
    bool delivered = false;
    failed_ = false;
    tappedSent_ = false;
    if (link_.Online()) now = ReceivePhase(t0 + kPhaseMs, delivered);
    now = TransmitPhase(now, now + kPhaseMs);
    if (link_.Online()) TakeLayerBytes();
    // Written bytes wake the GUI side only while someone watches them.
    if ((delivered || failed_ || tappedSent_) && arrivals_) arrivals_->Notify();
    WaitForWork(now - t0);
    AcknowledgeCycle();
}

void SerialIoThread::WaitForWork(Millis elapsed) {
    const bool online = link_.Online();
    // Bytes left over from a full transmit phase go out in the next cycle
    // at once.
    if (online && rings_.TxLevel() > 0) return;
    // Someone waits for three cycles (close, pause): cycle at the old pace.
    const bool acking = link_.IoAckCount.load(std::memory_order_acquire) > 0;
    // A full RxBuffer leaves bytes in the driver; waiting for them to be
    // readable would return at once, so look again a cycle later.
    const bool wantRead = online && rings_.RxFree() > 0;
    const int timeout = (acking || (online && !wantRead)) ? static_cast<int>(kCycleMs) : kIdleWaitMs;
    link_.IoWaiting.store(true, std::memory_order_release);
    const bool waited = port_.WaitEvents(timeout, online, wantRead);
    // Fresh before the flag drops, so the GUI side never sees a stale stamp
    // on a thread that is back at work.
    link_.CycleStamp.store(clock_.Now(), std::memory_order_release);
    link_.IoWaiting.store(false, std::memory_order_release);
    if (waited) return;
    clock_.Sleep(online ? std::max(kCycleMs - elapsed, kMinSleepMs) : kCycleMs);
}

Millis SerialIoThread::ReceivePhase(Millis deadline, bool& delivered) {
    Millis now = 0;
    int32_t got = 0;
    do {
        link_.RxBusy.store(true, std::memory_order_release);
        got = ReceiveOnce();
        if (got > 0) delivered = true;
        now = clock_.Now();
        link_.RxBusy.store(false, std::memory_order_release);
    } while (link_.Online() && got > 0 && now <= deadline);
    return now;
}

template <typename Call>
int32_t SerialIoThread::PortCall(int32_t busy, int32_t failed, int32_t threw, int& error, Call&& call) {
    link_.BusyFunction.store(busy, std::memory_order_release);
    int32_t failure = 0;
    try {
        error = call();
        if (error != 0) failure = failed;
    } catch (...) {
        failure = threw;
    }
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
    return failure;
}

int32_t SerialIoThread::ReceiveOnce() {
    int error = 0;
    int32_t queued = 0;
    int32_t failure = PortCall(kBusyQueueCount, kFailQueueCount, kFailQueueCountThrew, error,
                               [&] { return port_.QueuedCount(queued); });
    if (failure != 0) {
        LinkFailure(failure, error);
        return 0;
    }

    // Take no more than RxBuffer can hold; the rest waits in the driver,
    // whose flow control then holds the device back.
    const int32_t n = std::min({queued, kChunkBytes, rings_.RxFree()});
    if (n <= 0) return 0;
    int32_t got = 0;
    failure = PortCall(kBusyRead, kFailRead, kFailReadThrew, error, [&] { return port_.Read(buffer_, n, got); });
    if (failure != 0) {
        LinkFailure(failure, error);
        return 0;
    }
    got = std::clamp(got, 0, n);
    if (got > 0) {
        const Millis stamp = clock_.Now();
        link_.RxStamp.store(stamp, std::memory_order_release);
        if (tap_ && tap_->On()) tap_->Record(TapDirection::Received, stamp, {buffer_, static_cast<size_t>(got)});
        Deliver(buffer_, got);
    }
    return got;
}

// The read took no more than RxBuffer has room for, so the whole chunk is
// stored, and published with one index store.
void SerialIoThread::Deliver(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (bytes[i] == '\n') DecrementIfPositive(link_.PendingLines);
    rings_.RxPutSpan(std::span<const uint8_t>(bytes, static_cast<size_t>(count)));
}

Millis SerialIoThread::TransmitPhase(Millis now, Millis deadline) {
    while (link_.Online() && rings_.TxLevel() > 0 && now < deadline) {
        link_.TxBusy.store(true, std::memory_order_release);
        int32_t length = 0;
        uint8_t b = 0;
        while (length < kChunkBytes && rings_.TxGet(b)) buffer_[length++] = b;

        int error = 0;
        const int32_t failure =
            PortCall(kBusyWrite, kFailWrite, kFailWriteThrew, error, [&] { return port_.Write(buffer_, length); });
        if (failure == 0) {
            const Millis stamp = clock_.Now();
            link_.TxStamp.store(stamp, std::memory_order_release);
            if (tap_ && tap_->On()) {
                tap_->Record(TapDirection::Sent, stamp, {buffer_, static_cast<size_t>(length)});
                tappedSent_ = true;
            }
        } else {
            LinkFailure(failure, error);
        }
        now = clock_.Now();
        link_.TxBusy.store(false, std::memory_order_release);
    }
    return now;
}

void SerialIoThread::TakeLayerBytes() {
    const bool wanted = tap_ && tap_->On();
    port_.TakeLayerBytes(
        wanted,
        [](void* self, bool sent, std::span<const uint8_t> bytes) {
            auto* thread = static_cast<SerialIoThread*>(self);
            thread->tap_->Record(sent ? TapDirection::TelnetSent : TapDirection::TelnetReceived, thread->clock_.Now(),
                                 bytes);
            thread->tappedSent_ = true;
        },
        this);
}

void SerialIoThread::LinkFailure(int32_t code, int error) {
    // When the GUI thread took the link down first, the failing call was
    // its close (or cancel) at work: nothing to report, nothing to close.
    int32_t expected = kOnline;
    if (!link_.LinkState.compare_exchange_strong(expected, kOffline, std::memory_order_acq_rel)) return;
    errors_.Post(code, error, 0, 0, 0, link_.OnlinePortName());
    failed_ = true;
    link_.BusyFunction.store(kBusyClose, std::memory_order_release);
    try {
        port_.Close();
    } catch (...) {
    }
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
}

void SerialIoThread::AcknowledgeCycle() { DecrementIfPositive(link_.IoAckCount); }

}  // namespace vx
