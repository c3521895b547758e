#pragma once
// The character side of the screen: cursor, scroll region, attributes and
// the operations that put characters on the surface. Coordinates are 1-based
// (column 1..80, row 1..24) and clamped, never refused.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/text_output.h"
#include "graphics/palette.h"
#include "terminal/text_surface.h"

namespace vx {

class History;
class ReceiveLog;

class TextLayer final : public TextOutput {
public:
    static constexpr int kCols = vx::kCols;
    static constexpr int kRows = vx::kRows;

    TextLayer(TextSurface& surface, const Palette& palette) : surface_(surface), palette_(palette) {}

    // Where the receive log is written; may stay null.
    void SetLog(ReceiveLog* log) { log_ = log; }
    // Where rows leaving the top of the whole screen go; may stay null.
    void SetHistory(History* history) { history_ = history; }
    // Shows a modal message (the invalid-scroll texts); may stay empty.
    void SetMessageSink(std::function<void(std::string_view)> sink) { message_ = std::move(sink); }

    // What the keys tell the text layer: the last key sent (for the status
    // line) and Alt+U's cursor switch.
    void SetLastKey(uint8_t key) { LastKey = key; }
    void ToggleCursorEnabled() { CursorEnabled = !CursorEnabled; }

    // The default text colour, in force at once.
    void SetDefaultFg(int32_t fg) {
        DefaultFg = fg;
        FgIndex = fg;
    }

    void PutChar(uint8_t ch);
    void PutText(std::string_view s) override {
        for (char c : s) PutChar(static_cast<uint8_t>(c));
    }
    // PutChar for each of the leading printable bytes (0x20..0xFF) of
    // p[0..n), with the colours resolved once; returns how many it took.
    size_t PutPrintableRun(const uint8_t* p, size_t n);
    void WriteCell(int col, int row, uint8_t ch);
    // -1 keeps that coordinate.
    void SetCursor(int col, int row) {
        if (col != -1) CursorCol = std::clamp(col, 1, kCols);
        if (row != -1) CursorRow = std::clamp(row, 1, kRows);
        ++CursorMoves;
    }
    void ClearRect(int x1, int y1, int x2, int y2);
    void AreaScroll(int x1, int y1, int x2, int y2, int dir);
    // Rows top..bottom up by one, full width, as a line feed at the bottom
    // does; when they are the whole screen the top row goes to the history.
    void ScrollRegionUp(int top, int bottom);
    void LineScroll(int x1, int x2, int row, int dir);

    // The attribute and mode part of a full reset (the rest of the reset
    // touches other subsystems; the terminal runs it).
    void ResetAttributesAndModes();

    // CellGrid: the character last written to each cell (0x20..0x7E, any
    // other as "?"), kept on the surface so it scrolls with it.
    char GridChar(int col, int row) const { return surface_.GridChar(col - 1, row - 1); }
    // One row of CellGrid as text (80 characters).
    std::string_view GridRow(int row) const { return surface_.GridRow(row - 1); }

    // --- state, under the names the rest of the program uses ---
    int32_t CursorCol = 1;
    int32_t CursorRow = 1;
    // Counts the cursor's moves; each view compares it with the count it
    // last showed, so no view takes a move from another.
    uint64_t CursorMoves = 0;
    int32_t ScrollTop = 1;
    int32_t ScrollBottom = kRows;
    bool InsertMode = false;
    bool CursorEnabled = true;
    int32_t FgIndex = 7;
    int32_t BgIndex = 0;
    int32_t DefaultFg = 7;
    int32_t DefaultBg = 0;
    uint8_t TextStyle = 0;  // GlyphStyle bits
    bool DimText = false;
    bool ReverseVideo = false;
    int32_t BrightMode = 0;
    // Set by the receive pump while the receive buffer is nearly full: the
    // window leaves the screen as it is until the backlog is worked off.
    // The cells are always written, so the screen it then draws is whole.
    bool DrawSuspended = false;
    // For devices that end lines with a bare LF: LF also returns the
    // carriage. A user setting, not a mode: a reset keeps it.
    bool LfReturnsCarriage = false;
    std::atomic<uint8_t> BellCount{0};
    // Called after BellCount was raised: wakes the bell thread. May be empty.
    std::function<void()> BellRaised;
    uint8_t LastChar = 0;
    uint8_t LastKey = 0;

    // Debug builds stop loudly when the cursor or region leaves its range.
    void CheckInvariants() const;

private:
    void LineFeed();
    Rgb ClearBrush() const { return palette_.RgbAt(BgIndex); }
    // The glyph cell for the current attributes (bright bits and reverse video).
    SurfaceCell CurrentCell(uint8_t ch) const {
        int fgBright = 8;
        int bgBright = 0;
        if (BrightMode == 0) {
            fgBright = DimText ? 0 : 8;
        } else if (BrightMode != 1) {
            bgBright = BgIndex != 0 ? 8 : 0;
        }
        Rgb font = palette_.RgbAt(FgIndex + fgBright);
        Rgb brush = palette_.RgbAt(BgIndex + bgBright);
        if (ReverseVideo) std::swap(font, brush);
        return SurfaceCell{ch, TextStyle, font, brush};
    }
    static char GridCharFor(uint8_t ch) { return (ch >= 0x20 && ch <= 0x7E) ? static_cast<char>(ch) : '?'; }

    TextSurface& surface_;
    const Palette& palette_;
    ReceiveLog* log_ = nullptr;
    History* history_ = nullptr;
    std::function<void(std::string_view)> message_;
};

}  // namespace vx
