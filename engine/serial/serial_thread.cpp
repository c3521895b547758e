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
    if (link_.Online()) now = ReceivePhase(t0 + kPhaseMs);
    now = TransmitPhase(now, now + kPhaseMs);
    const Millis elapsed = now - t0;
    clock_.Sleep(link_.Online() ? std::max(kCycleMs - elapsed, kMinSleepMs) : kCycleMs);
    AcknowledgeCycle();
}

Millis SerialIoThread::ReceivePhase(Millis deadline) {
    Millis now = 0;
    int32_t got = 0;
    do {
        link_.RxBusy.store(true, std::memory_order_release);
        got = ReceiveOnce();
        now = clock_.Now();
        link_.RxBusy.store(false, std::memory_order_release);
    } while (link_.Online() && got > 0 && now <= deadline);
    return now;
}

int32_t SerialIoThread::ReceiveOnce() {
    int error = 0;
    int32_t queued = 0;
    link_.BusyFunction.store(kBusyQueueCount, std::memory_order_release);
    int32_t failure = 0;
    try {
        error = port_.QueuedCount(queued);
        if (error != 0) failure = kFailQueueCount;
    } catch (...) {
        failure = kFailQueueCountThrew;
    }
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
    if (failure != 0) {
        LinkFailure(failure, error);
        return 0;
    }

    // Take no more than RxBuffer can hold; the rest waits in the driver,
    // whose flow control then holds the device back.
    const int32_t n = std::min({queued, kChunkBytes, rings_.RxFree()});
    if (n <= 0) return 0;
    int32_t got = 0;
    link_.BusyFunction.store(kBusyRead, std::memory_order_release);
    try {
        error = port_.Read(buffer_, n, got);
        if (error != 0) failure = kFailRead;
    } catch (...) {
        failure = kFailReadThrew;
    }
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
    if (failure != 0) {
        LinkFailure(failure, error);
        return 0;
    }
    got = std::clamp(got, 0, n);
    if (got > 0) {
        link_.RxStamp.store(clock_.Now(), std::memory_order_release);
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
        int32_t failure = 0;
        link_.BusyFunction.store(kBusyWrite, std::memory_order_release);
        try {
            error = port_.Write(buffer_, length);
            if (error != 0) failure = kFailWrite;
        } catch (...) {
            failure = kFailWriteThrew;
        }
        link_.BusyFunction.store(kBusyNone, std::memory_order_release);
        if (failure == 0) link_.TxStamp.store(clock_.Now(), std::memory_order_release);
        else LinkFailure(failure, error);
        now = clock_.Now();
        link_.TxBusy.store(false, std::memory_order_release);
    }
    return now;
}

void SerialIoThread::LinkFailure(int32_t code, int error) {
    // When the GUI thread took the link down first, the failing call was
    // its close (or cancel) at work: nothing to report, nothing to close.
    int32_t expected = kOnline;
    if (!link_.LinkState.compare_exchange_strong(expected, kOffline, std::memory_order_acq_rel)) return;
    errors_.Post(code, error, 0, 0, 0, link_.OnlinePortName());
    link_.BusyFunction.store(kBusyClose, std::memory_order_release);
    try {
        port_.Close();
    } catch (...) {
    }
    link_.BusyFunction.store(kBusyNone, std::memory_order_release);
}

void SerialIoThread::AcknowledgeCycle() { DecrementIfPositive(link_.IoAckCount); }

}  // namespace vx
