#pragma once
// Everything of a terminal that the user or the device could tell apart,
// as one value: what the drain tests compare, what the drain fuzz target
// compares and what the replay's state file shows. A field added here is
// compared, told apart and written everywhere at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/colour.h"
#include "graphics/palette.h"
#include "terminal/screen_size.h"
#include "terminal/text_surface.h"
#include "terminal/saved_cursor.h"

namespace vx {

class Terminal;

struct TerminalSnapshot {
    // --- the text screen, row 1 first ---
    std::array<std::string, kRows> grid{};  // CellGrid: 80 characters a row
    std::array<TextSurface::Row, kRows> cells{};
    std::vector<TextSurface::Row> history;  // oldest first

    // --- cursor and scroll region, 1-based; column 81 is a pending wrap ---
    int32_t cursorCol = 1;
    int32_t cursorRow = 1;
    int32_t scrollTop = 1;
    int32_t scrollBottom = kRows;

    // --- attributes ---
    int32_t fgIndex = 7;
    int32_t bgIndex = 0;
    int32_t defaultFg = 7;
    int32_t defaultBg = 0;
    uint8_t textStyle = 0;  // GlyphStyle bits
    bool dimText = false;
    bool reverseVideo = false;
    bool insertMode = false;
    int32_t brightMode = 0;

    // --- modes and settings ---
    bool cursorEnabled = true;
    bool lfReturnsCarriage = false;
    uint16_t mouseModes = 0;
    bool drawSuspended = false;
    SavedCursorSlot savedCursor;  // DECSC's slot
    Palette::Table palette{};
    bool swapBW = false;

    // --- graphics ---
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    Rgb inkColour = 0;
    int32_t inkWidth = 1;
    int32_t penX = 0;
    int32_t penY = 0;
    bool graphicsVisible = false;
    int32_t graphicsWidth = 0;
    int32_t graphicsHeight = 0;
    // The pixels row by row as runs of one colour: a mostly black layer
    // is a few runs, not a megabyte to copy for every comparison.
    struct PixelRun {
        uint32_t count = 0;
        Rgb colour = 0;
        bool operator==(const PixelRun&) const = default;
    };
    std::vector<PixelRun> pixelRuns;
    std::vector<Rgb> Pixels() const;

    // --- the receive path: interpreters, hold, held reply (the XMODEM
    // announcement watch is the transfer's and runs in the drain only, not
    // byte by byte, so it is left out) ---
    bool escActive = false;
    std::string escCollected;  // the sequence collected so far
    bool gfxActive = false;
    std::string gfxCollected;  // the graphics command collected so far
    bool skipLf = false;
    bool held = false;  // Scroll Lock: nothing is drained
    bool replyHeld = false;
    uint8_t lastChar = 0;
    uint8_t lastKey = 0;
    uint8_t bellCount = 0;

    bool PendingWrap() const { return cursorCol > kCols; }
    bool operator==(const TerminalSnapshot&) const = default;
};

TerminalSnapshot TakeSnapshot(const Terminal& term);

// One line "field: a vs b" for each field that differs; big fields (cells,
// history rows, pixels) name the first few places and count the rest.
std::vector<std::string> SnapshotDifferences(const TerminalSnapshot& a, const TerminalSnapshot& b);

// The replay's state file: one "key": value a line at the top level, big
// fields as a count and a digest (FNV-1a, 64 bits, hex) so two files tell
// whether two runs agree.
std::string SnapshotJson(const TerminalSnapshot& s);

}  // namespace vx
