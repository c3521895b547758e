#pragma once
// ByteTap: a copy of every chunk the I/O thread reads from or writes to the
// port, for the byte monitor and the raw log. While nobody listens the
// thread pays one flag load per chunk. The thread never waits for the
// reader: a chunk that finds no room is dropped and counted, so a slow
// reader costs the terminal nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/clock.h"

namespace vx {

// The telnet directions are a network port's own commands, beside the
// device's bytes: the byte monitor shows them marked, the raw log never.
enum class TapDirection : uint8_t { Received = 0, Sent = 1, TelnetReceived = 2, TelnetSent = 3 };

class ByteTap {
public:
    // Enough for several seconds of a fast line between two receive ticks.
    static constexpr size_t kRingBytes = size_t{1} << 20;
    // A longer chunk is recorded in pieces.
    static constexpr size_t kMaxChunk = 4096;

    ByteTap() = default;
    ByteTap(const ByteTap&) = delete;
    ByteTap& operator=(const ByteTap&) = delete;

    // GUI thread: starts recording (with nothing held and nothing lost) or
    // stops it. The ring is made at the first start and kept, so a thread
    // still inside Record never writes into freed memory.
    void SetOn(bool on);
    bool On() const { return on_.load(std::memory_order_acquire); }

    // The producer (the I/O thread, or a session moving bytes itself).
    // stamp is the clock's monotonic time of the read or write.
    void Record(TapDirection direction, Millis stamp, std::span<const uint8_t> bytes);

    // GUI thread: hands every whole chunk recorded since the last call to
    // visit(direction, stamp, bytes), oldest first; returns how many.
    template <typename Visit>
    size_t Take(Visit&& visit) {
        if (!ring_) return 0;
        size_t chunks = 0;
        const uint64_t head = head_.load(std::memory_order_acquire);
        uint64_t tail = tail_.load(std::memory_order_relaxed);
        while (tail < head) {
            Header h{};
            CopyOut(tail, reinterpret_cast<uint8_t*>(&h), sizeof h);
            scratch_.resize(h.length);
            CopyOut(tail + sizeof h, scratch_.data(), h.length);
            tail += sizeof h + h.length;
            visit(static_cast<TapDirection>(h.direction), h.stamp, std::span<const uint8_t>(scratch_));
            ++chunks;
        }
        tail_.store(tail, std::memory_order_release);
        return chunks;
    }

    // Bytes the ring had no room for since recording started.
    uint64_t Lost() const { return lost_.load(std::memory_order_relaxed); }

private:
    struct Header {
        Millis stamp;
        uint32_t length;
        uint8_t direction;
    };

    bool RecordPiece(TapDirection direction, Millis stamp, std::span<const uint8_t> bytes);
    void CopyIn(uint64_t at, const uint8_t* from, size_t n);
    void CopyOut(uint64_t at, uint8_t* to, size_t n) const;

    std::unique_ptr<uint8_t[]> ring_;
    std::atomic<bool> on_{false};
    // Byte counts since the ring was made: head_ written by the producer,
    // tail_ by the GUI thread.
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
    std::atomic<uint64_t> lost_{0};
    std::vector<uint8_t> scratch_;
};

}  // namespace vx
