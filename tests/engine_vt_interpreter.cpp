/*
 * Feeds escape sequences to a terminal and checks their effect on cursor, screen, margins, text
 * style, modes and the bytes sent back. After an ESC the interpreter collects bytes, with
 * EscActive set, until the sequence is accepted and carried out or refused; a refused one appears
 * on the screen as text without its ESC. The table tests build a new terminal for each case and
 * pass the bytes to RouteByte, while the others use the fixture's terminal and build on the state
 * left by earlier feeds. An empty row therefore often serves as proof that a sequence was
 * accepted.
 */
#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

class VtTest : public TerminalTest {
protected:
    // Puts the cursor at (col, row) without going through the interpreter.
    void At(int col, int row) { term.text.SetCursor(col, row); }
};

struct MoveCase {
    const char* name;
    int startCol, startRow;
    int top, bottom;
    // Where D or E follows ESC the literal is split in two, since both are hex digits and would be
    // read as part of the \x1b escape.
    std::string seq;
    int col, row;
};

TEST_F(VtTest, CursorMovementTable) {
    // A margin stops the cursor only when it starts on the inner side: up from row 7 stops at top
    // margin 5, but up from row 3 runs on to row 1, and down from row 21 passes bottom margin 20
    // and reaches 24. Adding the count 2147483647 to row 5 would not fit a 32-bit int, yet the
    // result must be row 24.
    const MoveCase cases[] = {
        {"home", 30, 10, 1, 24, "\x1b[H", 1, 1},
        {"row only", 30, 10, 1, 24, "\x1b[5H", 1, 5},
        {"empty row field", 30, 10, 1, 24, "\x1b[;10H", 10, 1},
        {"f is H", 1, 1, 1, 24, "\x1b[3;4f", 4, 3},
        {"position clamps", 1, 1, 1, 24, "\x1b[99;999H", 80, 24},
        {"overflowing field counts as 0", 1, 1, 1, 24, "\x1b[99999999999;2H", 2, 1},
        {"up with 0 moves one", 5, 10, 1, 24, "\x1b[0A", 5, 9},
        {"up with none moves one", 5, 10, 1, 24, "\x1b[A", 5, 9},
        {"up stops at top margin", 5, 7, 5, 20, "\x1b[10A", 5, 5},
        {"up above region goes to row 1", 5, 3, 5, 20, "\x1b[10A", 5, 1},
        {"up above region by exactly one more row", 5, 3, 5, 20, "\x1b[4A", 5, 1},
        {"down stops at bottom margin", 5, 10, 5, 20, "\x1b[30B", 5, 20},
        {"down below region", 5, 21, 5, 20, "\x1b[30B", 5, 24},
        {"forward stops at 80", 70, 1, 1, 24, "\x1b[20C", 80, 1},
        {"back stops at 1", 5, 1, 1, 24, "\x1b[9D", 1, 1},
        {"back from column 2 by 3", 2, 1, 1, 24, "\x1b[3D", 1, 1},
        {"huge count", 5, 5, 1, 24, "\x1b[2147483647B", 5, 24},
        {"index at bottom margin stays", 4, 20, 5, 20,
         "\x1b"
         "D",
         4, 20},
        {"next line", 4, 10, 1, 24,
         "\x1b"
         "E",
         1, 11},
        {"reverse index", 4, 10, 1, 24, "\x1bM", 4, 9},
    };
    for (const auto& c : cases) {
        Terminal t(clock, host);
        // Margins and start position are set directly, so a case depends on no sequence but its
        // own.
        t.text.ScrollTop = c.top;
        t.text.ScrollBottom = c.bottom;
        t.text.SetCursor(c.startCol, c.startRow);
        for (char ch : c.seq) t.pump.RouteByte(static_cast<uint8_t>(ch));
        EXPECT_EQ(t.text.CursorCol, c.col) << c.name;
        EXPECT_EQ(t.text.CursorRow, c.row) << c.name;
        // The sequence must be finished, not still waiting for more bytes.
        EXPECT_FALSE(t.vt.EscActive) << c.name;
    }
}

TEST_F(VtTest, RejectedSequencesShowAsText) {
    // Each pair holds the bytes sent and the text then expected in row 1. In the case with two
    // ESCs the second starts no new sequence: its "[2J" is shown too and erases nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[1;2;3H", "[1;2;3H"},
        {"\x1b[1;2A", "[1;2A"},
        {"\x1b[5n", "[5n"},
        {"\x1b[?7h", "[?7h"},
        {"\x1b[?1000;1006h", "[?1000;1006h"},
        {"\x1b(B", "(B"},
        {"\x1b"
         "c",
         "c"},
        {"\x1b[3J", "[3J"},
        {"\x1b[?m", "[?m"},
        {"\x1b[5r", "[5r"},
        {"\x1b[1;2;3r", "[1;2;3r"},
        {"\x1b[1\x1b[2J", "[1[2J"},
        {"\x1b[z", "[z"},
    };
    for (const auto& [seq, shown] : cases) {
        Terminal t(clock, host);
        for (char ch : seq) t.pump.RouteByte(static_cast<uint8_t>(ch));
        std::string row(t.text.GridRow(1));
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole string is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        // The message leaves out the ESC, so that printing it does not act on the console.
        EXPECT_EQ(row, shown) << "sequence " << seq.substr(1);
        EXPECT_FALSE(t.vt.EscActive);
    }
}

TEST_F(VtTest, SequenceLimitRejectsAt251stByte) {
    std::string seq = "\x1b[" + std::string(248, '1');  // 250 bytes, still collecting
    Feed(seq);
    EXPECT_TRUE(term.vt.EscActive);
    EXPECT_EQ(RowText(1), "");
    Feed("2");
    EXPECT_FALSE(term.vt.EscActive);
    EXPECT_EQ(Row(1), "[" + std::string(79, '1'));
    EXPECT_EQ(Row(2), std::string(80, '1'));
    // The refused sequence shows 250 characters: '[', 248 ones and the 2. Three full rows take 240
    // of them, leaving nine ones and the 2 for row 4.
    EXPECT_EQ(RowText(4), std::string(248 - 79 - 160, '1') + "2");
}

TEST_F(VtTest, EraseInDisplayAndLine) {
    // Filling row 24 scrolls nothing, because the wrap waits for a next character that never
    // comes.
    for (int r = 1; r <= 24; ++r) Feed("\x1b[" + std::to_string(r) + "H" + std::string(80, '#'));
    // Erasing to the end includes the cursor's own cell, so 39 characters stay in row 12.
    Feed("\x1b[12;40H\x1b[J");
    EXPECT_EQ(RowText(12), std::string(39, '#'));
    EXPECT_EQ(RowText(13), "");
    EXPECT_EQ(RowText(11).size(), 80u);
    // Erasing from the start includes the cursor's cell as well: ten blanks, not nine.
    Feed("\x1b[5;10H\x1b[1J");
    EXPECT_EQ(RowText(4), "");
    EXPECT_EQ(Row(5), std::string(10, ' ') + std::string(70, '#'));
    Feed("\x1b[6;10H\x1b[1K");
    EXPECT_EQ(Row(6), std::string(10, ' ') + std::string(70, '#'));
    Feed("\x1b[7;10H\x1b[K");
    EXPECT_EQ(RowText(7), std::string(9, '#'));
    Feed("\x1b[8;10H\x1b[2K");
    EXPECT_EQ(RowText(8), "");
    // X blanks columns 10 to 14 in place and shifts nothing: 9 + 5 + 66 = 80.
    Feed("\x1b[9;10H\x1b[5X");
    EXPECT_EQ(Row(9), std::string(9, '#') + std::string(5, ' ') + std::string(66, '#'));
    Feed("\x1b[2J");
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(RowText(r), "");
    // Erasing does not move the cursor; it is still where the last H put it.
    EXPECT_EQ(Cursor(), (std::pair{10, 9}));
}

TEST_F(VtTest, InsertAndDeleteLinesInsideRegionOnly) {
    for (int r = 1; r <= 24; ++r) Feed("\x1b[" + std::to_string(r) + "HL" + std::to_string(r));
    // Row 22 lies below the region, so inserting lines there must change nothing.
    Feed("\x1b[1;20r\x1b[22;1H\x1b[3L");
    EXPECT_EQ(RowText(10), "L10");
    EXPECT_EQ(RowText(20), "L20");
    // Three blank rows push L10 down to row 13 and L17 to row 20; L18 to L20 drop out at the
    // bottom margin, and L21 stays.
    Feed("\x1b[10;1H\x1b[3L");
    EXPECT_EQ(RowText(10), "");
    EXPECT_EQ(RowText(12), "");
    EXPECT_EQ(RowText(13), "L10");
    EXPECT_EQ(RowText(20), "L17");
    EXPECT_EQ(RowText(21), "L21");
    Feed("\x1b[20;1H\x1b[M");
    EXPECT_EQ(RowText(20), "");
    EXPECT_EQ(RowText(19), "L16");
    // A huge count is bounded and gives the same screen as enough repeats.
    Feed("\x1b[5;1H\x1b[2147483647M");
    for (int r = 5; r <= 20; ++r) EXPECT_EQ(RowText(r), "") << r;
    EXPECT_EQ(RowText(4), "L4");
    EXPECT_EQ(RowText(21), "L21");
}

TEST_F(VtTest, InsertAndDeleteCharacters) {
    Feed("abcdefghij\x1b[1;3H\x1b[2P");
    EXPECT_EQ(RowText(1), "abefghij");
    // The deletion left the cursor in column 3, so the two blanks go in there.
    Feed("\x1b[2@");
    EXPECT_EQ(RowText(1), "ab  efghij");
    // A count beyond the end of the row clears from the cursor on and leaves "ab".
    Feed("\x1b[999999999P");
    EXPECT_EQ(RowText(1), "ab");
}

TEST_F(VtTest, CursorReportOnlyOnlineAndNotPasting) {
    // Ends in row 3 with the wrap pending. The report gives the row first and the column as 81,
    // not cut back to 80.
    Feed(std::string(80, 'x') + "\r\n\n" + std::string(80, 'y'));
    Feed("\x1b[6n");
    EXPECT_EQ(Sent(), "");
    GoOnline();
    Feed("\x1b[6n");
    EXPECT_EQ(Sent(), "\x1b[3;81R");
    // A paste position other than 0 stands for a paste under way, during which no report is sent.
    term.paste.PastePos = 1;
    Feed("\x1b[6n");
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(RowText(4), "");  // accepted each time, nothing shown
}

TEST_F(VtTest, ScrollRegionSetting) {
    struct Case {
        std::string seq;
        int top, bottom;
    };
    // A top that is not above the bottom, as in 5;5, gives the full screen; 0 and 99 are brought
    // to 1 and 24.
    const Case cases[] = {
        {"\x1b[5;20r", 5, 20}, {"\x1b[r", 1, 24}, {"\x1b[5;5r", 1, 24}, {"\x1b[0;99r", 1, 24}, {"\x1b[;r", 1, 24},
    };
    for (const auto& c : cases) {
        Terminal t(clock, host);
        // Starts away from the corner so that the move to column 1, row 1 shows in every case.
        t.text.SetCursor(7, 7);
        for (char ch : c.seq) t.pump.RouteByte(static_cast<uint8_t>(ch));
        EXPECT_EQ(t.text.ScrollTop, c.top) << c.seq.substr(1);
        EXPECT_EQ(t.text.ScrollBottom, c.bottom) << c.seq.substr(1);
        EXPECT_EQ(t.text.CursorCol, 1);
        EXPECT_EQ(t.text.CursorRow, 1);
    }
}

TEST_F(VtTest, SelectGraphicRendition) {
    Feed("\x1b[1;31;44m");
    EXPECT_EQ(term.text.TextStyle, kStyleBold);
    EXPECT_EQ(term.text.FgIndex, 1);
    EXPECT_EQ(term.text.BgIndex, 4);
    // The 38;5;200 is accepted without effect: the foreground stays 1, and its 5 and 200 change
    // nothing either.
    Feed("\x1b[2;4;7m\x1b[38;5;200m");
    EXPECT_TRUE(term.text.DimText);
    EXPECT_TRUE(term.text.ReverseVideo);
    EXPECT_EQ(term.text.TextStyle, kStyleBold | kStyleUnderline);
    EXPECT_EQ(term.text.FgIndex, 1);
    Feed("\x1b[39;49m");
    EXPECT_EQ(term.text.FgIndex, 7);
    EXPECT_EQ(term.text.BgIndex, 0);
    // Three spellings of the reset: an empty field counts as 0.
    for (std::string reset : {"\x1b[m", "\x1b[0m", "\x1b[;m"}) {
        Feed("\x1b[1;2;7;32;45m" + reset);
        EXPECT_EQ(term.text.TextStyle, 0) << reset.substr(1);
        EXPECT_FALSE(term.text.DimText);
        EXPECT_FALSE(term.text.ReverseVideo);
        EXPECT_EQ(term.text.FgIndex, term.text.DefaultFg);
        EXPECT_EQ(term.text.BgIndex, 0);
    }
    EXPECT_EQ(RowText(1), "");
}

TEST_F(VtTest, ModesAndMouseModeWord) {
    // The low byte holds mode 9 (0x01) or 1000 (0x10), the high byte 1006 (0x01) or 1015 (0x10).
    // Setting a mode replaces the other one in its byte, and resetting clears only the mode named,
    // so ?9l leaves 1000 set.
    Feed("\x1b[?1000h\x1b[?9h");
    EXPECT_EQ(term.vt.MouseModes, 0x0001);
    Feed("\x1b[?1006h");
    EXPECT_EQ(term.vt.MouseModes, 0x0101);
    Feed("\x1b[?1015h");
    EXPECT_EQ(term.vt.MouseModes, 0x1001);
    Feed("\x1b[?1000h\x1b[?9l");
    EXPECT_EQ(term.vt.MouseModes, 0x1010);
    Feed("\x1b[?1000l\x1b[?1015l");
    EXPECT_EQ(term.vt.MouseModes, 0);
    Feed("\x1b[4h\x1b[?25l");
    EXPECT_TRUE(term.text.InsertMode);
    EXPECT_FALSE(term.text.CursorEnabled);
    Feed("\x1b[4l\x1b[?25h");
    EXPECT_FALSE(term.text.InsertMode);
    EXPECT_TRUE(term.text.CursorEnabled);
}

TEST_F(VtTest, SaveAndRestoreCursorOnce) {
    // ESC 7 saves position, colours and style, and ESC 8 brings them back over the reset in
    // between. The literals are split because 7 and 8 are hex digits.
    Feed(
        "\x1b[5;6H\x1b[1;33;41m\x1b"
        "7\x1b[m\x1b[20;30H\x1b"
        "8");
    EXPECT_EQ(Cursor(), (std::pair{6, 5}));
    EXPECT_EQ(term.text.FgIndex, 3);
    EXPECT_EQ(term.text.BgIndex, 1);
    EXPECT_EQ(term.text.TextStyle, kStyleBold);
    // The first restore used up the saved state, so this one leaves the cursor at column 30, row
    // 20.
    Feed(
        "\x1b[20;30H\x1b"
        "8");
    EXPECT_EQ(Cursor(), (std::pair{30, 20}));
}

TEST_F(VtTest, EnqInsideSequenceIsAnsweredAndSequenceContinues) {
    GoOnline();
    term.text.SetCursor(3, 3);
    // The ENQ is answered with ACK at once, and "2J" still completes the sequence. Without the
    // split the 2 would join the \x05 escape.
    Feed(
        "\x1b[\x05"
        "2J");
    EXPECT_EQ(Sent(), "\x06");
    EXPECT_FALSE(term.vt.EscActive);
    term.paste.PastePos = 1;
    Feed("\x05");
    EXPECT_EQ(Sent(), "");
}

TEST_F(VtTest, AcceptedSequenceSetsEscStamp) {
    clock.Advance(1234);
    Feed("\x1b[H");
    EXPECT_EQ(term.escapes.At(), clock.Now());
    // Moves the clock on, so that a stamp wrongly set by the refused sequence would equal the new
    // time and be noticed.
    clock.Advance(10);
    Feed("\x1b[q");
    EXPECT_NE(term.escapes.At(), clock.Now());
}

}  // namespace
}  // namespace vx::test
