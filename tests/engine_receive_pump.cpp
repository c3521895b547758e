#include <regex>
#include <vector>

#include <functional>

#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

// A clock whose time moves by a fixed step every time it is read, so a
// drain sees time pass while it works.
class SteppingClock final : public Clock {
public:
    Millis Now() override { return now_ += step; }
    void Sleep(Millis ms) override { now_ += ms; }
    Millis LocalWallNow() override { return now_; }
    Millis step = 0;

private:
    Millis now_ = 1000000;
};

class RecordingWindow : public SessionWindow {
public:
    void SetWindowAlpha(int alpha) override { alphas.push_back(alpha); }
    void SetCaption(std::string_view caption, std::string_view t) override {
        captions.emplace_back(caption);
        title = t;
    }
    void BlinkEvaluated(bool busy, bool yellow) override {
        busyPointer = busy;
        lampYellow = yellow;
    }
    std::vector<int> alphas;
    std::vector<std::string> captions;
    std::string title;
    bool busyPointer = false;
    bool lampYellow = false;
};

class PumpTest : public TerminalTest {
protected:
    void Receive(std::string_view bytes) {
        for (char c : bytes) term.rings.RxPut(static_cast<uint8_t>(c));
    }
    // One tick of a GUI thread that is not under load.
    void Tick(SessionWindow* w = nullptr) {
        term.link.CycleStamp = clock.Now();
        term.pump.MarkIdle(clock.Now());
        session.SetWindow(w);
        session.Ticks().Receive();
        clock.Advance(ReceivePump::kTickMs);
    }
};

TEST_F(PumpTest, DrainShowsTextAndAnswersEnqOnlyOnline) {
    Receive("he\x05llo");
    Tick();
    EXPECT_EQ(RowText(1), "hello");
    EXPECT_EQ(Sent(), "");
    GoOnline();
    Receive("\x05\x05");
    Tick();
    EXPECT_EQ(Sent(), "\x06\x06");
}

TEST_F(PumpTest, HoldKeepsBytesUntilReleasedInOrder) {
    term.pump.SetHold(true);
    Receive("first ");
    Tick();
    EXPECT_EQ(term.rings.RxLevel(), 6);
    EXPECT_EQ(RowText(1), "");
    Receive("second");
    term.pump.SetHold(false);
    Tick();
    EXPECT_EQ(RowText(1), "first second");
}

TEST_F(PumpTest, BudgetSpreadsBurstOverTicksWithSameResult) {
    SteppingClock slow;
    RecordingHost h;
    Terminal t(slow, h);
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += "line " + std::to_string(i) + " \x1b[1;3" + std::to_string(i % 8) + "m\r\n";
    for (char c : burst) t.rings.RxPut(static_cast<uint8_t>(c));
    slow.step = 1;  // every clock read costs a millisecond
    int ticks = 0;
    while (t.rings.RxLevel() > 0 && ticks < 100000) {
        const Millis before = slow.Now();
        t.pump.MarkIdle(before);
        t.link.CycleStamp = before;
        const size_t taken = t.pump.Drain(before, ReceivePump::kDrainBudgetMs);
        EXPECT_LE(taken, 30u * ReceivePump::kBytesPerBudgetCheck);
        ++ticks;
    }
    EXPECT_GT(ticks, 1);
    Feed(burst);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(std::string(t.text.GridRow(r)), Row(r));
    EXPECT_EQ(t.text.CursorRow, term.text.CursorRow);
    EXPECT_EQ(t.text.FgIndex, term.text.FgIndex);
}

TEST_F(PumpTest, AnnouncementInsideWindowStopsDrainInThatTick) {
    term.pump.SetAnnouncementWindow(250);
    Receive("XMODEM SEND\r\n\x15rest");
    Tick();
    EXPECT_TRUE(term.pump.Transfers.IsOpen(TransferKind::Receive));
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Send));
    EXPECT_TRUE(term.pump.Transfers.Pending());
    EXPECT_EQ(term.rings.RxLevel(), 5);
    EXPECT_EQ(RowText(1), "XMODEM SEND");  // the announcement is shown
    EXPECT_TRUE(term.pump.AnnouncedSoFar().empty());
    Tick();
    EXPECT_EQ(term.rings.RxLevel(), 5);  // the drain stays off
}

TEST_F(PumpTest, AnnouncementSplitAcrossTicksIsFound) {
    term.pump.SetAnnouncementWindow(250);
    Receive("ok\r\nXMODEM REC");
    Tick();
    Receive("EIVE\r\n");
    Tick();
    EXPECT_TRUE(term.pump.Transfers.IsOpen(TransferKind::Send));
}

TEST_F(PumpTest, AnnouncementWithoutWindowIsJustText) {
    Receive("XMODEM SEND\r\nmore");
    Tick();
    EXPECT_FALSE(term.pump.Transfers.Pending());
    EXPECT_EQ(RowText(2), "more");
}

TEST_F(PumpTest, AnnouncementWindowClosesAfter250ms) {
    term.pump.SetAnnouncementWindow(250);
    Receive("XMODEM ");
    for (int i = 0; i < 17; ++i) Tick();
    EXPECT_EQ(term.pump.AnnouncementWindowLeft(), 0);
    EXPECT_TRUE(term.pump.AnnouncedSoFar().empty());
    Receive("SEND\r\n");
    Tick();
    EXPECT_FALSE(term.pump.Transfers.IsOpen(TransferKind::Receive));
}

TEST_F(PumpTest, DrawSuspendedHysteresis) {
    const int32_t perCent = ByteRings::kRxSize / 100;
    auto fillTo = [&](int32_t level) {
        term.rings.DiscardRx();
        for (int32_t i = 0; i < level; ++i) term.rings.RxPut('x');
    };
    term.pump.SetHold(true);
    fillTo(perCent * 99 + 100);
    Tick();
    EXPECT_TRUE(term.text.DrawSuspended);
    fillTo(perCent * 96);
    Tick();
    EXPECT_TRUE(term.text.DrawSuspended);
    fillTo(perCent * 94);
    Tick();
    EXPECT_FALSE(term.text.DrawSuspended);
}

class FakePort : public PortControl {
public:
    bool SetBreak(bool on) override {
        events.push_back(on ? "break on" : "break off");
        return true;
    }
    bool SetDtr(bool) override { return true; }
    bool SetRts(bool) override { return true; }
    bool ReadModemLines(ModemLines&) override { return false; }
    std::vector<std::string> events;
};

TEST_F(PumpTest, BreakHeldForThirteenTicks) {
    FakePort port;
    term.port = &port;
    GoOnline();
    term.pump.StartBreak();
    int ticks = 0;
    while (term.pump.BreakElapsed() != -1 && ticks < 100) {
        Tick();
        ++ticks;
        if (ticks == 1) {
            EXPECT_EQ(port.events, (std::vector<std::string>{"break on"}));
        }
    }
    EXPECT_EQ(ticks, 14);  // set on the first tick, cleared on the 13th after it
    EXPECT_EQ(port.events, (std::vector<std::string>{"break on", "break off"}));
    // Offline it only counts down.
    term.link.LinkState = kOffline;
    term.pump.StartBreak();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(port.events.size(), 2u);
    EXPECT_EQ(term.pump.BreakElapsed(), -1);
}

TEST_F(PumpTest, ScrollUpUntilCursorOnTopOrKeyReleasedLong) {
    Feed("a\r\nb\r\nc\r\nd");
    term.pump.KeyTyped(clock.Now());
    term.pump.RequestScrollUp();
    Tick();
    EXPECT_EQ(RowText(1), "b");
    EXPECT_EQ(term.text.CursorRow, 3);
    Tick();
    Tick();
    EXPECT_EQ(RowText(1), "d");
    EXPECT_EQ(term.text.CursorRow, 1);
    EXPECT_FALSE(term.pump.ScrollUpRequested());

    Feed("\r\n\r\n\r\n\r\n\r\n");
    term.pump.KeyTyped(clock.Now() - 2000);
    term.pump.RequestScrollUp();
    Tick();
    EXPECT_FALSE(term.pump.ScrollUpRequested());
    EXPECT_EQ(term.text.CursorRow, 5);
}

TEST_F(PumpTest, CaptionFollowsLinkState) {
    // The caption names this build's platform and day, e.g.
    // "Graphical VT Terminal (linux)   (build: 21-december-2026)  test".
    const std::regex offline(
        R"(Graphical VT Terminal \(([a-z0-9_]+)\)   \(build: [1-9][0-9]?-)"
        R"((january|february|march|april|may|june|july|august|september|october|november|december)-20[0-9]{2}\)  test)");
    RecordingWindow w;
    Tick(&w);
    ASSERT_EQ(w.captions.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(w.captions[0], m, offline)) << w.captions[0];
#ifdef __linux__
    EXPECT_EQ(m[1], "linux");
#endif
    EXPECT_EQ(w.title, "offline");
    term.link.PortName = "COM3";
    term.link.PortBaud = 38400;
    GoOnline();
    Tick(&w);
    ASSERT_EQ(w.captions.size(), 2u);
    EXPECT_EQ(w.captions[1], "COM3:38400   " + w.captions[0]);
    EXPECT_EQ(w.title, "COM3:38400");
    Tick(&w);
    EXPECT_EQ(w.captions.size(), 2u);  // unchanged state, no new caption
}

TEST_F(PumpTest, FadeInAfterSixTicksInFifteenSteps) {
    RecordingWindow w;
    for (int i = 0; i < 30; ++i) Tick(&w);
    ASSERT_EQ(w.alphas.size(), 15u);
    EXPECT_EQ(w.alphas.front(), 17);
    EXPECT_EQ(w.alphas.back(), 255);
    EXPECT_FALSE(SessionProbe::Window(session).Fading());
}

TEST_F(PumpTest, UnderLoadOnlyEverySecondTickWorks) {
    term.link.CycleStamp = clock.Now();
    term.pump.MarkIdle(clock.Now() - 500);  // no idle moment for half a second
    SessionProbe::SetLastTickCall(term.pump, clock.Now() - ReceivePump::kTickMs);
    Receive("x");
    session.Ticks().Receive();
    EXPECT_EQ(term.rings.RxLevel(), 1);
    session.Ticks().Receive();
    EXPECT_EQ(term.rings.RxLevel(), 0);
    Receive("y");
    session.Ticks().Receive();
    EXPECT_EQ(term.rings.RxLevel(), 1);
    term.pump.MarkIdle(clock.Now());  // idle again: every tick works
    session.Ticks().Receive();
    Receive("z");
    session.Ticks().Receive();
    EXPECT_EQ(RowText(1), "xyz");
}

// The timer rests while nothing counts and wakes for the blink: ticks half
// a second apart are not a loaded loop, even when the idle stamp is old, and
// each of them blinks.
TEST_F(PumpTest, TicksFarApartAllWorkSoTheCursorBlinks) {
    clock.Set(1000000);  // blink phase 0
    term.pump.MarkIdle(clock.Now() - 1000);
    std::vector<bool> visible;
    for (int i = 0; i < 6; ++i) {
        term.link.CycleStamp = clock.Now();
        session.Ticks().Receive();
        visible.push_back(session.Screen().Cursor().visible);
        clock.Advance(500);
    }
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(PumpTest, CursorBlockBlinksAndShowsAtOnceAfterMove) {
    clock.Set(1000000);  // phase 0
    Tick();
    EXPECT_TRUE(session.Screen().Cursor().visible);
    clock.Set(1000000 + 600);  // phase 2: off
    Tick();
    EXPECT_FALSE(session.Screen().Cursor().visible);
    Feed("x");
    Tick();
    EXPECT_TRUE(session.Screen().Cursor().visible);
    EXPECT_EQ(session.Screen().Cursor().col, 2);
    term.paste.PastePos = 1;
    Feed("y");
    Tick();
    EXPECT_FALSE(session.Screen().Cursor().visible);
}

// A second view of the same session only reads it: each view sees a cursor
// move and a new note, whichever of them ticks first.
TEST_F(PumpTest, TwoViewsEachSeeTheCursorMoveAndTheNote) {
    WindowTick second({term.text, term.pump, term.link, term.note, term.paste});
    const WindowTick& first = SessionProbe::Window(session);
    clock.Set(1000000 + 600);  // phase 2: off
    Tick();
    second.BeforeDrain(nullptr, clock.Now());
    EXPECT_FALSE(first.Cursor().visible);
    EXPECT_FALSE(second.Cursor().visible);

    Feed("x");
    Tick();  // the session's own view first
    second.BeforeDrain(nullptr, clock.Now());
    EXPECT_TRUE(first.Cursor().visible);
    EXPECT_TRUE(second.Cursor().visible) << "the first view's tick took the cursor move";
    EXPECT_FALSE(second.CursorMoveUnseen());

    session.Status().Note("break sent");
    EXPECT_TRUE(first.NoteUnseen());
    EXPECT_TRUE(second.NoteUnseen());
    EXPECT_EQ(session.Ticks().ReceiveDelay(), ReceivePump::kTickMs);
    Tick();
    EXPECT_FALSE(first.NoteUnseen());
    EXPECT_TRUE(second.NoteUnseen()) << "the first view's tick took the note";
    second.BeforeDrain(nullptr, clock.Now());
    EXPECT_FALSE(second.NoteUnseen());
}

TEST_F(PumpTest, HeldReceiveFlashesOnlineLamp) {
    RecordingWindow w;
    term.pump.SetHold(true);
    clock.Set(1000000);  // phase 0: even → yellow
    Tick(&w);
    EXPECT_TRUE(w.lampYellow);
    clock.Set(1000000 + 250);
    Tick(&w);
    EXPECT_FALSE(w.lampYellow);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A device that asks for cursor reports and never reads: the first refused
// reply waits only for what is left of the budget, ends the drain and is
// held while the device might still read. Once it has taken nothing for
// SendText's whole wait it is not listening: the held reply and the later
// ones are dropped without any wait, one query per drain.
TEST_F(PumpTest, RefusedReplyEndsTheDrainWithinItsBudget) {
    GoOnline();
    std::string queries;
    for (int i = 0; i < 1000; ++i) queries += "\x1b[6n";
    Receive(queries);

    Millis start = clock.Now();
    term.pump.Drain(start, ReceivePump::kDrainBudgetMs);
    EXPECT_LE(clock.Now() - start, ReceivePump::kDrainBudgetMs + 1);
    const int32_t waitingAfterFirst = term.rings.RxLevel();
    EXPECT_GT(waitingAfterFirst, 0);  // the drain ended at the refusal
    EXPECT_TRUE(term.pump.ReplyHeld());

    // Still within the wait: the held reply keeps everything behind it.
    term.pump.Drain(clock.Now(), ReceivePump::kDrainBudgetMs);
    EXPECT_EQ(term.rings.RxLevel(), waitingAfterFirst);

    clock.Advance(ByteRings::kSendWaitMs);
    start = clock.Now();
    term.pump.Drain(start, ReceivePump::kDrainBudgetMs);
    EXPECT_EQ(clock.Now(), start);
    EXPECT_FALSE(term.pump.ReplyHeld());
    EXPECT_EQ(term.rings.RxLevel(), waitingAfterFirst - 4);  // one query per drain

    // The device reads again: replies are queued, the rest drains.
    const std::string answers = Sent();
    EXPECT_EQ(answers.substr(0, 6), "\x1b[1;1R");
    term.pump.Drain(clock.Now(), ReceivePump::kDrainBudgetMs);
    EXPECT_NE(Sent(), "");
}

// A listening device whose query comes when the drain has no time left to
// wait for room: the drain ends after the query, and the next drain sends
// the answer before anything else, so no reply is lost.
TEST_F(PumpTest, ReplyRefusedAtTheDeadlineGoesOutInTheNextDrain) {
    struct Case {
        const char* query;
        const char* answer;
    };
    for (const Case& c : {Case{"\x05", "\x06"}, Case{"\x1b[6n", "\x1b[1;1R"}}) {
        SCOPED_TRACE(c.query);
        GoOnline();
        ASSERT_TRUE(term.rings.SendText(std::string(30, 'k')));  // the line is busy
        Receive(std::string(c.query) + "after");
        term.pump.Drain(clock.Now() - ReceivePump::kDrainBudgetMs + 1, ReceivePump::kDrainBudgetMs);
        EXPECT_EQ(term.rings.RxLevel(), 5);  // stopped right after the query

        EXPECT_EQ(Sent(), std::string(30, 'k'));  // the device reads
        term.pump.Drain(clock.Now(), ReceivePump::kDrainBudgetMs);
        EXPECT_EQ(Sent(), c.answer);
        EXPECT_EQ(RowText(1), "after");
        term.text.ClearRect(1, 1, kCols, kRows);
        term.text.SetCursor(1, 1);
    }
}

// When the next tick is due: a tick length while anything counts down or
// waits, else the next visible change of the blink or the age labels.
TEST_F(PumpTest, NextTickComesWhenSomethingChanges) {
    struct Case {
        const char* what;
        std::function<void()> set;
        int delay;
    };
    const Millis now = 1000000 + 130;  // 130 ms past a whole second
    const Case cases[] = {
        {"offline, nothing counts: the blink", [] {}, 370},
        {"fading in", [&] { SessionProbe::Window(session).RestartFade(); }, 15},
        {"bytes to drain", [&] { Receive("x"); }, 15},
        {"break", [&] { term.pump.StartBreak(); }, 15},
        {"cursor moved", [&] { term.text.SetCursor(5, 5); }, 15},
        {"held display: the lamp every phase", [&] { term.pump.SetHold(true); }, 120},
        {"held display with bytes waiting",
         [&] {
             term.pump.SetHold(true);
             Receive("x");
         },
         120},
        {"a status note not shown yet", [&] { term.note.Post("break sent", {}, now); }, 15},
        {"a shown status note going before the blink",
         [&] {
             term.note.Post("break sent", {}, now - kStatusNoteMs + 100);
             SessionProbe::Window(session).BeforeDrain(nullptr, now);  // the window shows it
         },
         100},
        {"online, just heard: tenths",
         [&] {
             GoOnline();
             term.link.RxStamp = term.link.TxStamp = now - 500;
         },
         70},
        {"online, quiet for minutes: seconds",
         [&] {
             GoOnline();
             term.link.RxStamp = term.link.TxStamp = now - 120000;
         },
         370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionProbe::Window(session).EndFade();
        term.pump.SetHold(false);
        term.pump.StopBreak();
        term.rings.DiscardRx();
        term.link.LinkState = kOffline;
        term.note.Post({}, {}, 0);
        SessionProbe::Window(session).BeforeDrain(nullptr, now);  // the window has shown every move
        c.set();
        clock.Set(now);
        EXPECT_EQ(session.Ticks().ReceiveDelay(), c.delay);
    }
}

}  // namespace
}  // namespace vx::test
