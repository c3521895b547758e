#pragma once
// The 15 ms receive tick: drains RxBuffer through the interpreters within a
// 30 ms budget, answers ENQ, watches for the XMODEM announcements and runs
// the short timed effects the hot keys start. The window-side steps
// (caption, fade, status line, cursor block, focus picture) go to the
// session's window.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/session_window.h"
#include "transfer/transfer_requests.h"

namespace vx {

class Terminal;

// Cursor block state the window shows.
struct CursorBlock {
    bool visible = true;
    int phase = -1;  // last blink phase seen
    int col = 1;     // 1..80
    int row = 1;     // 1..24
};

class ReceivePump {
public:
    static constexpr int kTickMs = 15;
    static constexpr int kDrainBudgetMs = 30;
    // Ticks closer than this come from a loop kept busy by them.
    static constexpr Millis kLoadedTickGapMs = 100;
    static constexpr int kAnnounceMax = 31;
    // Reading the clock costs more than routing a byte; the budget is checked
    // once per this many bytes, which moves the stop by well under a
    // millisecond...
    static constexpr size_t kBytesPerBudgetCheck = 1024;
    // ...or sooner, once this many of them went byte by byte: a graphics
    // command (a wide-pen arc, a fill) can cost far more than its bytes.
    static constexpr size_t kSlowBytesPerBudgetCheck = 32;

    explicit ReceivePump(Terminal& term) : term_(term) {}

    // One tick of receiveTimer.
    void ReceiveTick(SessionWindow* window = nullptr);

    // The drain alone: at most budgetMs since tickStart, or no
    // limit when budgetMs < 0. Returns the number of bytes taken.
    size_t Drain(Millis tickStart, int budgetMs);

    // Bytes arrived between ticks: drains at once with a budget of its own
    // and places the cursor block; the countdowns and the status line stay
    // with the tick. Returns the number of bytes taken.
    size_t DrainArrived(SessionWindow* window = nullptr);

    // A reply to the device (ENQ's ACK, cursor and size reports). Inside a
    // budgeted drain it waits no longer than the budget has left, and not
    // at all while the device has taken nothing since the last refusal; a
    // refused reply is dropped and ends the drain, since the device is not
    // listening. Outside one it waits as SendText does.
    bool SendReply(std::string_view s);
    bool ReplyRefusedInDrain() const { return replyRefused_; }

    // Milliseconds until the next tick is due: one tick length while
    // anything counts down, waits to be drained or has just moved;
    // otherwise the next moment the cursor blink or the elapsed-time labels
    // change visibly.
    int NextTickDelay(Millis now) const;

    // One received byte as the drain takes it: ENQ is answered, everything
    // else is routed.
    void Receive(uint8_t b);
    // Routes one byte through the VT and graphics interpreters to the text.
    void RouteByte(uint8_t b);

    // "Graphical VT Terminal (PLATFORM)   (build: DAY-MONTH-YEAR)  test", with
    // the platform and day of this build.
    static std::string OfflineCaption();
    static std::string OnlineCaption(std::string_view port, int32_t baud);

    // --- state between ticks ---
    bool TickParity = false;
    Millis IdleStamp = 0;
    // When the last tick was called, worked or not.
    Millis LastTickCall = 0;
    bool FadeActive = true;
    int32_t FadeDelay = -90;
    int FadeAlpha = 0;
    int32_t LastLinkState = -1;
    // The port the caption last said the terminal waits for.
    std::string CaptionWaitingFor;
    int32_t XmodemWindow = 0;
    std::string AnnounceBuffer;
    // F11 (kind Send) or F12 (Receive) sent the device sent: the
    // announcement is watched for windowMs, and the note says the terminal
    // waits for it, and later whether it came.
    void AskForTransfer(TransferKind kind, std::string_view sent, int32_t windowMs);
    TransferRequests Transfers;
    bool RxHold = false;
    int32_t BreakTimer = -1;
    bool ScrollUpRequest = false;
    Millis LastKeyTime = 0;
    int32_t PopupPanelTag = 0;  // VolumePanel's Tag
    bool LampTest = false;
    int32_t BellVolume = 50;
    bool LinkStalled = false;
    CursorBlock Cursor;

private:
    void FadeStep(SessionWindow* window);
    void CursorBlinkStep(SessionWindow* window, Millis now);
    void StatusStep(SessionWindow* window);
    void PopupPanelStep(SessionWindow* window);
    void AnnouncementWindowStep();
    void CursorBlockStep(SessionWindow* window);
    void CaptionStep(SessionWindow* window);
    void BreakStep();
    void ScrollUpStep(Millis now);
    // True when the drain must stop for a transfer request.
    bool WatchAnnouncements(uint8_t b);
    // Routes bytes until done or a transfer request stops the drain;
    // returns how many were taken. more: the ring holds bytes past these.
    size_t RouteSlice(std::span<const uint8_t> bytes, bool more, bool& stop);

    void Note(std::string text, std::string detail = {});

    Terminal& term_;
    // What the last F11/F12 asked for, while its window is open.
    bool asked_ = false;
    TransferKind askedKind_ = TransferKind::Send;
    std::string askedWith_;
    int32_t askedWindowMs_ = 0;
    // The running drain's end (kNoDrain outside a budgeted one), whether a
    // reply was refused in it, and the transmit index at the last refusal.
    static constexpr Millis kNoDrain = -1;
    Millis drainDeadline_ = kNoDrain;
    bool replyRefused_ = false;
    int32_t refusedAtTxTail_ = -1;
};

}  // namespace vx
