/*
 * Checks how the terminal's state, the inputs of a tick and the view shown before make the next
 * view of eight labels and a note. The fixture keeps that view in shown and passes it back in, so
 * colours that last from tick to tick can be tested, and a clock moved by hand makes the time
 * limits exact. The usual path is to set fields of term and tick directly; the fill test goes from
 * the receive ring through the session's tick and a window callback into the same view.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/terminal_fixture.h"
#include "terminal/status_line.h"

namespace vx {
namespace {

// A port whose modem lines the test sets; the outputs follow SetDtr/SetRts.
class FakePort : public PortControl {
public:
    bool SetBreak(bool) override { return true; }
    bool SetDtr(bool on) override {
        lines.dtr = on;
        return true;
    }
    bool SetRts(bool on) override {
        lines.rts = on;
        return true;
    }
    // The lines are copied out even when the read fails, so a caller has to go by the result: with
    // readable false the caption must be dashes although some lines are on.
    bool ReadModemLines(ModemLines& out) override {
        out = lines;
        return readable;
    }
    ModemLines lines{true, true, true, true};
    bool readable = true;
};

class StatusLineTest : public test::TerminalTest {
protected:
    // Fills in the time, the lamp test flag and, unless the caller gave them, the modem lines.
    // TellMissingModemLines runs before the view is computed, so a note it posts shows in the same
    // tick.
    StatusLineView Tick(StatusInputs in) {
        in.now = clock.Now();
        in.lampTest = lampTest;
        if (!in.modemLines) {
            TellMissingModemLines(term);
            in.modemLines = ReadStatusModemLines(term);
        }
        // The view from the last tick goes in as well, because some colours are kept until their
        // caption changes.
        shown = ComputeStatusLine(term, in, shown);
        return shown;
    }
    StatusLineView Tick() { return Tick(StatusInputs{}); }
    std::vector<bool> Visible() const {
        std::vector<bool> v;
        for (const StatusLabel& l : shown.labels) v.push_back(l.visible);
        return v;
    }

    StatusLineView shown = DesignStatusLine();
    FakePort port;
    bool lampTest = false;
};

// The caption has a fixed width, with leading zeros. Key 0xFF is written as \n while 0x0D stays
// 0D, and column 81 is not cut to the 80 columns of the grid.
TEST(StatusCaptions, CharacterCursorAndKey) {
    struct Case {
        uint8_t ch;
        int row, col;
        uint8_t key;
        const char* text;
    };
    for (const Case& c : {
             Case{0x41, 5, 12, 0x0D, "41 row=05 col=12 key=0D"},
             Case{0x41, 5, 12, 0xFF, "41 row=05 col=12 key=\\n"},
             Case{0x0A, 24, 81, 0x00, "0A row=24 col=81 key=00"},
             Case{0xFF, 1, 1, 0xAB, "FF row=01 col=01 key=AB"},
         }) {
        EXPECT_EQ(CharKeyCaption(c.ch, c.row, c.col, c.key), c.text);
    }
}

// Ages are cut, not rounded: 59999 ms reads 59.9s, and only 60000 turns to minutes and seconds.
// From 3600000 ms on the text is fixed, also for a value beyond 32 bits. A negative age counts as
// zero. Each text is five characters wide.
TEST(StatusCaptions, ElapsedTimeBoundaries) {
    struct Case {
        Millis ms;
        const char* text;
    };
    for (const Case& c : {
             Case{0, "00.0s"},
             Case{1234, "01.2s"},
             Case{59999, "59.9s"},
             Case{60000, "01:00"},
             Case{125000, "02:05"},
             Case{3599999, "59:59"},
             Case{3600000, " >1h "},
             Case{Millis{1} << 40, " >1h "},
             Case{-7, "00.0s"},
         }) {
        EXPECT_EQ(ElapsedCaption(c.ms), c.text) << c.ms;
    }
}

TEST_F(StatusLineTest, Label1FollowsTheTextLayer) {
    // A is written at row 5, column 11, which moves the cursor on to column 12.
    Feed("\x1b[5;11HA");
    term.text.LastKey = 0x0D;
    EXPECT_EQ(Tick().Label(StatusField::CharKey).caption, "41 row=05 col=12 key=0D");
    term.text.LastKey = 0xFF;
    EXPECT_EQ(Tick().Label(StatusField::CharKey).caption, "41 row=05 col=12 key=\\n");
}

TEST_F(StatusLineTest, Label1SaysHowFarBackTheHistoryViewIs) {
    // On a 24-row screen the first 23 line feeds only move the cursor down, so 177 rows reach the
    // history, enough to scroll back 120.
    for (int i = 0; i < 200; ++i) Feed("x\r\n");
    term.history.ScrollView(120);
    StatusLabel l = Tick().Label(StatusField::CharKey);
    // The literal is split because a hex escape takes in all hex digits that follow; written as
    // one, \x92 would swallow the 120.
    EXPECT_EQ(l.caption,
              "\xe2\x88\x92"
              "120 lines");  // U+2212, the minus sign
    EXPECT_EQ(l.colour, kStatusYellow);
    term.history.ScrollView(-119);
    EXPECT_EQ(Tick().Label(StatusField::CharKey).caption,
              "\xe2\x88\x92"
              "1 line");
    term.history.ViewLive();
    l = Tick().Label(StatusField::CharKey);
    EXPECT_EQ(l.caption.substr(0, 2), "0A");
    EXPECT_EQ(l.colour, std::nullopt);
}

TEST_F(StatusLineTest, TimesCountFromTheirStampsOrFromAStuckCycle) {
    GoOnline();
    const Millis now = clock.Now();
    term.link.RxStamp = now - 1234;
    term.link.TxStamp = now - 125000;
    Tick();
    EXPECT_EQ(shown.Label(StatusField::RxAge), (StatusLabel{"01.2s", std::nullopt, true}));
    EXPECT_EQ(shown.Label(StatusField::TxAge), (StatusLabel{"02:05", std::nullopt, true}));

    // Stuck in a write since 400 ms ago: both count from the cycle start.
    term.link.CycleStamp = now - 400;
    term.link.TxBusy = true;
    Tick({.linkStalled = true});
    // The stamps of 1234 and 125000 ms ago no longer count: 400 ms gives 00.4s in both labels.
    // With TxBusy set the sending side is yellow and the receiving side lime.
    EXPECT_EQ(shown.Label(StatusField::RxAge), (StatusLabel{"00.4s", kStatusLime, true}));
    EXPECT_EQ(shown.Label(StatusField::TxAge), (StatusLabel{"00.4s", kStatusYellow, true}));

    // Stalled while offline still shows the times.
    term.link.LinkState = kOffline;
    Tick({.linkStalled = true});
    EXPECT_TRUE(shown.Label(StatusField::RxAge).visible);
    EXPECT_TRUE(shown.Label(StatusField::TxAge).visible);
    EXPECT_FALSE(shown.Label(StatusField::RxFill).visible);
}

// The window side of a tick: the status line as the pump hands it over.
class StatusWindow : public SessionWindow {
public:
    StatusWindow(Session& s, Clock& c, StatusLineView& v) : session(s), clock(c), view(v) {}
    void BlinkEvaluated(bool, bool) override { blink = true; }
    // Clears the blink flag after use, so that one evaluation counts for one status line only.
    // view refers to the fixture's shown, where the test reads the result.
    void UpdateStatusLine(int fill, bool stalled) override {
        const StatusInputs in{.now = clock.Now(), .linkStalled = stalled, .fillPercent = fill, .blinkEvaluated = blink};
        view = session.Status().NextStatusLine(in, view);
        blink = false;
    }
    Session& session;
    Clock& clock;
    StatusLineView& view;
    bool blink = false;
};

TEST_F(StatusLineTest, FillBandsAsThePumpSeesTheBacklog) {
    GoOnline();
    StatusWindow window(session, clock, shown);
    session.SetWindow(&window);
    struct Case {
        int32_t bytes;
        const char* text;
        Rgb colour;
    };
    // The edges fit a ring of 262144 bytes with the percentage cut down: 104857 * 100 / 262144 is
    // 39.9998, so 39%, and one byte more reaches 40%. One byte short of 262144 still reads 99%.
    for (const Case& c : {
             Case{26214, "09%", kStatusGrey},  // one byte short of a tenth
             Case{26215, "10%", kStatusAqua},
             Case{104857, "39%", kStatusAqua},
             Case{104858, "40%", kStatusYellow},
             Case{183501, "70%", kStatusRed},
             Case{262143, "99%", kStatusRed},
         }) {
        term.rings.DiscardRx();
        for (int32_t i = 0; i < c.bytes; ++i) term.rings.RxPut('x');
        term.pump.SetHold(true);  // keep the backlog where it is
        term.pump.MarkIdle(clock.Now());
        // Runs the pump, which reports fill and stall to the window through UpdateStatusLine;
        // shown changes only by that call.
        session.Ticks().Receive();
        EXPECT_EQ(shown.Label(StatusField::RxFill).caption, c.text);
        EXPECT_EQ(shown.Label(StatusField::RxFill).colour, c.colour) << c.text;
    }
    EXPECT_TRUE(term.text.DrawSuspended);
}

TEST_F(StatusLineTest, FillAndPasteColoursChangeOnlyWithTheirCaption) {
    GoOnline();
    term.escapes.Mark(clock.Now());
    Tick({.fillPercent = 5});
    EXPECT_EQ(shown.Label(StatusField::RxFill).colour, kStatusGrey);
    // A colour set by hand marks the label: the next tick has the same caption, 05%, and must
    // leave the red alone.
    shown.Label(StatusField::RxFill).colour = kStatusRed;
    Tick({.fillPercent = 5});
    EXPECT_EQ(shown.Label(StatusField::RxFill).colour, kStatusRed);

    EXPECT_EQ(shown.Label(StatusField::PasteSize).caption, "000000");
    EXPECT_EQ(shown.Label(StatusField::PasteSize).colour, kStatusAqua);
    // The mark is now 2000 ms old, which would make the counter lime, but the caption is still
    // 000000 and so the aqua stays.
    clock.Advance(2000);
    Tick();
    EXPECT_EQ(shown.Label(StatusField::PasteSize).colour, kStatusAqua);
    // Size 1 at position 1 gives 1 - 1 + 1, so the caption turns to [000001] and the colour is
    // worked out anew.
    term.paste.PasteText = "x";
    term.paste.PasteSize = 1;
    term.paste.PastePos = 1;
    Tick();
    EXPECT_EQ(shown.Label(StatusField::PasteSize).colour, kStatusLime);
}

// The counter is size - position + 1, so position 3 of 3 gives 1 and position 1 of 3 gives 3. The
// colour depends on the age of the mark: at 500 ms it is still aqua, at 501 lime. The caption
// changes between the two ticks, without which the lime would stay.
TEST_F(StatusLineTest, PasteCounter) {
    term.paste.PasteText = "abc";
    term.paste.PasteSize = 3;
    term.paste.PastePos = 3;
    term.escapes.Mark(clock.Now() - 501);
    Tick();
    EXPECT_EQ(shown.Label(StatusField::PasteSize), (StatusLabel{"[000001]", kStatusLime, true}));

    term.paste.PastePos = 1;
    term.escapes.Mark(clock.Now() - 500);
    Tick();
    EXPECT_EQ(shown.Label(StatusField::PasteSize), (StatusLabel{"[000003]", kStatusAqua, true}));

    EXPECT_EQ(PasteCaption(true, 5000000), "[999999]");
    EXPECT_EQ(PasteCaption(true, -4), "[000000]");
    EXPECT_EQ(PasteCaption(false, 12), "000000");
}

TEST_F(StatusLineTest, VisibilityOfflineOnlineAndLampTest) {
    Tick();
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false, false, false, false, false, false}));

    lampTest = true;
    Tick();
    EXPECT_EQ(Visible(), std::vector<bool>(8, true));
    EXPECT_EQ(shown.Label(StatusField::ModemLines).caption, "## lamp test ##");
    lampTest = false;

    const auto logPath = std::filesystem::path(::testing::TempDir()) / "vx_status_log.txt";
    ASSERT_TRUE(term.log.Open(logPath.string(), false));
    term.log.SetActive(true);
    term.paste.PasteSize = 10;
    term.paste.PastePos = 1;
    Tick();
    // The log and the paste turn on the sixth and seventh labels without a link; going online
    // brings the second to fifth and the eighth.
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false, false, false, true, true, false}));
    term.log.StopAndClose();
    std::filesystem::remove(logPath);
    term.paste.Cancel();

    GoOnline();
    Tick();
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, true, false, false, true}));
}

// The link note: shown while waiting offline; once the link is back it
// stays a while beside the time and fill fields and the online lamp, which
// it hides no longer. The lamp test shows the fields, not the note.
TEST_F(StatusLineTest, LinkNoteWhileWaitingAndJustAfterTheReconnect) {
    term.link.LinkNote = "waiting for /dev/ttyACM0";
    term.link.LinkNoteStamp = clock.Now();
    Tick();
    EXPECT_TRUE(shown.note.visible);
    EXPECT_EQ(shown.note.caption, "waiting for /dev/ttyACM0");
    EXPECT_EQ(shown.note.colour, kStatusYellow);
    clock.Advance(60000);
    Tick();
    EXPECT_TRUE(shown.note.visible) << "offline it stays as long as it is set";

    GoOnline();
    term.link.LinkNote = "reconnected /dev/ttyACM0";
    term.link.LinkNoteStamp = clock.Now();
    Tick();
    EXPECT_TRUE(shown.note.visible);
    EXPECT_EQ(shown.note.colour, kStatusLime);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, true, false, false, true}))
        << "the fields stay live beside the note";
    // Once exactly kLinkNoteOnlineMs has passed the note is gone, though LinkNote still holds its
    // text.
    clock.Advance(kLinkNoteOnlineMs);
    Tick();
    EXPECT_FALSE(shown.note.visible);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, true, false, false, true}));

    term.link.LinkNoteStamp = clock.Now();
    lampTest = true;
    Tick();
    EXPECT_FALSE(shown.note.visible);
    EXPECT_EQ(Visible(), std::vector<bool>(8, true));
}

// The terminal's own note stands over the link note for its few seconds,
// a newer one replacing it at once; then the link note is back. The fields
// stay while a note shows; the lamp test shows them without the note.
TEST_F(StatusLineTest, OwnNoteOverTheLinkNoteForItsTime) {
    term.link.LinkNote = "waiting for /dev/ttyACM0";
    term.link.LinkNoteStamp = clock.Now();
    session.Status().Note("break sent", "the line was held at space for 200 ms");
    Tick();
    EXPECT_TRUE(shown.note.visible);
    EXPECT_EQ(shown.note.caption, "break sent");
    EXPECT_EQ(shown.noteDetail, "the line was held at space for 200 ms");
    EXPECT_EQ(shown.note.colour, kStatusAqua);

    // Half the first note's time passes, then the second starts. At kStatusNoteMs - 1 after that
    // the first would have run out already; one more millisecond ends the second too.
    clock.Advance(kStatusNoteMs / 2);
    session.Status().Note("DTR on");
    Tick();
    EXPECT_EQ(shown.note.caption, "DTR on");
    EXPECT_EQ(shown.noteDetail, "");
    clock.Advance(kStatusNoteMs - 1);
    Tick();
    EXPECT_EQ(shown.note.caption, "DTR on") << "the newer note counts from its own start";
    clock.Advance(1);
    Tick();
    EXPECT_TRUE(shown.note.visible);
    EXPECT_EQ(shown.note.caption, "waiting for /dev/ttyACM0");
    EXPECT_EQ(shown.note.colour, kStatusYellow);

    term.link.LinkNote.clear();
    GoOnline();
    session.Status().Note("log started: /tmp/x.log");
    Tick();
    EXPECT_TRUE(shown.note.visible);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, true, false, false, true}))
        << "a note hides none of the fields";
    lampTest = true;
    Tick();
    EXPECT_FALSE(shown.note.visible);
    lampTest = false;
    clock.Advance(kStatusNoteMs);
    Tick();
    EXPECT_FALSE(shown.note.visible);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, true, false, false, true}));
}

TEST_F(StatusLineTest, ModemLinesFollowThePort) {
    GoOnline();
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "--- --- --- ---");  // no port to ask
    // A line that is on is written in capitals, one that is off in small letters. SetDtr and
    // SetRts change port.lines directly, so the next tick shows them.
    term.port = &port;
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "DTR RTS CTS DSR");
    port.SetDtr(false);
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "dtr RTS CTS DSR");
    port.lines.cts = false;
    port.SetRts(false);
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "dtr rts cts DSR");
    port.readable = false;
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "--- --- --- ---");
    port.readable = true;
    EXPECT_EQ(Tick().Label(StatusField::ModemLines).caption, "dtr rts cts DSR");
}

// A port that cannot read its lines says so once a connection, and not
// over the note that the link is back.
TEST_F(StatusLineTest, MissingModemLinesAreToldOnceNotOverTheLinkNote) {
    GoOnline();
    term.link.ModemLinesUntold = true;  // as opening the port leaves it
    term.port = &port;
    port.readable = false;
    term.link.LinkNote = "reconnected /dev/ttyACM0";
    term.link.LinkNoteStamp = clock.Now();
    Tick();
    // The link note still shows, so nothing is posted and the telling is put off. Once that note's
    // time is up, a single tick both posts the missing-lines note and shows it.
    EXPECT_FALSE(term.note.Shown(clock.Now()));
    clock.Advance(kLinkNoteOnlineMs);
    Tick();
    EXPECT_EQ(shown.note.caption, std::string(kNoModemLinesNote));
    EXPECT_EQ(shown.noteDetail, std::string(kNoModemLinesDetail));
    clock.Advance(kStatusNoteMs);
    Tick();
    EXPECT_FALSE(shown.note.visible) << "told once";
    EXPECT_EQ(shown.Label(StatusField::ModemLines).caption, "--- --- --- ---");

    term.link.ModemLinesUntold = true;  // as a new connection has it
    Tick();
    EXPECT_TRUE(shown.note.visible);
}

// While held, phases 0 and 2 give yellow and phase 1 lime, but only a tick with blinkEvaluated
// true changes the colour: phase 1 without it leaves the yellow of the tick before. Once released
// the lamp is lime in phase 2 as well.
TEST_F(StatusLineTest, OnlineLampFlashesWhileHeldOnlyWhenTheBlinkIsEvaluated) {
    GoOnline();
    term.pump.SetHold(true);
    EXPECT_EQ(Tick({.blinkEvaluated = true, .blinkPhase = 0}).Label(StatusField::OnlineLamp).colour, kStatusYellow);
    EXPECT_EQ(Tick({.blinkEvaluated = false, .blinkPhase = 1}).Label(StatusField::OnlineLamp).colour, kStatusYellow);
    EXPECT_EQ(Tick({.blinkEvaluated = true, .blinkPhase = 1}).Label(StatusField::OnlineLamp).colour, kStatusLime);
    EXPECT_EQ(Tick({.blinkEvaluated = true, .blinkPhase = 2}).Label(StatusField::OnlineLamp).colour, kStatusYellow);
    term.pump.SetHold(false);
    EXPECT_EQ(Tick({.blinkEvaluated = true, .blinkPhase = 2}).Label(StatusField::OnlineLamp).colour, kStatusLime);
    EXPECT_EQ(shown.Label(StatusField::OnlineLamp).caption, "online");
    EXPECT_EQ(shown.Label(StatusField::LogLamp), (StatusLabel{"logging", kStatusYellow, false}));
}

TEST_F(StatusLineTest, AnUnchangedStateGivesAnEqualView) {
    GoOnline();
    term.port = &port;
    term.link.RxStamp = clock.Now();
    term.link.TxStamp = clock.Now();
    const StatusLineView first = Tick();
    // The clock has not moved, so the whole view compares equal. 100 ms later the receive age goes
    // from 00.0s to 00.1s while the fill label stays.
    EXPECT_EQ(Tick(), first);
    clock.Advance(100);
    const StatusLineView later = Tick();
    EXPECT_NE(later.Label(StatusField::RxAge), first.Label(StatusField::RxAge));
    EXPECT_EQ(later.Label(StatusField::RxFill), first.Label(StatusField::RxFill));
}

}  // namespace
}  // namespace vx
