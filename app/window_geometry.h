#pragma once
// The size rules of the main window: the status strip and the framed
// screen below it, and the two limits a new screen font must pass.
#include <cstdint>
#include <optional>

#include "common/codes.h"

namespace vx {

struct ClientSize {
    int width = 0;
    int height = 0;
    bool operator==(const ClientSize&) const = default;
};

inline constexpr int kStatusStripWidth = 644;
inline constexpr int kMinCellWidth = 8;
inline constexpr int kFrameMargin = 2;  // Frame around the screen, each side

// Below the status line of the given label height, the note's own line,
// so that a note hides no field; then the framed screen.
inline int NoteLineTop(int labelHeight) { return labelHeight + 4; }
inline int FrameTop(int labelHeight) { return 2 * labelHeight + 6; }

// The window client size for a cell size below the status line and the
// note's line: the frame is 4 pixels larger than the screen.
ClientSize WindowClientSize(int labelHeight, int cellWidth, int cellHeight);

// Why a new font is refused: kErrorFontTooSmall (cells narrower than 8
// pixels) or kErrorFontTooLarge (the window would not fit; data holds needed
// and available sizes).
struct FontRefusal {
    int32_t code = 0;
    int32_t data[4]{};
};

struct FontChangeInput {
    ClientSize client;  // the window's client area now
    ClientSize screen;  // the text bitmap now (80 × 24 cells)
    int cellWidth = 0;  // of the new font
    int cellHeight = 0;
    ClientSize workArea;  // of the window's monitor
    int frameLeft = 0;    // fx: width of the left frame
    int frameTop = 0;     // fy: title bar and top frame
};

// The client size the new font needs, keeping the margins as they are.
ClientSize NeededClientSize(const FontChangeInput& in);
// Nothing when the font is accepted.
std::optional<FontRefusal> CheckFontChange(const FontChangeInput& in);

}  // namespace vx
