/*
 * Turns received characters into cells on the text surface and keeps the cursor, scroll region and
 * attributes that decide where and how they land. PutChar handles one byte, PutPrintableRun a
 * whole stretch, and both wrap through LineFeed, which scrolls the region once the cursor passes
 * its bottom row. Coordinates here are 1-based and drop by one at each surface call. Blanked cells
 * take ClearBrush, the plain background colour, whatever reverse video or bright mode say.
 */
#include "terminal/text_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "terminal/history.h"
#include "transfer/receive_log.h"

namespace vx {

namespace {
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Corners in either order, clamped onto the screen.
void OrderAndClamp(int& x1, int& y1, int& x2, int& y2) {
    // A rectangle wholly off the screen shrinks onto the edge instead of vanishing: columns
    // 90..100 become 80..80.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = Clamp(x1, 1, TextLayer::kCols);
    x2 = Clamp(x2, 1, TextLayer::kCols);
    y1 = Clamp(y1, 1, TextLayer::kRows);
    y2 = Clamp(y2, 1, TextLayer::kRows);
}
}  // namespace

// Only stepping off ScrollBottom scrolls. With region 5..10, row 10 becomes 11, the region scrolls
// and the cursor returns to 10; from row 24, below the region, it just stays at 24.
void TextLayer::LineFeed() {
    ++CursorRow;
    if (CursorRow == ScrollBottom + 1) {
        ScrollRegionUp(ScrollTop, ScrollBottom);
        CursorRow = ScrollBottom;
    }
    if (CursorRow > kRows) CursorRow = kRows;
}

void TextLayer::PutChar(uint8_t ch) {
    LastChar = ch;
    const int32_t oldCol = CursorCol;
    const int32_t oldRow = CursorRow;
    bool logMark = false;

    if (ch >= 32) {
        // Column 81 is a pending wrap: the 80th character leaves the cursor there, and only the
        // next printable one moves it down, so a full last row does not scroll early.
        if (CursorCol > kCols) {
            CursorCol = 1;
            LineFeed();
        }
        if (InsertMode && CursorCol < kCols) LineScroll(CursorCol, kCols, CursorRow, +1);
        WriteCell(CursorCol, CursorRow, ch);
        ++CursorCol;
        logMark = ch < 0x7F;
    } else {
        switch (ch) {
            case 7:  // BEL
                if (BellCount.load(std::memory_order_relaxed) < 16) BellCount.fetch_add(1, std::memory_order_relaxed);
                if (BellRaised) BellRaised();
                break;
            case 8:  // BS
                // From a pending wrap this gives column 80, so the next character replaces the
                // last one on the row.
                if (CursorCol != 1) --CursorCol;
                break;
            case 9:  // TAB: at least one space, up to the next multiple of 8 plus one
                if (CursorCol > kCols) {
                    CursorCol = 1;
                    LineFeed();
                }
                // Column 1 writes 8 blanks and ends at 9; column 73 ends at 81, a pending wrap, so
                // the loop cannot leave the row.
                do {
                    WriteCell(CursorCol, CursorRow, ' ');
                    ++CursorCol;
                } while ((CursorCol - 1) % 8 != 0);
                logMark = true;
                break;
            case 10:  // LF
            case 11:  // VT
            case 12:  // FF
                LineFeed();
                if (ch == 10 && LfReturnsCarriage) CursorCol = 1;
                logMark = ch == 10;
                break;
            case 13:  // CR
                CursorCol = 1;
                logMark = true;
                break;
            default: break;
        }
    }

    if (CursorCol != oldCol || CursorRow != oldRow) ++CursorMoves;
    // The byte itself is logged, so a TAB stays a TAB and not the blanks it wrote.
    if (logMark && log_ && log_->TakesShownText()) log_->Write(ch);
#if VX_CHECK_INVARIANTS
    CheckInvariants();
#endif
}

void TextLayer::WriteCell(int col, int row, uint8_t ch) {
    // The surface indexes its arrays unchecked, so a position off the screen is dropped here.
    if (col < 1 || col > kCols || row < 1 || row > kRows) return;
    surface_.Write(col - 1, row - 1, CurrentCell(ch), GridCharFor(ch));
}

size_t TextLayer::PutPrintableRun(const uint8_t* p, size_t n) {
    size_t i = 0;
    // Insert mode shifts the row for each character and the log takes each byte, so both need
    // PutChar.
    if (InsertMode || (log_ && log_->TakesShownText())) {
        for (; i < n && p[i] >= 0x20; ++i) PutChar(p[i]);
        return i;
    }
    const SurfaceCell cell = CurrentCell(' ');
    while (i < n && p[i] >= 0x20) {
        if (CursorCol > kCols) {
            CursorCol = 1;
            LineFeed();
        }
        // Columns left on this row: at column 78 there is room for 3.
        const size_t room = std::min<size_t>(n - i, static_cast<size_t>(kCols + 1 - CursorCol));
        const size_t k = surface_.WritePrintable(CursorCol - 1, CursorRow - 1, p + i, room, cell);
        CursorCol += static_cast<int32_t>(k);
        i += k;
        // Fewer than room means a control byte ended the run; it is left to the caller.
        if (k < room) break;
    }
    if (i == 0) return 0;
    LastChar = p[i - 1];
    ++CursorMoves;
#if VX_CHECK_INVARIANTS
    CheckInvariants();
#endif
    return i;
}

void TextLayer::ClearRect(int x1, int y1, int x2, int y2) {
    OrderAndClamp(x1, y1, x2, y2);
    surface_.Fill(x1 - 1, y1 - 1, x2 - 1, y2 - 1, ClearBrush());
}

void TextLayer::AreaScroll(int x1, int y1, int x2, int y2, int dir) {
    if (dir != 1 && dir != -1) {
        if (message_) message_("\r      invalid area scroll value (+1,-1 required)      \r");
        return;
    }
    OrderAndClamp(x1, y1, x2, y2);
    if (dir == 1) {
        surface_.ScrollUp(x1 - 1, y1 - 1, x2 - 1, y2 - 1, ClearBrush());
    } else {
        surface_.ScrollDown(x1 - 1, y1 - 1, x2 - 1, y2 - 1, ClearBrush());
    }
}

void TextLayer::ScrollRegionUp(int top, int bottom) {
    // The push must come before the scroll, which blanks or moves the top row.
    if (history_ && top == 1 && bottom == kRows) history_->Push(surface_.RowAt(0));
    AreaScroll(1, top, kCols, bottom, +1);
}

void TextLayer::LineScroll(int x1, int x2, int row, int dir) {
    if (dir != 1 && dir != -1) {
        if (message_) message_("\r      invalid line scroll value (+1,-1 required)      \r");
        return;
    }
    if (x1 > x2) std::swap(x1, x2);
    x1 = Clamp(x1, 1, kCols);
    x2 = Clamp(x2, 1, kCols);
    row = Clamp(row, 1, kRows);
    if (dir == -1) {
        surface_.ShiftLeft(x1 - 1, x2 - 1, row - 1, ClearBrush());
    } else {
        // Shifting 10..80 right moves 10..79 onto 11..80, blanks column 10 and loses what stood in
        // column 80.
        surface_.ShiftRight(x1 - 1, x2 - 1, row - 1, ClearBrush());
    }
}

// The cursor position, BrightMode and the default colours themselves stay as they are.
void TextLayer::ResetAttributesAndModes() {
    DimText = false;
    ReverseVideo = false;
    TextStyle = 0;
    FgIndex = DefaultFg;
    BgIndex = DefaultBg;
    CursorEnabled = true;
    InsertMode = false;
    ScrollTop = 1;
    ScrollBottom = kRows;
}

void TextLayer::CheckInvariants() const {
    // Column kCols + 1 is legal as the pending wrap, and a region needs at least two rows.
    const bool ok = CursorCol >= 1 && CursorCol <= kCols + 1 && CursorRow >= 1 && CursorRow <= kRows &&
                    ScrollTop >= 1 && ScrollTop < ScrollBottom && ScrollBottom <= kRows && FgIndex >= 0 &&
                    FgIndex <= 7 && BgIndex >= 0 && BgIndex <= 7;
    if (!ok) {
        std::fprintf(stderr, "TextLayer invariant broken: col=%d row=%d region=%d..%d fg=%d bg=%d\n", CursorCol,
                     CursorRow, ScrollTop, ScrollBottom, FgIndex, BgIndex);
        std::abort();
    }
}

}  // namespace vx
