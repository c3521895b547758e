#pragma once
// The tests' way inside a session. Front ends reach a session only through
// its facets; a test also sets up what only a device, the I/O thread or a
// running paste would: bytes as the drain routes them, the link's state and
// stamps, a hold, a pending error, a note. Each of these is a named call
// here, so tests of the session and the window name what they do and never
// the terminal's parts; what a test reads back is the snapshot, the
// session's facets, or one of the few readers below.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/session.h"
#include "terminal/terminal.h"
#include "terminal/terminal_snapshot.h"

namespace vx::test {

class SessionProbe {
public:
    // --- the screen ---
    // Everything of the terminal a user or the device could tell apart.
    static TerminalSnapshot Snapshot(const Session& s) { return TakeSnapshot(s.term_); }
    // Bytes as the drain routes them, without a time budget.
    static void Feed(Session& s, std::string_view bytes) {
        for (char c : bytes) s.term_.pump.Receive(static_cast<uint8_t>(c));
    }
    // Text put on the screen as shown text, without the interpreters.
    static void PutText(Session& s, std::string_view text) { s.term_.text.PutText(text); }
    static void SetCursor(Session& s, int col, int row) { s.term_.text.SetCursor(col, row); }
    // The bells not rung yet (the snapshot reads them).
    static void ResetBellCount(Session& s) { s.term_.text.BellCount = 0; }

    // The history's view at its oldest row, and back on the live screen.
    static void ViewOldest(Session& s) { s.term_.history.ViewOldest(); }
    static void ViewLive(Session& s) { s.term_.history.ViewLive(); }

    // --- the receive path ---
    // Bytes into the receive buffer, as the I/O thread stores them.
    static void Arrive(Session& s, std::string_view bytes) {
        for (char c : bytes) s.term_.rings.RxPut(static_cast<uint8_t>(c));
    }
    static void DiscardArrived(Session& s) { s.term_.rings.DiscardRx(); }
    // Bytes queued for the device, as a key or a reply would queue them.
    static bool QueueToSend(Session& s, std::string_view bytes) { return s.term_.rings.SendText(bytes); }
    // Scroll Lock: the display is held and nothing is drained.
    static void Hold(Session& s, bool on) { s.term_.pump.SetHold(on); }
    // The event loop was last idle at this time.
    static void IdleSince(Session& s, Millis at) { s.term_.pump.MarkIdle(at); }
    // When the tick before the next one came, as a loaded loop has it.
    static void SetLastTickCall(Session& s, Millis at) { s.term_.pump.lastTickCall_ = at; }
    static size_t Drain(Session& s, Millis tickStart, int budgetMs) { return s.term_.pump.Drain(tickStart, budgetMs); }
    static void StartBreak(Session& s) { s.term_.pump.StartBreak(); }
    static void StopBreak(Session& s) { s.term_.pump.StopBreak(); }
    static int32_t BreakElapsed(const Session& s) { return s.term_.pump.BreakElapsed(); }
    static void KeyTyped(Session& s, Millis at) { s.term_.pump.KeyTyped(at); }
    static void RequestScrollUp(Session& s) { s.term_.pump.RequestScrollUp(); }
    static bool ScrollUpRequested(const Session& s) { return s.term_.pump.ScrollUpRequested(); }

    // --- the transfer state ---
    // How long the receive path still watches for an XMODEM announcement.
    static void SetAnnouncementWindow(Session& s, int32_t ms) { s.term_.pump.SetAnnouncementWindow(ms); }
    static int32_t AnnouncementWindowLeft(const Session& s) { return s.term_.pump.AnnouncementWindowLeft(); }
    static const std::string& AnnouncedSoFar(const Session& s) { return s.term_.pump.AnnouncedSoFar(); }
    // What the device announced and what the user started.
    static TransferRequests& Transfers(Session& s) { return s.term_.pump.Transfers; }
    static const TransferRequests& Transfers(const Session& s) { return s.term_.pump.Transfers; }
    // A paste as far as the status line and the rules see it: pos 0 is
    // none, else the 1-based next byte of size.
    static void SetPaste(Session& s, std::string text, int32_t size, int32_t pos) {
        s.term_.paste.PasteText = std::move(text);
        s.term_.paste.PasteSize = size;
        s.term_.paste.PastePos = pos;
    }
    static bool Pasting(const Session& s) { return s.term_.Pasting(); }
    static void SetPastePos(Session& s, int32_t pos) { s.term_.paste.PastePos = pos; }
    static void SetPasteSize(Session& s, int32_t size) { s.term_.paste.PasteSize = size; }
    static void DropPaste(Session& s) { s.term_.paste.Cancel(); }

    // The session's clock (the window's real one, or a test's).
    static Millis Now(Session& s) { return s.clock_.Now(); }

    // --- the link ---
    static void GoOnline(Session& s) { s.term_.link.LinkState = kOnline; }
    static void GoOffline(Session& s) { s.term_.link.LinkState = kOffline; }
    // The I/O thread's last cycle, which it keeps fresh while it runs.
    static void StampIoCycle(Session& s, Millis at) { s.term_.link.CycleStamp = at; }
    // The I/O thread sits in a port call that began at since.
    static void StallIo(Session& s, Millis since, int32_t busyFunction) {
        s.term_.link.CycleStamp = since;
        s.term_.link.BusyFunction = busyFunction;
        s.term_.link.RxBusy = true;
    }
    // When a byte last came in and last went out.
    static void SetTraffic(Session& s, Millis rx, Millis tx) {
        s.term_.link.RxStamp = rx;
        s.term_.link.TxStamp = tx;
    }
    static void SetReceivedAt(Session& s, Millis rx) { s.term_.link.RxStamp = rx; }
    // The open port's name and rate, as the caption shows them.
    static void SetOpenPort(Session& s, std::string name, int32_t baud) {
        s.term_.link.PortName = std::move(name);
        s.term_.link.PortBaud = baud;
    }
    // The remembered connection, and the last one that could be found again.
    static void RememberLast(Session& s, std::string port, int32_t baud) {
        s.term_.link.Last.port = std::move(port);
        s.term_.link.Last.baud = baud;
    }
    static void RememberGood(Session& s, std::string port, int32_t baud) {
        s.term_.link.Good.port = std::move(port);
        s.term_.link.Good.baud = baud;
    }
    // The open port's extra calls (break, modem lines) go to control.
    static void UsePortControl(Session& s, PortControl* control) { s.term_.port = control; }
    // A background open runs, or a cancelled one has not left yet.
    static bool Connecting(const Session& s) { return s.portDriver_.Opening(); }
    // When the device last sent a sequence the interpreter carried out.
    static Millis EscapeStamp(const Session& s) { return s.term_.escapes.At(); }

    // --- the deferred errors ---
    // As the I/O thread posts it (a lost link names its port).
    static void PostError(Session& s, int32_t code, int32_t d0 = 0, int32_t d1 = 0, int32_t d2 = 0, int32_t d3 = 0,
                          std::string_view portName = {}) {
        s.term_.errors.Post(code, d0, d1, d2, d3, portName);
    }
    static void ClearError(Session& s) { s.term_.errors.Clear(); }
    // The pending error's code (0: none), which it then clears.
    static int32_t TakeError(Session& s) { return s.term_.errors.Take(); }
    struct PendingError {
        int32_t code = 0;
        std::array<int32_t, 4> data{};
    };
    static PendingError Pending(const Session& s) {
        PendingError e{s.term_.errors.ErrorCode.load()};
        for (size_t i = 0; i < e.data.size(); ++i) e.data[i] = s.term_.errors.ErrorData[i].load();
        return e;
    }

    // --- the status note ---
    static void PostNote(Session& s, std::string text, Millis at) { s.term_.note.Post(std::move(text), {}, at); }
    static const std::string& NoteText(const Session& s) { return s.term_.note.Text(); }

    // --- the window tick (not the terminal's) ---
    static WindowTick& Window(Session& s) { return s.windowTick_; }
    // Another view's tick on the same session, as a second window has.
    static WindowTick NewView(Session& s) {
        return WindowTick({s.term_.text, s.term_.pump, s.term_.link, s.term_.note, s.term_.paste});
    }
};

// The terminal's part of a receive tick, for tests that build a terminal
// without a session around it.
inline void TerminalTick(Terminal& term) {
    if (const std::optional<Millis> start = term.pump.StartTick()) term.pump.FinishTick(*start);
}

}  // namespace vx::test
