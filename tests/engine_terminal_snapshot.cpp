// The terminal's snapshot: what it holds after known bytes, how two of them
// are told apart, and the state file's keys.
#include <cstddef>
#include <regex>
#include <set>
#include <sstream>

#include "support/terminal_compare.h"
#include "support/terminal_fixture.h"
#include "terminal/terminal_snapshot.h"

namespace vx::test {
namespace {

constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kGreen = 0x00FF00;

// A bare terminal fed as the drain routes bytes.
struct Fed {
    explicit Fed(std::string_view bytes) {
        for (char c : bytes) term.pump.Receive(static_cast<uint8_t>(c));
    }
    // clock and host stand before term because members are built in the order of declaration and
    // term needs both.
    ManualClock clock;
    RecordingHost host;
    Terminal term{clock, host};
};

// A line that scrolls off into the history, text, a saved cursor, a bell,
// ink, a pixel, a mouse mode and a sequence left unfinished.
std::string KnownBytes() {
    // On 24 rows the first 23 line feeds only move down and the 24th scrolls X into the history.
    // Where a 7 follows ESC the literal is split, as \x1b7 would be read as one hex escape. The
    // saved cursor is the place after AB, row 2, column 5, since the save comes before the move to
    // row 4.
    return "X\r" + std::string(24, '\n') +
           "\x1b[2;3HAB\x1b"
           "7\x1b[4;6H" +
           "\x10INK 0 255 0 2\r\x10PLOT 7 8\r\a\x1b[?1000h\x1b[3";
}

TEST(TerminalSnapshot, HoldsWhatKnownBytesLeave) {
    Fed fed(KnownBytes());

    TerminalSnapshot want;
    for (auto& row : want.grid) row = std::string(kCols, ' ');
    for (auto& row : want.cells) row.fill(SurfaceCell{' ', 0, 0, 0});
    // grid and cells count from 0, so ESC[2;3H leads to [1][2], while the cursor fields count from
    // 1. Blank cells have both colours 0; a written cell carries white as its foreground.
    want.grid[1][2] = 'A';
    want.grid[1][3] = 'B';
    want.cells[1][2] = SurfaceCell{'A', 0, kWhite, 0};
    want.cells[1][3] = SurfaceCell{'B', 0, kWhite, 0};
    TextSurface::Row scrolled;
    scrolled.fill(SurfaceCell{' ', 0, 0, 0});
    scrolled[0] = SurfaceCell{'X', 0, kWhite, 0};
    want.history = {scrolled};
    want.cursorCol = 6;
    want.cursorRow = 4;
    want.mouseModes = 0x0010;
    want.savedCursor = SavedCursorSlot{5, 2, 7, 0, 0, false, false};
    want.palette = Palette::Defaults();
    want.cellWidth = 8;
    want.cellHeight = 16;
    want.inkColour = kGreen;
    want.inkWidth = 2;
    want.graphicsVisible = true;
    want.graphicsWidth = 640;
    want.graphicsHeight = 384;
    // Runs of equal pixels, row by row, as length and colour. PLOT 7 8 lies after 8 * 640 + 7 =
    // 5127 black pixels; the last run is 245760 - 5128 = 240632 long, so the runs cover the whole
    // surface.
    want.pixelRuns = {{8 * 640 + 7, 0}, {1, kGreen}, {640 * 384 - (8 * 640 + 8), 0}};
    want.escActive = true;
    want.escCollected = "\x1b[3";
    // The bell is the last byte outside a sequence, so it stands as the last character and also
    // adds one to the bell count.
    want.lastChar = 7;
    want.bellCount = 1;

    const TerminalSnapshot got = TakeSnapshot(fed.term);
    EXPECT_TRUE(got == want) << JoinLines(SnapshotDifferences(got, want));
    EXPECT_TRUE(SnapshotDifferences(got, got).empty());
}

// The field names of the difference lines (the text before ": ").
std::vector<std::string> Names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) names.push_back(line.substr(0, line.find(": ")));
    return names;
}

TEST(TerminalSnapshot, DifferenceNamesEachFieldThatDiffers) {
    // 24 line feeds scroll one row off the 24-row screen. One fewer only reaches the bottom row,
    // so in the history size case A stays on the grid of one terminal and is in the history of the
    // other.
    const std::string scrollOff(24, '\n');
    struct Case {
        const char* what;
        std::string a, b;
        std::vector<std::string> names;
        std::string firstLine;  // checked whole when given
    };
    // The names must come in the order given. PLOT -5 -5 is off the surface: it lights nothing but
    // still shows the graphics, so only the pixel differs from PLOT 5 5. Against no input at all,
    // the CR that ends the command also leaves skipLf set. Resetting the attributes at the end
    // keeps the current colours equal, so that only the cells differ.
    const std::vector<Case> cases = {
        {"saved cursor",
         "\x1b[5;5H\x1b"
         "7\x1b[H",
         "\x1b[H",
         {"savedCursor"},
         "savedCursor: col 5 row 5 fg 7 bg 0 plain vs col -1 row -1 fg -1 bg -1 plain"},
        {"ink colour", "\x10INK 0 255 0 1\r", "\x10INK 255 0 0 1\r", {"inkColour"}, "inkColour: #00ff00 vs #ff0000"},
        {"ink width", "\x10INK 255 0 0 3\r", "\x10INK 255 0 0 1\r", {"inkWidth"}, "inkWidth: 3 vs 1"},
        {"pen", "\x10MOVETO 10 20\r", "\x10MOVETO 0 0\r", {"pen"}, "pen: 10,20 vs 0,0"},
        {"a cell's colour",
         "\x1b[31mX\x1b[0m",
         "X\x1b[0m",
         {"cell 1,1"},
         "cell 1,1: 'X' plain #ff0000 on #000000 vs 'X' plain #ffffff on #000000"},
        {"a character",
         "\x1b[3;5HQ",
         "\x1b[3;5HR",
         {"grid row 3", "cell 5,3", "lastChar"},
         "grid row 3: \"    Q\" vs \"    R\""},
        {"many cells", "\x1b[41m\x1b[2J\x1b[0m", "\x1b[2J\x1b[0m", {"cell 1,1", "cell 2,1", "cell 3,1", "cells"}, ""},
        {"a history row",
         "A\r" + scrollOff,
         "B\r" + scrollOff,
         {"history row 1 cell 1"},
         "history row 1 cell 1: 'A' plain #ffffff on #000000 vs 'B' plain #ffffff on #000000"},
        {"history size",
         "A\r" + scrollOff,
         "A\r" + scrollOff.substr(1),
         {"grid row 1", "cell 1,1", "history size"},
         ""},
        {"a pixel",
         "\x10PLOT 5 5\r",
         "\x10PLOT -5 -5\r",
         {"pixels"},
         "pixels: 1 differ, first at 5,5: #ff0000 vs #000000"},
        {"graphics shown", "\x10PLOT -5 -5\r", "", {"graphicsVisible", "skipLf"}, ""},
        {"attributes", "\x1b[1;4;7m\x1b[4h", "", {"textStyle", "reverseVideo", "insertMode"}, ""},
        {"region and modes",
         "\x1b[3;9r\x1b[?25l\x1b[?1006h\x1b[H",
         "\x1b[H",
         {"scrollTop", "scrollBottom", "cursorEnabled", "mouseModes"},
         ""},
        {"unfinished sequence", "\x1b[12", "", {"escActive", "escCollected"}, "escActive: true vs false"},
        {"unfinished command", "\x10LIN", "", {"gfxActive", "gfxCollected"}, ""},
        {"bells", "\a\a", "\a", {"bellCount"}, "bellCount: 2 vs 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fed a(c.a), b(c.b);
        const TerminalSnapshot sa = TakeSnapshot(a.term), sb = TakeSnapshot(b.term);
        EXPECT_FALSE(sa == sb);
        const std::vector<std::string> lines = SnapshotDifferences(sa, sb);
        EXPECT_EQ(Names(lines), c.names) << JoinLines(lines);
        if (!c.firstLine.empty() && !lines.empty()) {
            EXPECT_EQ(lines.front(), c.firstLine);
        }
    }
}

// The erase paints all 80 * 24 = 1920 cells; three are listed and 1917 are counted. No reset
// follows, so bgIndex differs as well, which makes the fifth line.
TEST(TerminalSnapshot, BigFieldsAreCountedNotListed) {
    Fed a("\x1b[41m\x1b[2J"), b("\x1b[2J");
    const std::vector<std::string> lines = SnapshotDifferences(TakeSnapshot(a.term), TakeSnapshot(b.term));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "cells: 1917 more differ");
    EXPECT_EQ(lines[4], "bgIndex: 1 vs 0");
}

// Every top-level "key": of the state file, in order; each on a line of
// its own, as the scripts read them with sed.
std::vector<std::string> TopLevelKeys(const std::string& json) {
    std::vector<std::string> keys;
    // Exactly two spaces at the start of the line mark the top level, and only keys made of
    // letters are found. The re delimiter is needed because the pattern holds a closing bracket
    // followed by a quote, which would end a plain raw string.
    const std::regex key(R"re(^  "([A-Za-z]+)": )re");
    std::istringstream in(json);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, key)) keys.push_back(m[1]);
    }
    return keys;
}

TEST(TerminalSnapshot, StateFileKeepsTheKeysItHad) {
    // The keys the replay's state file had before it wrote the snapshot.
    const std::vector<std::string> before = {
        "cursorCol",  "cursorRow",   "scrollTop",    "scrollBottom", "fgIndex",       "bgIndex",         "defaultFg",
        "textStyle",  "dimText",     "reverseVideo", "insertMode",   "cursorEnabled", "mouseModes",      "bellCount",
        "lastChar",   "inkColour",   "inkWidth",     "penX",         "penY",          "graphicsVisible", "cellWidth",
        "cellHeight", "screenWidth", "screenHeight", "escActive",    "gfxActive"};
    Fed fed(KnownBytes());
    const std::string json = SnapshotJson(TakeSnapshot(fed.term));
    const std::vector<std::string> keys = TopLevelKeys(json);
    ASSERT_GE(keys.size(), before.size());
    // Only the start of the list is compared: new keys may come after the old ones, but not
    // between them.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(before.size())),
              before);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a key twice";
    // Each text is matched up to its line break, so the value, the comma and the place on one line
    // all count. 16 is the mouse mode bit 0x0010 and 65280 is the green 0x00FF00.
    for (const char* line :
         {"  \"cursorCol\": 6,", "  \"cursorRow\": 4,", "  \"mouseModes\": 16,", "  \"inkColour\": 65280,",
          "  \"inkWidth\": 2,", "  \"screenWidth\": 640,", "  \"escActive\": true,", "  \"bellCount\": 1,",
          "  \"textStyle\": [],", "  \"historyRows\": 1,", "  \"escCollected\": \"\\u001b[3\",",
          "  \"pendingWrap\": false,", "  \"pixelsLit\": 1,",
          "  \"savedCursor\": {\"col\": 5, \"row\": 2, \"fg\": 7, \"bg\": 0, \"style\": [], \"dim\": false, "
          "\"reverse\": false},"})
        EXPECT_NE(json.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << json;
}

TEST(TerminalSnapshot, StateFileDigestsFollowTheBigFields) {
    Fed a("\x10PLOT 5 5\r"), b("\x10PLOT 6 5\r"), c("\x10PLOT 5 5\r");
    const auto digest = [](const Terminal& t) {
        const std::string json = SnapshotJson(TakeSnapshot(t));
        // If the key were missing, at would be npos and substr would throw, so two empty strings
        // can't pass as equal.
        const size_t at = json.find("\"pixelsDigest\": ");
        return json.substr(at, json.find('\n', at) - at);
    };
    // Both have one lit pixel, so a count would not tell them apart; the digest has to follow the
    // place.
    EXPECT_NE(digest(a.term), digest(b.term));
    EXPECT_EQ(digest(a.term), digest(c.term));
}

}  // namespace
}  // namespace vx::test
