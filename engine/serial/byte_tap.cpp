/*
 * Moves chunks from one producer thread to one reader through a byte ring without locks. Record
 * writes a header and the bytes, then publishes them by advancing head_; Take copies them out and
 * frees the room by advancing tail_. Both counters keep growing and are reduced modulo the ring
 * size at the copy.
 */
#include "serial/byte_tap.h"

#include <algorithm>
#include <cstring>

namespace vx {

void ByteTap::SetOn(bool on) {
    if (on == On()) return;
    if (on) {
        if (!ring_) ring_ = std::make_unique<uint8_t[]>(kRingBytes);
        // Whatever an earlier recording left is not this one's.
        tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
        lost_.store(0, std::memory_order_relaxed);
    }
    // Set last, with release: a producer that sees the flag on also sees the ring.
    on_.store(on, std::memory_order_release);
}

void ByteTap::Record(TapDirection direction, Millis stamp, std::span<const uint8_t> bytes) {
    if (!On()) return;
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), kMaxChunk);
        if (!RecordPiece(direction, stamp, bytes.first(n))) lost_.fetch_add(n, std::memory_order_relaxed);
        bytes = bytes.subspan(n);
    }
}

bool ByteTap::RecordPiece(TapDirection direction, Millis stamp, std::span<const uint8_t> bytes) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const size_t need = sizeof(Header) + bytes.size();
    // head - tail is what is still unread; a piece goes in whole with its header or not at all.
    if (kRingBytes - (head - tail) < need) return false;
    const Header h{stamp, static_cast<uint32_t>(bytes.size()), static_cast<uint8_t>(direction)};
    CopyIn(head, reinterpret_cast<const uint8_t*>(&h), sizeof h);
    CopyIn(head + sizeof h, bytes.data(), bytes.size());
    head_.store(head + need, std::memory_order_release);
    return true;
}

void ByteTap::CopyIn(uint64_t at, const uint8_t* from, size_t n) {
    const size_t start = static_cast<size_t>(at % kRingBytes);
    // A run that crosses the end is split: 10 bytes at start 1048570 put 6 there and 4 at the
    // ring's beginning.
    const size_t first = std::min(n, kRingBytes - start);
    std::memcpy(ring_.get() + start, from, first);
    std::memcpy(ring_.get(), from + first, n - first);
}

void ByteTap::CopyOut(uint64_t at, uint8_t* to, size_t n) const {
    const size_t start = static_cast<size_t>(at % kRingBytes);
    const size_t first = std::min(n, kRingBytes - start);
    std::memcpy(to, ring_.get() + start, first);
    std::memcpy(to + first, ring_.get(), n - first);
}

}  // namespace vx
