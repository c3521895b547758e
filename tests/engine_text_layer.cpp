/*
 * Feeds bytes to a terminal and checks what the text layer leaves behind: cursor, character grid,
 * coloured surface cells, bell count and log file. Bytes go straight into the layer by PutChar,
 * through the receive pump, or by the fixture's Feed, which also obeys escape sequences. Text
 * positions count from 1 and surface positions from 0; column 81 means the row is full and the
 * next character wraps. Steps within a test build on the screen left by the steps before, so their
 * order matters.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/terminal_fixture.h"

namespace vx::test {
namespace {

class TextLayerTest : public TerminalTest {};

struct CursorCase {
    const char* name;
    std::string bytes;
    int col, row;
};

TEST_F(TextLayerTest, CursorMovementTable) {
    const std::string eighty(80, 'x');
    // TAB writes spaces up to the next stop. 79 characters leave the cursor in column 80, so a
    // single space fills the row and gives 81; from 81 the TAB wraps first, writes 8 spaces in row
    // 2 and ends in column 9.
    const CursorCase cases[] = {
        {"80 characters leave the pending-wrap column", eighty, 81, 1},
        {"the 81st wraps to the next row", eighty + "y", 2, 2},
        {"LF at pending wrap keeps column 81, next char wraps again", eighty + "\ny", 2, 3},
        {"CR LF at pending wrap", eighty + "\r\ny", 2, 2},
        {"TAB from column 1", "\t", 9, 1},
        {"TAB from column 80", std::string(79, 'a') + "\t", 81, 1},
        {"TAB in column 81 wraps then writes 8", eighty + "\t", 9, 2},
        {"BS in column 1", "\b", 1, 1},
        {"BS in column 81", eighty + "\b", 80, 1},
        {"VT and FF move down like LF", "ab\v\f", 3, 3},
        {"controls without effect", std::string("\x01\x02\x0e\x1f\x11", 5), 1, 1},
        {"LF stops at row 24", std::string(30, '\n'), 1, 24},
    };
    for (const auto& c : cases) {
        // A new terminal for each case, so that every row of the table starts at column 1, row 1.
        Terminal fresh(clock, host);
        for (char ch : c.bytes) fresh.text.PutChar(static_cast<uint8_t>(ch));
        EXPECT_EQ(fresh.text.CursorCol, c.col) << c.name;
        EXPECT_EQ(fresh.text.CursorRow, c.row) << c.name;
    }
}

// A board that ends its lines with a bare LF: a staircase, unless LF also
// returns the carriage; then LF alone starts the next line, VT and FF still
// only move down, the reset keeps the choice and the log keeps the bare LF.
TEST_F(TextLayerTest, LfAlsoReturnsTheCarriageWhenAsked) {
    Feed("line 1\nline 2\n");
    EXPECT_EQ(RowText(2), "      line 2");

    Terminal t(clock, host);
    t.text.LfReturnsCarriage = true;
    const auto feed = [&t](std::string_view s) {
        for (char ch : s) t.pump.Receive(static_cast<uint8_t>(ch));
    };
    feed("line 1\nline 2\n");
    EXPECT_EQ(t.text.GridRow(1).substr(0, 7), "line 1 ");
    EXPECT_EQ(t.text.GridRow(2).substr(0, 7), "line 2 ");
    EXPECT_EQ(t.text.CursorCol, 1);
    EXPECT_EQ(t.text.CursorRow, 3);
    feed("ab\v");
    EXPECT_EQ(t.text.CursorCol, 3);
    t.ResetTerminal(false);
    EXPECT_TRUE(t.text.LfReturnsCarriage);
}

TEST_F(TextLayerTest, WrapPutsCharacterInNextRow) {
    // LF moves down to row 2 but leaves the wrap pending, so 'y' wraps once more and lands in row
    // 3.
    Feed(std::string(80, 'x') + "\ny");
    EXPECT_EQ(RowText(1), std::string(80, 'x'));
    EXPECT_EQ(RowText(2), "");
    EXPECT_EQ(RowText(3), "y");
}

TEST_F(TextLayerTest, TabWritesSpacesOverText) {
    Feed("abcdefghij\r\t");
    EXPECT_EQ(RowText(1), "        ij");
}

TEST_F(TextLayerTest, ScrollRegionLineFeeds) {
    // The H ends the cursor sequence; the L after it is the first character of the row's label.
    for (int r = 1; r <= 24; ++r) Feed("\x1b[" + std::to_string(r) + "HL" + std::to_string(r));
    // Setting the region homes the cursor, so it is moved to the bottom margin afterwards. The LF
    // there scrolls rows 5 to 20 only: L5 is lost, L6 moves into row 5 and row 20 becomes blank.
    Feed("\x1b[5;20r\x1b[20;1H\n");
    EXPECT_EQ(Cursor(), (std::pair{1, 20}));
    EXPECT_EQ(RowText(4), "L4");
    EXPECT_EQ(RowText(5), "L6");
    EXPECT_EQ(RowText(19), "L20");
    EXPECT_EQ(RowText(20), "");
    EXPECT_EQ(RowText(21), "L21");
    // Below the region: down to 24, then no scroll at all.
    Feed("\x1b[22;1H");  // leaves the region unchanged
    Feed("\n\n\n");
    EXPECT_EQ(Cursor(), (std::pair{1, 24}));
    EXPECT_EQ(RowText(24), "L24");
    EXPECT_EQ(RowText(5), "L6");
}

TEST_F(TextLayerTest, FullScreenScrollMovesSurfaceRows) {
    term.text.FgIndex = 1;
    Feed("top\r\n");
    term.text.FgIndex = 2;
    // From row 2, 22 line feeds reach row 24 and the 23rd scrolls the screen by one row.
    for (int i = 0; i < 23; ++i) Feed("\n");
    EXPECT_EQ(RowText(1), "");
    Feed("\x1b[1;1H");
    // "top" scrolled off; the surface row 24 is blank in the clear colour.
    EXPECT_EQ(term.surface.At(0, 0).glyph, ' ');
    // The surface takes the column first, so (0, 23) is column 1 of row 24.
    EXPECT_EQ(term.surface.At(0, 23), TextSurface::Blank(term.palette.RgbAt(0)));
}

TEST_F(TextLayerTest, GlyphsAndGridForHighBytes) {
    // The literal is split because 'A' is a hex digit and would otherwise become part of the \x7f
    // escape.
    Feed(
        "\xb3\x7f"
        "A");
    // The grid holds '?' for both bytes, while the surface keeps the byte itself as the glyph.
    EXPECT_EQ(RowText(1), "??A");
    EXPECT_EQ(term.surface.At(0, 0).glyph, 0xB3);
    EXPECT_EQ(term.surface.At(1, 0).glyph, 0x7F);
}

TEST_F(TextLayerTest, InsertModeShiftsRowAndLosesColumn80) {
    std::string row;
    for (int i = 0; i < 80; ++i) row.push_back(static_cast<char>('0' + i % 10));
    // CR and ten steps forward put the cursor in column 11. Inserting Z there moves the old
    // columns 11 to 79 one to the right, which is why 69 characters are compared below.
    Feed(row + "\r\x1b[10C\x1b[4hZ");
    const std::string got = Row(1);
    EXPECT_EQ(got.substr(0, 11), row.substr(0, 10) + "Z");
    EXPECT_EQ(got.substr(11), row.substr(10, 69));
}

struct ColourCase {
    const char* name;
    int brightMode;
    bool dim, reverse;
    int fg, bg;
    int wantFont, wantBrush;
};

TEST_F(TextLayerTest, WriteCellColourTable) {
    // Brightening adds 8 to a colour index and comes before the exchange: in the reverse case 2
    // becomes 10 and then serves as the background, while the plain 1 becomes the font colour.
    const ColourCase cases[] = {
        {"mode 0 normal", 0, false, false, 7, 0, 15, 0},
        {"mode 0 dim", 0, true, false, 7, 0, 7, 0},
        {"mode 1 ignores dim", 1, true, false, 3, 4, 11, 4},
        {"mode 2 brightens a coloured background", 2, false, false, 7, 4, 15, 12},
        {"mode 2 keeps black background", 2, false, false, 7, 0, 15, 0},
        {"reverse exchanges the two", 0, false, true, 2, 1, 1, 10},
    };
    for (const auto& c : cases) {
        // One terminal serves all cases, since each case sets all five fields that are varied
        // here.
        TextLayer& t = term.text;
        t.BrightMode = c.brightMode;
        t.DimText = c.dim;
        t.ReverseVideo = c.reverse;
        t.FgIndex = c.fg;
        t.BgIndex = c.bg;
        t.WriteCell(5, 5, 'q');
        EXPECT_EQ(term.surface.At(4, 4).fg, term.palette.RgbAt(c.wantFont)) << c.name;
        EXPECT_EQ(term.surface.At(4, 4).bg, term.palette.RgbAt(c.wantBrush)) << c.name;
    }
}

TEST_F(TextLayerTest, ClearRectUsesPlainBackgroundEvenInBrightMode2) {
    term.text.BrightMode = 2;
    term.text.BgIndex = 4;
    term.text.ReverseVideo = true;
    // Covers columns 2 to 10 of rows 1 to 3. The checks take two opposite corners and then column
    // 11, just outside, which must keep colour 0.
    term.text.ClearRect(10, 3, 2, 1);  // corners in either order
    EXPECT_EQ(term.surface.At(1, 0).bg, term.palette.RgbAt(4));
    EXPECT_EQ(term.surface.At(9, 2).bg, term.palette.RgbAt(4));
    EXPECT_EQ(term.surface.At(10, 2).bg, term.palette.RgbAt(0));
}

TEST_F(TextLayerTest, LaterPaletteChangeLeavesOldText) {
    Feed("A");
    const Rgb before = term.surface.At(0, 0).fg;
    // Default text is drawn with entry 15. A cell holds the resolved colour, not the index, so
    // only B takes the new value.
    term.palette.Set(15, 0x123456);
    Feed("B");
    EXPECT_EQ(term.surface.At(0, 0).fg, before);
    EXPECT_EQ(term.surface.At(1, 0).fg, ToRgb(0x123456));
}

// A backlog suspends the drawing; the screen drawn once it is worked off
// must be the one the device wrote. Cells written meanwhile once kept only
// their grid character, and the window showed them blank.
TEST_F(TextLayerTest, CellsWrittenWhileDrawingIsSuspendedKeepTheirGlyphs) {
    // The last case clears, wraps (80 of the 100 w's in row 6, 20 in row 7) and scrolls at row 24,
    // so suspended cells must also move correctly.
    const std::string cases[] = {
        "plain text",
        "\033[1;31mbold red\033[0m on \033[42;30mgreen\033[0m \263\304\305",
        "\033[4hinserted\033[4l\033[1;1Hover",
        "\033[2J\033[5;5Hmoved\r\n" + std::string(100, 'w') + "\033[24;1H\r\nscrolled",
    };
    for (const std::string& bytes : cases) {
        // Covers both ways in: bytes handed over one at a time, and bytes queued in the receive
        // ring and then drained together.
        for (const bool drained : {false, true}) {
            Terminal plain(clock, host), held(clock, host);
            held.text.DrawSuspended = true;
            for (Terminal* t : {&plain, &held}) {
                if (drained) {
                    for (char c : bytes) t->rings.RxPut(static_cast<uint8_t>(c));
                    t->pump.Drain(clock.Now(), -1);
                } else {
                    for (char c : bytes) t->pump.Receive(static_cast<uint8_t>(c));
                }
            }
            for (int r = 0; r < kRows; ++r) {
                EXPECT_TRUE(held.surface.RowAt(r) == plain.surface.RowAt(r))
                    << bytes << (drained ? " drained" : " byte by byte") << ", row " << r + 1;
                EXPECT_EQ(held.surface.GridRow(r), plain.surface.GridRow(r)) << bytes << ", row " << r + 1;
            }
            // Two blank screens would also compare equal, so at least one visible glyph is
            // required.
            bool shown = false;
            for (int r = 0; r < kRows; ++r)
                for (const SurfaceCell& c : held.surface.RowAt(r)) shown |= c.glyph != ' ';
            EXPECT_TRUE(shown) << bytes;
        }
    }
}

TEST_F(TextLayerTest, BellCountStopsAt16) {
    // 40 bells count as 16, and the last one is still recorded as the last character.
    Feed(std::string(40, '\a'));
    EXPECT_EQ(term.text.BellCount.load(), 16);
    EXPECT_EQ(term.text.LastChar, 7);
}

TEST_F(TextLayerTest, BadScrollDirectionShowsMessageAndChangesNothing) {
    Feed("abc");
    term.text.AreaScroll(1, 1, 80, 24, 0);
    term.text.LineScroll(1, 80, 1, 2);
    // Stops the test here if a message is lacking, before the list is indexed.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "\r      invalid area scroll value (+1,-1 required)      \r");
    EXPECT_EQ(host.messages[1], "\r      invalid line scroll value (+1,-1 required)      \r");
    EXPECT_EQ(RowText(1), "abc");
}

TEST_F(TextLayerTest, LogReceivesOnlyShownTextAndFlushesOnCr) {
    const auto path = std::filesystem::temp_directory_path() / "vx_text_layer_log.txt";
    ASSERT_TRUE(term.log.Open(path.string(), false));
    term.log.SetActive(true);
    Feed("10 PRINT 1\r\n");
    // Flushed at the CR: the file holds everything up to it already.
    EXPECT_EQ(std::filesystem::file_size(path), 11u);
    // Of all this only the final TAB reaches the log, as a TAB and not as the spaces it writes on
    // the screen.
    Feed("\a\b\v\f\xb3\x1b[2J\x10PLOT 1 1\r\t");
    // The TAB came after the last CR, so the log must be closed before the file is read.
    term.log.StopAndClose();
    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, "10 PRINT 1\r\n\t");
    in.close();  // Windows removes no file that is still open
    std::filesystem::remove(path);
}

// Windows has no device that is always full; Wine would reach the host's
// /dev/full through its Z: drive, which says nothing about Windows.

}  // namespace
}  // namespace vx::test
