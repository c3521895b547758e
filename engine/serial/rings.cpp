/*
 * Carries bytes between two threads through two circular arrays, each with a head index for
 * writing and a tail index for reading. Received bytes enter through RxPut or RxPutSpan and leave
 * through RxGet, or through RxPeek followed by RxConsume; outgoing ones go from SendTextWithin to
 * TxGet. Equal indices mean empty, which is why a ring is full one byte short of its size.
 */
#include "serial/rings.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {
// Adds the size back when head has wrapped and tail has not: head 5, tail 16380, size 16384 gives
// -16375 + 16384 = 9.
int32_t Level(int32_t head, int32_t tail, int32_t size) {
    int32_t d = head - tail;
    return d < 0 ? d + size : d;
}
}  // namespace

bool ByteRings::SendTextWithin(std::span<const uint8_t> s, Millis waitMs) {
    // Bytes past 255 are cut off, and the result can still be true.
    if (s.size() > 255) s = s.first(255);
    const auto n = static_cast<int32_t>(s.size());
    if (!SendRoom(s.size()) && overflow_) overflow_();
    const Millis start = clock_.Now();
    // The full wait keeps its 20 ms steps; a short one looks every
    // millisecond, since a listening device frees room within a few.
    const Millis step = waitMs >= kSendWaitMs ? kSendPollMs : 1;
    bool room = false;
    for (;;) {
        // With n = 255 at most 270 bytes may be waiting, so at most 525 are queued afterwards and
        // the copy below needs no check for a full ring.
        room = n + kSendSlack > TxLevel();
        if (room || waitMs <= 0) break;
        clock_.Sleep(step);
        if (clock_.Now() - start > waitMs) break;
    }
    if (!room) return false;
    int32_t i = txHead_.load(std::memory_order_relaxed);
    for (uint8_t b : s) {
        txBuffer_[static_cast<size_t>(i)] = b;
        i = (i + 1) % kTxSize;
    }
    txHead_.store(i, std::memory_order_release);
    // Comes after the index store, so the woken thread can find the bytes.
    if (wakeup_ && n > 0) wakeup_->WakeIo();
    return true;
}

void ByteRings::RxPut(uint8_t b) {
    const int32_t head = rxHead_.load(std::memory_order_relaxed);
    const int32_t next = (head + 1) % kRxSize;
    if (next == rxTail_.load(std::memory_order_acquire)) return;
    rxBuffer_[static_cast<size_t>(head)] = b;
    rxHead_.store(next, std::memory_order_release);
}

size_t ByteRings::RxPutSpan(std::span<const uint8_t> bytes) {
    const int32_t head = rxHead_.load(std::memory_order_relaxed);
    const int32_t tail = rxTail_.load(std::memory_order_acquire);
    const size_t room = static_cast<size_t>(kRxSize - 1 - Level(head, tail, kRxSize));
    const size_t n = std::min(room, bytes.size());
    // The copy splits at the array's end: with head 262140 and n = 10, 4 bytes go there and 6 to
    // the front.
    const size_t first = std::min(n, static_cast<size_t>(kRxSize - head));
    std::memcpy(rxBuffer_.data() + head, bytes.data(), first);
    std::memcpy(rxBuffer_.data(), bytes.data() + first, n - first);
    rxHead_.store(static_cast<int32_t>((static_cast<size_t>(head) + n) % kRxSize), std::memory_order_release);
    return n;
}

std::span<const uint8_t> ByteRings::RxPeek() const {
    const int32_t tail = rxTail_.load(std::memory_order_relaxed);
    const int32_t head = rxHead_.load(std::memory_order_acquire);
    // With tail 262140 and head 6 this shows 4 bytes; the other 6 show after RxConsume(4).
    const int32_t end = head >= tail ? head : kRxSize;
    return {rxBuffer_.data() + tail, static_cast<size_t>(end - tail)};
}

// n is not checked here, so it must not exceed the length of the peeked span.
void ByteRings::RxConsume(size_t n) {
    const int32_t tail = rxTail_.load(std::memory_order_relaxed);
    rxTail_.store(static_cast<int32_t>((static_cast<size_t>(tail) + n) % kRxSize), std::memory_order_release);
}

bool ByteRings::RxGet(uint8_t& b) {
    const int32_t tail = rxTail_.load(std::memory_order_relaxed);
    if (rxHead_.load(std::memory_order_acquire) == tail) return false;
    b = rxBuffer_[static_cast<size_t>(tail)];
    rxTail_.store((tail + 1) % kRxSize, std::memory_order_release);
    return true;
}

int32_t ByteRings::RxLevel() const {
    return Level(rxHead_.load(std::memory_order_acquire), rxTail_.load(std::memory_order_acquire), kRxSize);
}

int32_t ByteRings::TxLevel() const {
    return Level(txHead_.load(std::memory_order_acquire), txTail_.load(std::memory_order_acquire), kTxSize);
}

// Bytes published after the head is loaded stay unread.
void ByteRings::DiscardRx() { rxTail_.store(rxHead_.load(std::memory_order_acquire), std::memory_order_release); }

void ByteRings::DiscardTx() { txHead_.store(txTail_.load(std::memory_order_acquire), std::memory_order_release); }

bool ByteRings::TxGet(uint8_t& b) {
    const int32_t tail = txTail_.load(std::memory_order_relaxed);
    if (txHead_.load(std::memory_order_acquire) == tail) return false;
    b = txBuffer_[static_cast<size_t>(tail)];
    txTail_.store((tail + 1) % kTxSize, std::memory_order_release);
    return true;
}

void ByteRings::ResetIndicesForTest(int32_t rx, int32_t tx) {
    rxHead_.store(rx);
    rxTail_.store(rx);
    txHead_.store(tx);
    txTail_.store(tx);
}

}  // namespace vx
