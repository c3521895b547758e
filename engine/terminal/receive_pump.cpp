#include "terminal/receive_pump.h"

#include <algorithm>

#include "common/control_bytes.h"
#include "terminal/terminal.h"

namespace vx {

namespace {
constexpr size_t kCarriedTail = 32;

// A key's bytes as a person reads them: ESC spelled out.
std::string Readable(std::string_view bytes) {
    std::string s;
    for (char c : bytes) s += c == '\x1b' ? std::string("ESC ") : std::string(1, c);
    return s;
}
}  // namespace

std::optional<Millis> ReceivePump::StartTick() {
    Clock& clock = term_.clock;
    // Under load only every second tick works. Ticks that come far apart
    // (the timer rests while nothing counts) find the loop idle whatever the
    // stamp says: skipping every other one would sample the blink once per
    // blink period and freeze it.
    const Millis called = clock.Now();
    const bool backToBack = called - lastTickCall_ < kLoadedTickGapMs;
    lastTickCall_ = called;
    tickParity_ = !tickParity_;
    if (backToBack && called - idleStamp_ > 100 && tickParity_) return std::nullopt;
    const Millis tickStart = clock.Now();
    linkStalled_ = term_.link.IoStalled(tickStart);
    BacklogStep();
    return tickStart;
}

void ReceivePump::FinishTick(Millis tickStart) {
    BreakStep();
    AnnouncementWindowStep();
    ScrollUpStep(tickStart);
    if (!rxHold_ && !Transfers.Open()) Drain(tickStart, kDrainBudgetMs);
}

// The backlog relief: a nearly full receive buffer stops the glyphs being
// drawn until it has room again.
void ReceivePump::BacklogStep() {
    fillPercent_ = std::min(static_cast<int>(int64_t{term_.rings.RxLevel()} * 100 / ByteRings::kRxSize), 99);
    if (fillPercent_ > 98) term_.text.DrawSuspended = true;
    if (fillPercent_ < 95) term_.text.DrawSuspended = false;
}

void ReceivePump::AskForTransfer(const TransferAnnouncement& row, std::string_view sent, int32_t windowMs) {
    announceWindow_ = windowMs;
    plainFallback_ = false;
    if (!term_.Online()) return;
    asked_ = true;
    askedRow_ = &row;
    askedWith_ = Readable(sent);
    askedWindowMs_ = windowMs;
    Note(WaitingNote(row));
}

void ReceivePump::Note(std::string text, std::string detail) {
    term_.note.Post(std::move(text), std::move(detail), term_.clock.Now());
}

// The announcements are watched only for a short while after F11/F12.
void ReceivePump::AnnouncementWindowStep() {
    if (announceWindow_ == 0) return;
    announceWindow_ = std::max(announceWindow_ - kTickMs, 0);
    if (announceWindow_ != 0) return;
    watch_.Clear();
    if (asked_ && !Transfers.Open()) {
        if (plainFallback_) {
            Transfers.StartPlain(*askedRow_);
            Note(PlainStartNote(*askedRow_));
        } else {
            Note(NoAnswerNote(*askedRow_, askedWith_), NoAnswerDetail(*askedRow_, askedWith_, askedWindowMs_));
        }
    }
    asked_ = false;
    plainFallback_ = false;
}

size_t ReceivePump::DrainArrived() {
    if (rxHold_ || Transfers.Open()) return 0;
    return Drain(term_.clock.Now(), kDrainBudgetMs);
}

bool ReceivePump::RefusedAtThisTail() const {
    const ByteRings& rings = term_.rings;
    return refusedAtTxTail_ == rings.TxTail() && rings.TxLevel() > 0;
}

bool ReceivePump::DeviceDeaf() const {
    return RefusedAtThisTail() && term_.clock.Now() - refusedAt_ >= ByteRings::kSendWaitMs;
}

bool ReceivePump::SendReply(std::string_view s) {
    ByteRings& rings = term_.rings;
    if (drainDeadline_ == kNoDrain) return rings.SendText(s);
    // Once refused, waiting again before the device takes a byte only
    // spends the budget.
    const Millis wait = RefusedAtThisTail() ? 0 : std::max<Millis>(drainDeadline_ - term_.clock.Now(), 0);
    if (rings.SendTextWithin(s, wait)) {
        refusedAtTxTail_ = -1;
        return true;
    }
    if (!RefusedAtThisTail()) {
        refusedAtTxTail_ = rings.TxTail();
        refusedAt_ = term_.clock.Now();
    }
    if (!DeviceDeaf()) heldReply_.assign(s);
    replyRefused_ = true;
    return false;
}

bool ReceivePump::SendHeldReply() {
    if (heldReply_.empty()) return true;
    std::string reply;
    reply.swap(heldReply_);
    if (!term_.CanReply()) return true;
    SendReply(reply);
    return heldReply_.empty();
}

int ReceivePump::NextTickDelay(Millis now, bool lampTest) const {
    const TextLayer& t = term_.text;
    const bool draining = !rxHold_ && !Transfers.Open() && (term_.rings.RxLevel() > 0 || ReplyHeld());
    if (breakTimer_ != -1 || announceWindow_ != 0 || scrollUpRequest_ || t.DrawSuspended || draining || linkStalled_)
        return kTickMs;
    // The cursor block shows or hides every second blink phase; the online
    // lamp of a held display changes at every phase.
    Millis period = rxHold_ ? 250 : 500;
    const LinkStatus& link = term_.link;
    if (link.LinkState.load(std::memory_order_acquire) != kOffline || lampTest) {
        // The ages read in tenths of a second for their first minute and
        // in seconds after it.
        const Millis age =
            now - std::max(link.RxStamp.load(std::memory_order_acquire), link.TxStamp.load(std::memory_order_acquire));
        period = std::min<Millis>(period, age < 60000 ? 100 : 1000);
    }
    const Millis m = now % period;
    Millis delay = period - (m < 0 ? m + period : m);
    // A shown status note goes when its time is up, not a blink later.
    if (term_.note.Shown(now)) delay = std::min(delay, term_.note.Left(now));
    return static_cast<int>(delay);
}

void ReceivePump::BreakStep() {
    if (breakTimer_ == -1) return;
    if (breakTimer_ == 0) BreakStart();
    breakTimer_ += kTickMs;
    if (breakTimer_ > 200) {
        if (term_.Online() && term_.port) term_.port->SetBreak(false);
        breakTimer_ = -1;
    }
}

// Raises the break on an open port and says what became of it.
void ReceivePump::BreakStart() {
    const Millis now = term_.clock.Now();
    if (!term_.Online() || !term_.port) {
        term_.note.Post("break not sent: offline", {}, now);
    } else if (term_.port->SetBreak(true)) {
        term_.note.Post("break sent", "the line was held in the break condition for about 200 ms", now);
    } else {
        term_.note.Post("break refused by the port", {}, now);
    }
}

void ReceivePump::ScrollUpStep(Millis now) {
    if (!scrollUpRequest_) return;
    TextLayer& t = term_.text;
    if (t.CursorRow > 1) {
        t.ScrollRegionUp(1, kRows);
        --t.CursorRow;
        ++t.CursorMoves;
    }
    scrollUpRequest_ = t.CursorRow > 1 && now - lastKeyTime_ < 1000;
}

size_t ReceivePump::Drain(Millis tickStart, int budgetMs) {
    ByteRings& rings = term_.rings;
    size_t taken = 0;
    bool stop = false;
    drainDeadline_ = budgetMs >= 0 ? tickStart + budgetMs : kNoDrain;
    replyRefused_ = false;
    // A reply held from the last drain must leave before anything after the
    // byte that asked for it.
    if (!SendHeldReply()) stop = true;
    replyRefused_ = false;
    while (!stop && !replyRefused_) {
        const Millis now = term_.clock.Now();
        if (budgetMs >= 0 && now - tickStart >= budgetMs) break;
        const std::span<const uint8_t> avail = rings.RxPeek();
        if (avail.empty()) break;
        term_.vt.BeginSlice(now);
        const bool more = avail.size() > kBytesPerBudgetCheck;
        const size_t used = RouteSlice(avail.first(std::min(avail.size(), kBytesPerBudgetCheck)), more, stop);
        term_.vt.EndSlice();
        rings.RxConsume(used);
        taken += used;
    }
    drainDeadline_ = kNoDrain;
    replyRefused_ = false;
    return taken;
}

size_t ReceivePump::RouteSlice(std::span<const uint8_t> bytes, bool more, bool& stop) {
    VtInterpreter& vt = term_.vt;
    GraphicsInterpreter& gfx = term_.gfx;
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    // Announcements are watched byte by byte; the window only changes
    // between ticks.
    const bool watching = announceWindow_ != 0;
    size_t slowBytes = 0;
    size_t i = 0;
    while (i < n) {
        if (!watching) {
            // A run of printable bytes outside any sequence or command goes
            // straight to the screen; the interpreters would hand it on as is.
            if (p[i] >= 0x20 && vt.InGround() && gfx.PassesPrintableRun()) {
                i += term_.text.PutPrintableRun(p + i, n - i);
                continue;
            }
            if (p[i] == kEsc) {
                std::span<const uint8_t> released;
                const size_t k = vt.WholeSequences(p + i, n - i, released);
                if (k != 0) {
                    i += k;
                    for (uint8_t s1 : released) {
                        for (uint8_t s2 : gfx.FeedGraphicsByte(s1)) term_.text.PutChar(s2);
                    }
                    if (replyRefused_) break;
                    continue;
                }
                // A short sequence cut off by the slice's end starts the
                // next slice instead, where it lies whole. Only near the
                // end, so sequences refused for other reasons cannot make
                // slices much shorter.
                if (more && i != 0 && n - i < kCarriedTail) break;
            }
            if (!vt.InGround()) {
                const size_t k = vt.CollectParameterRun(p + i, n - i);
                if (k != 0) {
                    i += k;
                    continue;
                }
            }
        }
        if (watching && ReceiverAsks(p[i])) {
            stop = true;
            break;
        }
        const uint8_t b = p[i++];
        Receive(b);
        if (watching && WatchAnnouncements(b)) {
            stop = true;
            break;
        }
        if (replyRefused_) break;
        if (++slowBytes == kSlowBytesPerBudgetCheck) break;
    }
    return i;
}

void ReceivePump::Receive(uint8_t b) {
    if (b != kEnq) {
        RouteByte(b);
    } else if (term_.CanReply()) {
        const char ack = kAck;
        SendReply(std::string_view(&ack, 1));
    }
}

void ReceivePump::RouteByte(uint8_t b) {
    VtInterpreter& vt = term_.vt;
    GraphicsInterpreter& gfx = term_.gfx;
    TextLayer& text = term_.text;
    // Plain text outside any sequence or command goes straight to the screen;
    // the stages would hand it on unchanged.
    if (vt.InGround() && b != kEsc && gfx.PassesPlainByte(b)) {
        text.PutChar(b);
        return;
    }
    for (uint8_t s1 : vt.VtProcess(b)) {
        for (uint8_t s2 : gfx.FeedGraphicsByte(s1)) text.PutChar(s2);
    }
}

// A plain receiver asks (XMODEM's with NAK) while the menu's send waits for
// the announcement: the send starts now, and the byte stays for it.
bool ReceivePump::ReceiverAsks(uint8_t b) {
    if (!plainFallback_ || askedRow_->receiverAsks.find(static_cast<char>(b)) == std::string_view::npos) return false;
    Transfers.StartPlain(*askedRow_);
    Note(ReceiverAsksNote(*askedRow_));
    asked_ = false;
    plainFallback_ = false;
    return true;
}

bool ReceivePump::WatchAnnouncements(uint8_t b) {
    const TransferAnnouncement* row = watch_.Take(b, Transfers);
    if (!row) return false;
    if (asked_) Note(AnsweredNote(*askedRow_, *row));
    asked_ = false;
    plainFallback_ = false;
    return true;
}

}  // namespace vx
