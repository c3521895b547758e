/*
 * Sizes the bitmap, keeps the ink and clears or plots pixels, with clipping done before the write.
 * ClearGraphicsRect goes through FillRect and FillSpan, PlotPixel through SetPixel, and each write
 * bumps version_.
 */
#include "graphics/graphics_layer.h"

#include <algorithm>

namespace vx {

namespace {

constexpr Rgb kBlack = 0;

uint32_t ClampChannel(int32_t v) { return static_cast<uint32_t>(std::clamp<int32_t>(v, 0, 255)); }

}  // namespace

void GraphicsLayer::Resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kBlack);
    ++version_;
}

void GraphicsLayer::FillSpan(int64_t y, int64_t x0, int64_t x1, Rgb c) {
    if (y < 0 || y >= height_) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, width_);
    if (x0 >= x1) return;
    auto row = pixels_.begin() + static_cast<ptrdiff_t>(y * width_);
    std::fill(row + x0, row + x1, c);
    ++version_;
}

void GraphicsLayer::FillRect(int64_t left, int64_t top, int64_t right, int64_t bottom, Rgb c) {
    // Rows are clipped before the loop, or a rectangle with 32-bit extremes would step through
    // billions of rows.
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, height_);
    for (int64_t y = top; y < bottom; ++y) FillSpan(y, left, right, c);
}

void GraphicsLayer::ClearGraphicsRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Corners are inclusive and may come in any order; widening before the + 1 keeps INT32_MAX
    // from overflowing. Corners (10, 20) and (5, 8) clear columns 5 to 10 and rows 8 to 20.
    FillRect(std::min(x1, x2), std::min(y1, y2), static_cast<int64_t>(std::max(x1, x2)) + 1,
             static_cast<int64_t>(std::max(y1, y2)) + 1, kBlack);
}

void GraphicsLayer::SetInk(int32_t red, int32_t green, int32_t blue, int32_t width) {
    InkColour = MakeRgb(ClampChannel(red), ClampChannel(green), ClampChannel(blue));
    InkWidth = width;
}

void GraphicsLayer::PlotPixel(int32_t x, int32_t y) { SetPixel(x, y, InkColour); }

}  // namespace vx
