/*
 * Checks that mouse input turns into the right bytes for the device. A test hands pixel positions
 * to the mouse object, which works out a 1-based cell and, if the mode word and the terminal's
 * state allow, queues a report that the test collects with Sent(). The wheel takes another path:
 * it sends cursor keys at the live screen and moves the history view while that is scrolled back.
 * Mode word, link state and history position are shared with the terminal, so tests set them
 * before the event and loops put them back between cases.
 */
#include <functional>

#include "support/engine_keys_support.h"

namespace vx::test {
namespace {

class MouseTest : public InputTest {
protected:
    // Starts online in a mode that reports both press and release, so a test that expects silence
    // has to switch something off first.
    MouseTest() {
        GoOnline();
        term.vt.MouseModes = 0x0010;
    }
    // Pixel position inside the cell (col, row), a little off its corner.
    static int X(int col) { return (col - 1) * Terminal::kDefaultCellWidth + 3; }
    static int Y(int row) { return (row - 1) * Terminal::kDefaultCellHeight + 5; }
    void Press(int col, int row, Modifiers mods = kNone, MouseButton b = MouseButton::Left) {
        mouse.MouseDown(MouseSource::Screen, b, mods, X(col), Y(row));
    }
    void ReleaseAt(int col, int row, Modifiers mods = kNone, MouseButton b = MouseButton::Left) {
        mouse.MouseUp(MouseSource::Screen, b, mods, X(col), Y(row));
    }
};

// The low byte of the word picks the protocol: 0x0010 reports press and release with modifiers,
// 0x0001 the press alone without them. The high byte picks the form of the numbers. A word with no
// protocol bit, or with both, reports nothing.
TEST_F(MouseTest, ReportsForEveryModeWord) {
    const struct {
        uint16_t modes;
        Modifiers mods;
        int col, row;
        // In the byte form each value has 32 added: Ctrl+Alt at 80,24 gives 32+16+8 = 0x38, then
        // 80+32 = 0x70 and 24+32 = 0x38. A release there uses button 3, hence 0x3b. The "<" form
        // keeps the button number and marks the release by a final "m" instead.
        std::string press, release;
    } cases[] = {
        {0x0010, kNone, 1, 1, "\x1b[M\x20\x21\x21", "\x1b[M\x23\x21\x21"},
        {0x0010, kCtrlAlt, 80, 24, "\x1b[M\x38\x70\x38", "\x1b[M\x3b\x70\x38"},
        {0x0001, kNone, 3, 2, "\x1b[M \x23\x22", ""},
        {0x0001, kShift, 3, 2, "\x1b[M \x23\x22", ""},
        {0x0110, kCtrl, 80, 24, "\x1b[<16;80;24M", "\x1b[<16;80;24m"},
        {0x0110, kNone, 1, 1, "\x1b[<0;1;1M", "\x1b[<0;1;1m"},
        {0x0101, kAlt, 7, 9, "\x1b[<0;7;9M", ""},
        {0x1010, kShift, 10, 5, "\x1b[36;10;5M", "\x1b[39;10;5M"},
        {0x1010, Modifiers{.shift = true, .alt = true, .ctrl = true}, 2, 3, "\x1b[60;2;3M", "\x1b[63;2;3M"},
        {0x1001, kCtrl, 10, 5, "\x1b[32;10;5M", ""},
        {0x0100, kNone, 1, 1, "", ""},
        {0x1000, kNone, 1, 1, "", ""},
        {0x1100, kNone, 1, 1, "", ""},
        {0x0011, kNone, 1, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.modes << std::dec << " at " << c.col << "," << c.row);
        term.vt.MouseModes = c.modes;
        Press(c.col, c.row, c.mods);
        // Sent() returns just what was queued since its last call, so press and release are
        // compared separately.
        EXPECT_EQ(Sent(), c.press);
        ReleaseAt(c.col, c.row, c.mods);
        EXPECT_EQ(Sent(), c.release);
    }
}

TEST_F(MouseTest, ModesComeFromTheDevicesSequences) {
    term.vt.MouseModes = 0;
    Feed("\x1b[?1000h\x1b[?1006h");
    Press(4, 2, kCtrl);
    EXPECT_EQ(Sent(), "\x1b[<16;4;2M");
    Feed("\x1b[?1000l");
    Press(4, 2);
    EXPECT_EQ(Sent(), "") << "an encoding without a protocol reports nothing";
}

TEST_F(MouseTest, ReleaseIsReportedWhereTheButtonGoesUp) {
    Press(2, 2);
    ReleaseAt(9, 4);
    EXPECT_EQ(Sent(), "\x1b[M\x20\x22\x22\x1b[M\x23\x29\x24");
}

// The cell is the pixel divided by the cell size, plus 1. Integer division drops the fraction
// toward zero, so -3 still lands in column 1 while a full cell to the left gives column 0, outside
// the 80 by 24 screen. MouseCol and MouseRow are updated even when no report goes out.
TEST_F(MouseTest, CellDivisionTruncatesTowardZero) {
    const int cw = Terminal::kDefaultCellWidth, ch = Terminal::kDefaultCellHeight;
    const struct {
        int x, y;
        bool reported;
        int col, row;
    } cases[] = {
        {0, 0, true, 1, 1},         {-3, -5, true, 1, 1},  // dragged a few pixels off the top-left: still cell 1
        {-cw, 0, false, 0, 1},      {0, -ch, false, 1, 0},      {80 * cw - 1, 24 * ch - 1, true, 80, 24},
        {80 * cw, 0, false, 81, 1}, {0, 24 * ch, false, 1, 25},
    };
    // The decimal form lets the expected text be built straight from the cell numbers.
    term.vt.MouseModes = 0x0110;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        mouse.MouseUp(MouseSource::Screen, MouseButton::Left, kNone, c.x, c.y);
        EXPECT_EQ(mouse.MouseCol, c.col);
        EXPECT_EQ(mouse.MouseRow, c.row);
        const std::string expected = "\x1b[<0;" + std::to_string(c.col) + ";" + std::to_string(c.row) + "m";
        EXPECT_EQ(Sent(), c.reported ? expected : "");
    }
}

// For an event from the cursor block the pixel position is ignored and the cursor's own cell is
// used: 12+32 = 0x2c, 7+32 = 0x27.
TEST_F(MouseTest, TheCursorBlockReportsTheCursorCell) {
    term.text.SetCursor(12, 7);
    mouse.MouseDown(MouseSource::CursorBlock, MouseButton::Left, kNone, 1, 1);
    EXPECT_EQ(Sent(), "\x1b[M\x20\x2c\x27");
    // 69 characters from column 12 leave the cursor at 81, one past the last column.
    Feed(std::string(80 - 11, 'x'));  // to the pending-wrap column
    ASSERT_EQ(term.text.CursorCol, 81);
    mouse.MouseDown(MouseSource::CursorBlock, MouseButton::Left, kNone, 1, 1);
    EXPECT_EQ(Sent(), "\x1b[M\x20\x70\x27") << "column 81 reports as 80";
}

TEST_F(MouseTest, GatesStopEveryReport) {
    // Each entry puts one obstacle in place on an otherwise reporting terminal. A new entry also
    // needs its undo at the end of the loop, or it would silence the entries after it.
    const std::pair<const char*, std::function<void()>> gates[] = {
        {"offline", [this] { term.link.LinkState = kOffline; }},
        {"no mode", [this] { term.vt.MouseModes = 0; }},
        {"paste", [this] { StartPaste(); }},
        {"send request", [this] { term.pump.Transfers.Announce(TransferKind::Send); }},
        {"receive request", [this] { term.pump.Transfers.Announce(TransferKind::Receive); }},
        {"select view", [this] { actions.selectView = true; }},
    };
    for (const auto& g : gates) {
        SCOPED_TRACE(g.first);
        g.second();
        Press(5, 5);
        ReleaseAt(5, 5);
        // The wheel ignores the mode word; every other gate holds it too.
        if (std::string_view(g.first) != "no mode") mouse.MouseWheel(kNone, 120);
        EXPECT_EQ(Sent(), "");
        // Back to a reporting terminal for the next gate.
        GoOnline();
        term.vt.MouseModes = 0x0010;
        term.paste.Cancel();
        term.pump.Transfers = {};
        actions.selectView = false;
    }
    // Shows that the terminal reports again after the last reset, so the silence above came from
    // the gates.
    Press(5, 5);
    EXPECT_FALSE(Sent().empty());
}

TEST_F(MouseTest, OnlyTheLeftButtonReportsAndTheRightOpensTheMenu) {
    for (MouseButton b : {MouseButton::Right, MouseButton::Middle, MouseButton::Extra}) {
        Press(5, 5, kNone, b);
        ReleaseAt(5, 5, kNone, b);
    }
    EXPECT_EQ(Sent(), "");
    // Press and release of three buttons leave a single call, the right button's menu.
    EXPECT_EQ(actions.calls, std::vector<std::string>{"popup"});
    term.link.LinkState = kOffline;
    Press(5, 5, kNone, MouseButton::Right);
    EXPECT_EQ(actions.calls.size(), 2u) << "the menu opens in any link state";
}

TEST_F(MouseTest, MotionOnlyTracksTheCell) {
    mouse.MouseMove(MouseSource::Screen, kNone, X(30), Y(12));
    EXPECT_EQ(std::make_pair(mouse.MouseCol, mouse.MouseRow), std::make_pair(30, 12));
    EXPECT_EQ(Sent(), "");
}

// Only the sign of the delta counts here, so 360 sends one key just as 120 does. Shift swaps up
// and down for left and right, Ctrl changes nothing, and a zero delta counts as handled but sends
// nothing.
TEST_F(MouseTest, WheelSendsOneCursorKeyPerEvent) {
    term.vt.MouseModes = 0;  // the wheel does not depend on the mode
    const struct {
        Modifiers mods;
        int delta;
        const char* sent;
    } cases[] = {
        {kNone, 120, "\x1b[A"}, {kNone, -120, "\x1b[B"}, {kShift, 360, "\x1b[D"}, {kShift, -1, "\x1b[C"},
        {kShift, 0, ""},        {kCtrl, 120, "\x1b[A"},  {kNone, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(mouse.MouseWheel(c.mods, c.delta));
        EXPECT_EQ(Sent(), c.sent) << c.delta;
    }
    for (int i = 0; i < 3; ++i) mouse.MouseWheel(kNone, 120);
    EXPECT_EQ(Sent(), "\x1b[A\x1b[A\x1b[A");
}

// While the view is back (a Shift key took it there) the wheel moves it,
// with Shift or without: three lines a notch, a fine wheel's small steps
// adding up. At the live screen it is the cursor keys again.
TEST_F(MouseTest, WheelMovesTheHistoryViewThreeLinesANotchWhileItIsBack) {
    // The cursor ends on the 61st line, and 61 less the 24 on screen leaves 37.
    for (int i = 0; i < 60; ++i) Feed("line\r\n");  // 37 rows in the history
    for (Modifiers mods : {kShift, kNone}) {
        term.history.ScrollView(1);
        // From 1 back, 120 adds three lines and gives 4. The three steps of 15 make 45, so the
        // line is gained on the third. The last two steps run past either end and stop at 37 and
        // 0.
        const struct {
            int delta;
            int back;
        } steps[] = {
            {120, 4},   {240, 10},   {-120, 7}, {40, 8}, {15, 8}, {15, 8}, {15, 9},  // a fine wheel: 40 units a line
            {1200, 37}, {-12000, 0},
        };
        for (const auto& s : steps) {
            EXPECT_TRUE(mouse.MouseWheel(mods, s.delta));
            EXPECT_EQ(term.history.ViewBack(), s.back) << s.delta;
        }
        EXPECT_EQ(Sent(), "");
        mouse.MouseWheel(mods, 120);
        // Back at the live screen, a wheel up sends a key and does not scroll into the history
        // again.
        EXPECT_EQ(Sent(), mods.shift ? "\x1b[D" : "\x1b[A");
        EXPECT_FALSE(term.history.ViewScrolledBack());
    }
}

TEST_F(MouseTest, PlainWheelMovesTheViewWhileItIsBack) {
    for (int i = 0; i < 60; ++i) Feed("line\r\n");
    term.history.ScrollView(6);
    // -240 is six lines, exactly the distance left to the live screen.
    for (const auto& [delta, back] : {std::pair{120, 9}, std::pair{-120, 6}, std::pair{-240, 0}}) {
        EXPECT_TRUE(mouse.MouseWheel(kNone, delta));
        EXPECT_EQ(term.history.ViewBack(), back) << delta;
    }
    EXPECT_EQ(Sent(), "");
    mouse.MouseWheel(kNone, -120);
    EXPECT_EQ(Sent(), "\x1b[B");
    mouse.MouseWheel(kNone, 120);
    EXPECT_EQ(Sent(), "\x1b[A");
    EXPECT_FALSE(term.history.ViewScrolledBack());
}

TEST_F(MouseTest, WheelLeavesTheSelectViewItsOwnScrolling) {
    actions.selectView = true;
    // False leaves the event to the select view, which does its own scrolling.
    EXPECT_FALSE(mouse.MouseWheel(kNone, 120));
    term.link.LinkState = kOffline;
    actions.selectView = false;
    EXPECT_TRUE(mouse.MouseWheel(kNone, 120)) << "handled, though offline nothing is sent or shown";
    EXPECT_EQ(RowText(1), "");
}

}  // namespace
}  // namespace vx::test
