#pragma once
// The terminal's part of the 15 ms receive tick: drains RxBuffer through the
// interpreters within a 30 ms budget, answers ENQ, watches for the transfer
// announcements (transfer/transfer_announcements.h) and runs the break and scroll-up the hot keys start. The
// window's part (fade, caption, blink, status line, panel) is WindowTick's;
// the session runs both.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "transfer/transfer_announcements.h"

namespace vx {

class Terminal;

namespace test {
class SessionProbe;
}

class ReceivePump {
public:
    static constexpr int kTickMs = 15;
    static constexpr int kDrainBudgetMs = 30;
    // Ticks closer than this come from a loop kept busy by them.
    static constexpr Millis kLoadedTickGapMs = 100;
    // Reading the clock costs more than routing a byte; the budget is checked
    // once per this many bytes, which moves the stop by well under a
    // millisecond...
    static constexpr size_t kBytesPerBudgetCheck = 1024;
    // ...or sooner, once this many of them went byte by byte: a graphics
    // command (a wide-pen arc, a fill) can cost far more than its bytes.
    static constexpr size_t kSlowBytesPerBudgetCheck = 32;

    explicit ReceivePump(Terminal& term) : term_(term) {}

    // The start of a tick of receiveTimer. Under load only every second
    // tick works; a working one returns its start, reads the link's stall
    // and the receive buffer's fill, and relieves a backlog.
    std::optional<Millis> StartTick();
    // The rest of a working tick: break, announcement window, scroll-up,
    // then the drain.
    void FinishTick(Millis tickStart);
    // What the last working tick read.
    bool LinkStalled() const { return linkStalled_; }
    int RxFillPercent() const { return fillPercent_; }

    // The drain alone: at most budgetMs since tickStart, or no
    // limit when budgetMs < 0. Returns the number of bytes taken.
    size_t Drain(Millis tickStart, int budgetMs);

    // Bytes arrived between ticks: drains at once with a budget of its own;
    // the countdowns and the status line stay with the tick. Returns the
    // number of bytes taken.
    size_t DrainArrived();

    // A reply to the device (ENQ's ACK, cursor and size reports). Inside a
    // budgeted drain it waits no longer than the budget has left, and not
    // at all while the device has taken nothing since the last refusal. A
    // refused reply ends the drain right after the byte that asked for it;
    // while the device reads it is held and goes out first in the next
    // drain, so a drain that ran out of time loses no reply. A device that
    // took nothing for SendText's whole wait since a refusal is not
    // listening: its replies are dropped, as SendText would drop them, until
    // it takes a byte. Outside a drain it waits as SendText does.
    bool SendReply(std::string_view s);
    bool ReplyRefusedInDrain() const { return replyRefused_; }
    bool ReplyHeld() const { return !heldReply_.empty(); }
    // Forgets a held reply (reset, link gone).
    void DropHeldReply() { heldReply_.clear(); }

    // Milliseconds until the next tick is due: one tick length while
    // anything counts down or waits to be drained (what a view has not
    // shown yet, a cursor move or a note, its session asks of the view);
    // otherwise the next moment the cursor blink or the elapsed-time labels
    // change visibly (they show while online or in the lamp test).
    int NextTickDelay(Millis now, bool lampTest) const;

    // One received byte as the drain takes it: ENQ is answered, everything
    // else is routed.
    void Receive(uint8_t b);
    // Routes one byte through the VT and graphics interpreters to the text.
    void RouteByte(uint8_t b);

    // --- what the keys and the session ask of the tick ---
    // The key of row (F11, F12) sent the device sent: the announcement is
    // watched for windowMs, and the note says the terminal waits for the
    // row's line, and later whether it came.
    void AskForTransfer(const TransferAnnouncement& row, std::string_view sent, int32_t windowMs);
    // The row's transfer just asked for starts when its window closes with
    // no announcement, or when a plain receiver asks with one of the row's
    // bytes, as one with a plain receiver or sender (the menu's).
    void PlainTransferIfUnannounced() { plainFallback_ = asked_; }
    // How long the announcements are still watched (0: not at all), and
    // what of them has come so far.
    int32_t AnnouncementWindowLeft() const { return announceWindow_; }
    void SetAnnouncementWindow(int32_t ms) { announceWindow_ = ms; }
    const std::string& AnnouncedSoFar() const { return watch_.SoFar(); }
    // Scroll Lock and Alt+8: a held display drains nothing.
    bool Held() const { return rxHold_; }
    void SetHold(bool on) { rxHold_ = on; }
    // Alt+B: the break line goes on at the next tick and off 200 ms later.
    void StartBreak() { breakTimer_ = 0; }
    void StopBreak() { breakTimer_ = -1; }
    // Milliseconds into the break, -1 when none runs.
    int32_t BreakElapsed() const { return breakTimer_; }
    // Alt+Up and Alt+6: the screen scrolls up a line a tick while keys come.
    void RequestScrollUp() { scrollUpRequest_ = true; }
    void CancelScrollUp() { scrollUpRequest_ = false; }
    bool ScrollUpRequested() const { return scrollUpRequest_; }
    void KeyTyped(Millis now) { lastKeyTime_ = now; }
    Millis LastKeyTime() const { return lastKeyTime_; }
    // The event loop is about to wait: the terminal is not under load.
    void MarkIdle(Millis now) { idleStamp_ = now; }

    // The device's announced transfer on its way to the transfer timer;
    // an object with its own operations.
    TransferRequests Transfers;

private:
    void BacklogStep();
    void AnnouncementWindowStep();
    void BreakStep();
    void BreakStart();
    void ScrollUpStep(Millis now);
    // True when the drain must stop for a transfer request.
    bool WatchAnnouncements(uint8_t b);
    bool ReceiverAsks(uint8_t b);
    // Sends the reply held from the last drain; false when it is held still.
    bool SendHeldReply();
    // A reply was refused and the device has taken nothing since.
    bool RefusedAtThisTail() const;
    // ... for at least SendText's wait.
    bool DeviceDeaf() const;
    // Routes bytes until done or a transfer request stops the drain;
    // returns how many were taken. more: the ring holds bytes past these.
    size_t RouteSlice(std::span<const uint8_t> bytes, bool more, bool& stop);

    void Note(std::string text, std::string detail = {});

    // Tests set the tick's history through their probe.
    friend class test::SessionProbe;

    Terminal& term_;
    bool tickParity_ = false;
    Millis idleStamp_ = 0;
    // When the last tick was called, worked or not.
    Millis lastTickCall_ = 0;
    int32_t announceWindow_ = 0;
    AnnouncementWatch watch_;
    bool rxHold_ = false;
    int32_t breakTimer_ = -1;
    bool scrollUpRequest_ = false;
    Millis lastKeyTime_ = 0;
    // The row the last F11/F12 asked for, while its window is open.
    bool asked_ = false;
    const TransferAnnouncement* askedRow_ = &AnnouncementFor(TransferKind::Send);
    std::string askedWith_;
    int32_t askedWindowMs_ = 0;
    bool plainFallback_ = false;
    bool linkStalled_ = false;
    int fillPercent_ = 0;
    // The running drain's end (kNoDrain outside a budgeted one), whether a
    // reply was refused in it, and the transmit index at the last refusal.
    static constexpr Millis kNoDrain = -1;
    Millis drainDeadline_ = kNoDrain;
    bool replyRefused_ = false;
    int32_t refusedAtTxTail_ = -1;
    Millis refusedAt_ = 0;
    std::string heldReply_;
};

}  // namespace vx
