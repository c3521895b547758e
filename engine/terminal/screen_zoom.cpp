/*
 * Turns a zoom setting into a whole factor and applies that factor to pixels and coordinates.
 * FitFactor's result is meant as ZoomFactor's cap, and the factor that comes out serves both
 * ScalePixels and Unzoom. The functions share no state.
 */
#include "terminal/screen_zoom.h"

#include <algorithm>
#include <cstring>

namespace vx {

std::optional<ZoomChoice> ParseZoom(std::string_view word) {
    if (word == "1") return ZoomChoice::X1;
    if (word == "2") return ZoomChoice::X2;
    if (word == "3") return ZoomChoice::X3;
    if (word == "fit") return ZoomChoice::Fit;
    return std::nullopt;
}

std::string_view ZoomWord(ZoomChoice choice) {
    switch (choice) {
        case ZoomChoice::X2: return "2";
        case ZoomChoice::X3: return "3";
        case ZoomChoice::Fit: return "fit";
        case ZoomChoice::X1: break;
    }
    return "1";
}

int FitFactor(const ZoomRoom& room) {
    // Tried from the largest down, so the first match wins; 1 is the fallback even when it does
    // not fit.
    for (int k = kMaxZoom; k > 1; --k) {
        // In 64 bits: a work area or screen from a broken setting cannot overflow.
        const int64_t w = int64_t{room.screenWidth} * k + room.otherWidth;
        const int64_t h = int64_t{room.screenHeight} * k + room.otherHeight;
        if (w <= room.areaWidth && h <= room.areaHeight) return k;
    }
    return 1;
}

int ZoomFactor(ZoomChoice choice, int fit) {
    const int fits = std::clamp(fit, 1, kMaxZoom);
    if (choice == ZoomChoice::Fit) return fits;
    // The enumerators' values are the factors, so X3 with fits 2 gives 2. Fit is 0 and must be
    // handled before this.
    return std::min(static_cast<int>(choice), fits);
}

int Unzoom(int v, int factor) {
    if (factor <= 1) return v;
    // Integer division truncates toward zero, so negatives are rounded by hand: -1 at factor 3
    // gives -((1 + 2) / 3) = -1, not 0.
    return v >= 0 ? v / factor : -((-v + factor - 1) / factor);
}

void ScalePixels(const uint32_t* src, ptrdiff_t srcStride, int width, int rows, uint32_t* dst, ptrdiff_t dstStride,
                 int factor) {
    for (int y = 0; y < rows; ++y) {
        const uint32_t* in = src + y * srcStride;
        // Each source row fills factor rows of dst, so dstStride must be at least width * factor.
        uint32_t* out = dst + y * factor * dstStride;
        uint32_t* o = out;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            for (int k = 0; k < factor; ++k) *o++ = p;
        }
        // The other rows of the block are copies of the first.
        for (int k = 1; k < factor; ++k)
            std::memcpy(out + k * dstStride, out, static_cast<size_t>(width) * static_cast<size_t>(factor) * 4);
    }
}

}  // namespace vx
