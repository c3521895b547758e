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

class PumpTest : public OfflineSessionTest {
protected:
    void Receive(std::string_view bytes) { SessionProbe::Arrive(session, bytes); }
    // One tick of a GUI thread that is not under load.
    void Tick(SessionWindow* w = nullptr) {
        SessionProbe::StampIoCycle(session, clock.Now());
        session.Ticks().MarkIdle();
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
    SessionProbe::Hold(session, true);
    Receive("first ");
    Tick();
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 6);
    EXPECT_EQ(RowText(1), "");
    Receive("second");
    SessionProbe::Hold(session, false);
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
    EXPECT_EQ(t.text.CursorRow, Cursor().second);
    EXPECT_EQ(t.text.FgIndex, Snapshot().fgIndex);
}

TEST_F(PumpTest, AnnouncementInsideWindowStopsDrainInThatTick) {
    SessionProbe::SetAnnouncementWindow(session, 250);
    Receive("XMODEM SEND\r\n\x15rest");
    Tick();
    EXPECT_TRUE(SessionProbe::Transfers(session).IsOpen(TransferKind::Receive));
    EXPECT_FALSE(SessionProbe::Transfers(session).IsOpen(TransferKind::Send));
    EXPECT_TRUE(SessionProbe::Transfers(session).Pending());
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 5);
    EXPECT_EQ(RowText(1), "XMODEM SEND");  // the announcement is shown
    EXPECT_TRUE(SessionProbe::AnnouncedSoFar(session).empty());
    Tick();
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 5);  // the drain stays off
}

TEST_F(PumpTest, AnnouncementSplitAcrossTicksIsFound) {
    SessionProbe::SetAnnouncementWindow(session, 250);
    Receive("ok\r\nXMODEM REC");
    Tick();
    Receive("EIVE\r\n");
    Tick();
    EXPECT_TRUE(SessionProbe::Transfers(session).IsOpen(TransferKind::Send));
}

TEST_F(PumpTest, AnnouncementWithoutWindowIsJustText) {
    Receive("XMODEM SEND\r\nmore");
    Tick();
    EXPECT_FALSE(SessionProbe::Transfers(session).Pending());
    EXPECT_EQ(RowText(2), "more");
}

TEST_F(PumpTest, AnnouncementWindowClosesAfter250ms) {
    SessionProbe::SetAnnouncementWindow(session, 250);
    Receive("XMODEM ");
    for (int i = 0; i < 17; ++i) Tick();
    EXPECT_EQ(SessionProbe::AnnouncementWindowLeft(session), 0);
    EXPECT_TRUE(SessionProbe::AnnouncedSoFar(session).empty());
    Receive("SEND\r\n");
    Tick();
    EXPECT_FALSE(SessionProbe::Transfers(session).IsOpen(TransferKind::Receive));
}

TEST_F(PumpTest, DrawSuspendedHysteresis) {
    const int32_t perCent = ByteRings::kRxSize / 100;
    auto fillTo = [&](int32_t level) {
        SessionProbe::DiscardArrived(session);
        Receive(std::string(static_cast<size_t>(level), 'x'));
    };
    SessionProbe::Hold(session, true);
    fillTo(perCent * 99 + 100);
    Tick();
    EXPECT_TRUE(session.Screen().DrawSuspended());
    fillTo(perCent * 96);
    Tick();
    EXPECT_TRUE(session.Screen().DrawSuspended());
    fillTo(perCent * 94);
    Tick();
    EXPECT_FALSE(session.Screen().DrawSuspended());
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
    SessionProbe::UsePortControl(session, &port);
    GoOnline();
    SessionProbe::StartBreak(session);
    int ticks = 0;
    while (SessionProbe::BreakElapsed(session) != -1 && ticks < 100) {
        Tick();
        ++ticks;
        if (ticks == 1) {
            EXPECT_EQ(port.events, (std::vector<std::string>{"break on"}));
        }
    }
    EXPECT_EQ(ticks, 14);  // set on the first tick, cleared on the 13th after it
    EXPECT_EQ(port.events, (std::vector<std::string>{"break on", "break off"}));
    // Offline it only counts down.
    SessionProbe::GoOffline(session);
    SessionProbe::StartBreak(session);
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(port.events.size(), 2u);
    EXPECT_EQ(SessionProbe::BreakElapsed(session), -1);
}

TEST_F(PumpTest, ScrollUpUntilCursorOnTopOrKeyReleasedLong) {
    Feed("a\r\nb\r\nc\r\nd");
    SessionProbe::KeyTyped(session, clock.Now());
    SessionProbe::RequestScrollUp(session);
    Tick();
    EXPECT_EQ(RowText(1), "b");
    EXPECT_EQ(Cursor().second, 3);
    Tick();
    Tick();
    EXPECT_EQ(RowText(1), "d");
    EXPECT_EQ(Cursor().second, 1);
    EXPECT_FALSE(SessionProbe::ScrollUpRequested(session));

    Feed("\r\n\r\n\r\n\r\n\r\n");
    SessionProbe::KeyTyped(session, clock.Now() - 2000);
    SessionProbe::RequestScrollUp(session);
    Tick();
    EXPECT_FALSE(SessionProbe::ScrollUpRequested(session));
    EXPECT_EQ(Cursor().second, 5);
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
    SessionProbe::SetOpenPort(session, "COM3", 38400);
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
    SessionProbe::StampIoCycle(session, clock.Now());
    SessionProbe::IdleSince(session, clock.Now() - 500);  // no idle moment for half a second
    SessionProbe::SetLastTickCall(session, clock.Now() - ReceivePump::kTickMs);
    Receive("x");
    session.Ticks().Receive();
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 1);
    session.Ticks().Receive();
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 0);
    Receive("y");
    session.Ticks().Receive();
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), 1);
    SessionProbe::IdleSince(session, clock.Now());  // idle again: every tick works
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
    SessionProbe::IdleSince(session, clock.Now() - 1000);
    std::vector<bool> visible;
    for (int i = 0; i < 6; ++i) {
        SessionProbe::StampIoCycle(session, clock.Now());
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
    SessionProbe::SetPastePos(session, 1);
    Feed("y");
    Tick();
    EXPECT_FALSE(session.Screen().Cursor().visible);
}

// A second view of the same session only reads it: each view sees a cursor
// move and a new note, whichever of them ticks first.
TEST_F(PumpTest, TwoViewsEachSeeTheCursorMoveAndTheNote) {
    WindowTick second = SessionProbe::NewView(session);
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
    SessionProbe::Hold(session, true);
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
    SessionProbe::Drain(session, start, ReceivePump::kDrainBudgetMs);
    EXPECT_LE(clock.Now() - start, ReceivePump::kDrainBudgetMs + 1);
    const int32_t waitingAfterFirst = session.Bytes().ReceivedWaiting();
    EXPECT_GT(waitingAfterFirst, 0);  // the drain ended at the refusal
    EXPECT_TRUE(Snapshot().replyHeld);

    // Still within the wait: the held reply keeps everything behind it.
    SessionProbe::Drain(session, clock.Now(), ReceivePump::kDrainBudgetMs);
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), waitingAfterFirst);

    clock.Advance(ByteRings::kSendWaitMs);
    start = clock.Now();
    SessionProbe::Drain(session, start, ReceivePump::kDrainBudgetMs);
    EXPECT_EQ(clock.Now(), start);
    EXPECT_FALSE(Snapshot().replyHeld);
    EXPECT_EQ(session.Bytes().ReceivedWaiting(), waitingAfterFirst - 4);  // one query per drain

    // The device reads again: replies are queued, the rest drains.
    const std::string answers = Sent();
    EXPECT_EQ(answers.substr(0, 6), "\x1b[1;1R");
    SessionProbe::Drain(session, clock.Now(), ReceivePump::kDrainBudgetMs);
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
        ASSERT_TRUE(SessionProbe::QueueToSend(session, std::string(30, 'k')));  // the line is busy
        Receive(std::string(c.query) + "after");
        SessionProbe::Drain(session, clock.Now() - ReceivePump::kDrainBudgetMs + 1, ReceivePump::kDrainBudgetMs);
        EXPECT_EQ(session.Bytes().ReceivedWaiting(), 5);  // stopped right after the query

        EXPECT_EQ(Sent(), std::string(30, 'k'));  // the device reads
        SessionProbe::Drain(session, clock.Now(), ReceivePump::kDrainBudgetMs);
        EXPECT_EQ(Sent(), c.answer);
        EXPECT_EQ(RowText(1), "after");
        session.Commands().ClearText();
        SessionProbe::SetCursor(session, 1, 1);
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
        {"break", [&] { SessionProbe::StartBreak(session); }, 15},
        {"cursor moved", [&] { SessionProbe::SetCursor(session, 5, 5); }, 15},
        {"held display: the lamp every phase", [&] { SessionProbe::Hold(session, true); }, 120},
        {"held display with bytes waiting",
         [&] {
             SessionProbe::Hold(session, true);
             Receive("x");
         },
         120},
        {"a status note not shown yet", [&] { SessionProbe::PostNote(session, "break sent", now); }, 15},
        {"a shown status note going before the blink",
         [&] {
             SessionProbe::PostNote(session, "break sent", now - kStatusNoteMs + 100);
             SessionProbe::Window(session).BeforeDrain(nullptr, now);  // the window shows it
         },
         100},
        {"online, just heard: tenths",
         [&] {
             GoOnline();
             SessionProbe::SetTraffic(session, now - 500, now - 500);
         },
         70},
        {"online, quiet for minutes: seconds",
         [&] {
             GoOnline();
             SessionProbe::SetTraffic(session, now - 120000, now - 120000);
         },
         370},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionProbe::Window(session).EndFade();
        SessionProbe::Hold(session, false);
        SessionProbe::StopBreak(session);
        SessionProbe::DiscardArrived(session);
        SessionProbe::GoOffline(session);
        SessionProbe::PostNote(session, {}, 0);
        SessionProbe::Window(session).BeforeDrain(nullptr, now);  // the window has shown every move
        c.set();
        clock.Set(now);
        EXPECT_EQ(session.Ticks().ReceiveDelay(), c.delay);
    }
}

}  // namespace
}  // namespace vx::test
