/*
 * Turns a cell size into window sizes in pixels and decides whether a new font fits the monitor.
 */
#include "window_geometry.h"

#include "terminal/screen_size.h"

namespace vx {

ClientSize WindowClientSize(int labelHeight, int cellWidth, int cellHeight) {
    return {kCols * cellWidth + 2 * kFrameMargin, FrameTop(labelHeight) + kRows * cellHeight + 2 * kFrameMargin};
}

ClientSize NeededClientSize(const FontChangeInput& in) {
    // With a client 644 wide, a screen 640 wide and new cells 10 wide, 4 + 80 * 10 gives 804.
    return {in.client.width - in.screen.width + kCols * in.cellWidth,
            in.client.height - in.screen.height + kRows * in.cellHeight};
}

std::optional<FontRefusal> CheckFontChange(const FontChangeInput& in) {
    if (in.cellWidth < kMinCellWidth) return FontRefusal{kErrorFontTooSmall, {}};
    const ClientSize need = NeededClientSize(in);
    const int haveWidth = in.workArea.width - 2 * in.frameLeft;
    // The side frame's width also stands for the bottom frame.
    const int haveHeight = in.workArea.height - (in.frameTop + in.frameLeft);
    if (haveWidth < need.width || haveHeight < need.height)
        return FontRefusal{kErrorFontTooLarge, {need.width, need.height, haveWidth, haveHeight}};
    return std::nullopt;
}

}  // namespace vx
