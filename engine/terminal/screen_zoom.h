#pragma once
// The zoom of the screen picture: whole factors only, so every pixel of the
// composed screen becomes a square block of pixels and nothing is smoothed;
// the pointer maps back to the same screen pixel, hence the same cell, at
// every factor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {

inline constexpr int kMaxZoom = 3;

// The menu's choices. Fit: the largest factor whose window fits the work area.
enum class ZoomChoice { X1 = 1, X2 = 2, X3 = 3, Fit = 0 };
// The setting's words, as the configuration file writes them: "1", "2",
// "3", "fit"; nothing for any other word.
std::optional<ZoomChoice> ParseZoom(std::string_view word);
std::string_view ZoomWord(ZoomChoice choice);

// What decides the factor that fits.
struct ZoomRoom {
    int screenWidth = 0;  // the screen at 1x
    int screenHeight = 0;
    int otherWidth = 0;   // the rest of the window at any zoom: frame, borders
    int otherHeight = 0;  // status line, frame, title bar, borders
    int areaWidth = 0;    // the monitor's work area
    int areaHeight = 0;
};
// The largest factor 1..kMaxZoom whose window fits; 1 when none does.
int FitFactor(const ZoomRoom& room);
// The factor in force: a fixed choice that does not fit gives the largest
// that does, so the window never grows past the work area.
int ZoomFactor(ZoomChoice choice, int fit);

// A coordinate on the zoomed screen to the screen pixel under it. Rounded
// down, so a pointer just left of or above the screen stays outside it as
// it does at 1x.
int Unzoom(int v, int factor);

// Nearest-neighbour scaling of 32-bit pixels: each source pixel of the
// `rows` rows of `width` pixels becomes a factor × factor block of dst.
// Strides are in pixels.
void ScalePixels(const uint32_t* src, ptrdiff_t srcStride, int width, int rows, uint32_t* dst, ptrdiff_t dstStride,
                 int factor);

}  // namespace vx
