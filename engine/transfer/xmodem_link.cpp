/*
 * Steps a transfer without blocking: Step runs phases until nothing is waiting, the 20 ms budget
 * is spent, or the transfer ends or parks for a file. A derived class supplies the phase logic
 * through virtual calls, while the wait clock, link check and CAN memory live here. Bind must run
 * before the first Step, because LinkGone compares against the stamp it records.
 */
#include "transfer/xmodem_link.h"

#include "common/control_bytes.h"

namespace vx {

std::string XmodemLink::FailureText(Failure why) {
    switch (why) {
        case Failure::NoAnswer: return "no answer from the device";
        case Failure::TooManyErrors: return "too many errors";
        case Failure::CancelledByDevice: return "cancelled by the device";
        case Failure::OutOfStep: return "blocks out of turn";
        case Failure::TooLarge: return "more than 16 MiB of data";
        case Failure::LinkLost: return "the link was lost";
    }
    return {};
}

const char* XmodemLink::KindName(xmodem::BlockCheckKind kind) {
    return kind == xmodem::BlockCheckKind::Crc ? "CRC" : "checksum";
}

void XmodemLink::Step() {
    if (!Busy() || Parked()) return;
    if (LinkGone()) {
        EndOnLostLink();
        return;
    }
    const Millis start = clock_.Now();
    while (Busy() && !Parked() && RunPhase() && clock_.Now() - start < kStepBudgetMs) {
    }
}

// Bytes already waiting are taken before a time-out is declared, so a late
// step never turns an answer that did arrive into a failure.
bool XmodemLink::RunPhase() {
    const std::span<const uint8_t> waiting = rings_.RxPeek();
    if (!waiting.empty()) {
        const uint8_t b = waiting.front();
        // The byte stays in the ring, and false stops the loop in Step.
        if (EndsBefore(b)) return false;
        rings_.RxConsume(1);
        OnByte(b);
        return true;
    }
    if (clock_.Now() - waitSince_ > PhaseTimeout()) {
        OnTimeout();
        return true;
    }
    return false;
}

std::optional<FileAsk> XmodemLink::TakeFileAsk() {
    if (!ask_) return std::nullopt;
    std::optional<FileAsk> ask = std::move(ask_);
    // A moved-from optional still holds a value, so without this the question would be handed out
    // twice.
    ask_.reset();
    asked_ = true;
    return ask;
}

void XmodemLink::Ask(FileAsk ask) {
    ask_ = std::move(ask);
    asked_ = false;
}

void XmodemLink::Bind() {
    linkSince_ = link_.ConnectStamp;
    lastWasCan_ = false;
}

bool XmodemLink::LinkGone() const { return !link_.Online() || link_.ConnectStamp != linkSince_; }

// No CAN: the device that waited is gone, and its bytes must not reach the
// next one.
void XmodemLink::DropLostLink() {
    rings_.DiscardTx();
    // Once another link is up, the ring may already hold its bytes, so they stay.
    if (!link_.Online()) rings_.DiscardRx();
    Show(xmodem_text::kEraseCount);
}

bool XmodemLink::DeviceCancelled(uint8_t b) {
    // Tested before the flag is overwritten: CAN CAN gives true on the second, CAN 'A' CAN never
    // does.
    const bool second = b == kCan && lastWasCan_;
    lastWasCan_ = b == kCan;
    return second;
}

void XmodemLink::SendByte(uint8_t b) {
    const char c = static_cast<char>(b);
    Send(std::string_view(&c, 1));
}

}  // namespace vx
