#pragma once
// The pixel layer over the text: ScreenWidth × ScreenHeight pixels, packed
// 0x00RRGGBB; pure black is transparent. All coordinates are signed 32-bit
// and clipped, never an error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/colour.h"

namespace vx {

class GraphicsLayer {
public:
    GraphicsLayer(int width, int height) { Resize(width, height); }

    // New size; all pixels black.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<Rgb>& Pixels() const { return pixels_; }
    Rgb Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    void ClearGraphicsRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SetInk(int32_t red, int32_t green, int32_t blue, int32_t width);
    void PlotPixel(int32_t x, int32_t y);
    void MoveTo(int32_t x, int32_t y) {
        PenX = x;
        PenY = y;
    }
    // Pens of width 1 or less draw one-pixel lines without their end point;
    // wider pens are solid with round ends, an even width sitting half a
    // pixel down-right of the line.
    void DrawTo(int32_t x, int32_t y);
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        MoveTo(x1, y1);
        DrawTo(x2, y2);
    }
    void DrawArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t b1, int32_t b2);
    void FillFrom(int32_t x, int32_t y);
    void ScrollGraphicsRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy);
    void ShowGraphicsLayer() {
        Visible = true;
        ++version_;
    }
    void HideGraphicsLayer() {
        Visible = false;
        ++version_;
    }

    // Bumped by every change of pixels or visibility, for the renderer.
    uint64_t Version() const { return version_; }

    Rgb InkColour = MakeRgb(255, 0, 0);
    int32_t InkWidth = 1;
    int32_t PenX = 0;
    int32_t PenY = 0;
    bool Visible = false;

private:
    // The paint helpers clip to the bitmap and bump the version when they
    // touch a pixel. Spans and rectangles are half-open: [x0, x1).
    void SetPixel(int64_t x, int64_t y, Rgb c) {
        if (!Inside(x, y)) return;
        pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = c;
        ++version_;
    }
    void FillSpan(int64_t y, int64_t x0, int64_t x1, Rgb c);
    void FillRect(int64_t left, int64_t top, int64_t right, int64_t bottom, Rgb c);
    // Widest pen worth drawing: any wider pen through the bitmap already
    // covers all of it.
    int64_t PenLimit() const { return 2 * (static_cast<int64_t>(width_) + height_) + 2; }

    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
    uint64_t version_ = 0;

    friend class GraphicsRaster;
};

}  // namespace vx
