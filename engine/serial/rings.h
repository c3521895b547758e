#pragma once
// The two lock-free byte rings between the GUI thread and the I/O thread.
// Each index has exactly one writing thread; a writer stores the data before
// the index that publishes it (release), a reader loads the index first
// (acquire).
#include <algorithm>
#include <array>
#include <functional>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/clock.h"
#include "serial/io_wakeup.h"

namespace vx {

class ByteRings {
public:
    static constexpr int32_t kRxSize = 262144;
    static constexpr int32_t kTxSize = 16384;
    static constexpr int kSendWaitMs = 200;
    static constexpr int kSendPollMs = 20;
    static constexpr int kSendSlack = 16;

    explicit ByteRings(Clock& clock) : clock_(clock) {}

    // GUI thread. Queues all of s (0..255 bytes) once fewer than n + 16
    // bytes wait; waits up to 200 ms for that, then gives up queueing nothing.
    bool SendText(std::span<const uint8_t> s) { return SendTextWithin(s, kSendWaitMs); }
    bool SendText(std::string_view s) { return SendText(AsBytes(s)); }
    // The same with a shorter wait, polled finely: replies made inside the
    // drain wait no longer than what is left of its budget (0: not at all).
    bool SendTextWithin(std::span<const uint8_t> s, Millis waitMs);
    bool SendTextWithin(std::string_view s, Millis waitMs) { return SendTextWithin(AsBytes(s), waitMs); }
    // Whether a string of n bytes would be queued now.
    bool SendRoom(size_t n) const { return static_cast<int32_t>(std::min<size_t>(n, 255)) + kSendSlack > TxLevel(); }

    // GUI thread, before the I/O thread starts: who is woken when bytes are
    // queued. Null: nobody (the I/O thread polls, or there is none).
    void SetWakeup(IoWakeup* wakeup) { wakeup_ = wakeup; }
    // The replay tool and tests, which send for the device themselves: run
    // when a string finds no room, before any waiting, to take what waits.
    void SetSendOverflow(std::function<void()> takeWaiting) { overflow_ = std::move(takeWaiting); }

    // I/O thread. Drops b when the ring is full (one slot always stays free).
    void RxPut(uint8_t b);
    // I/O thread: stores as many of bytes as fit, publishing them with one
    // index store; returns how many were stored.
    size_t RxPutSpan(std::span<const uint8_t> bytes);
    // I/O thread: how many bytes RxPut can still store.
    int32_t RxFree() const { return kRxSize - 1 - RxLevel(); }

    // GUI thread.
    bool RxGet(uint8_t& b);
    // GUI thread: the unread bytes that lie contiguous from the read index
    // (possibly fewer than RxLevel at the ring's end), without taking them.
    std::span<const uint8_t> RxPeek() const;
    // GUI thread: takes n bytes of what RxPeek showed.
    void RxConsume(size_t n);
    int32_t RxLevel() const;
    void DiscardRx();
    void DiscardTx();
    int32_t TxLevel() const;

    // I/O thread.
    bool TxGet(uint8_t& b);

    // Index views for tests and diagnostics.
    int32_t RxHead() const { return rxHead_.load(std::memory_order_acquire); }
    int32_t RxTail() const { return rxTail_.load(std::memory_order_acquire); }
    int32_t TxHead() const { return txHead_.load(std::memory_order_acquire); }
    int32_t TxTail() const { return txTail_.load(std::memory_order_acquire); }
    // Test helper: place all four indices (rings empty) at the given spot.
    void ResetIndicesForTest(int32_t rx, int32_t tx);

private:
    static std::span<const uint8_t> AsBytes(std::string_view s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }

    Clock& clock_;
    IoWakeup* wakeup_ = nullptr;
    std::function<void()> overflow_;
    std::array<uint8_t, kRxSize> rxBuffer_{};
    std::array<uint8_t, kTxSize> txBuffer_{};
    std::atomic<int32_t> rxHead_{0};  // I/O thread
    std::atomic<int32_t> rxTail_{0};  // GUI thread
    std::atomic<int32_t> txHead_{0};  // GUI thread
    std::atomic<int32_t> txTail_{0};  // I/O thread
};

}  // namespace vx
