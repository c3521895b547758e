#pragma once
// Rasterises the text surface and the graphics layer into images. Glyphs are
// rendered once per (byte, style) into a coverage mask and then tinted per
// cell, so drawing a cell is a blend, not a font call.
#include <QFont>
#include <QImage>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "graphics/graphics_layer.h"
#include "terminal/text_surface.h"

namespace vx {

class ScreenRenderer {
public:
    ScreenRenderer(const QFont& font, int cellWidth, int cellHeight);

    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    const QFont& Font() const { return font_; }

    // Redraws the rows whose bit is set into image (RGB32, 80 × 24 cells).
    void RenderRows(const TextSurface& surface, uint32_t rows, QImage& image);
    // Lays the visible graphics layer over the text image (black is
    // transparent), within rect.
    static void OverlayGraphics(const GraphicsLayer& layer, QImage& image, const QRect& rect);
    // The whole composed screen: text, with graphics over it when visible.
    QImage Compose(const TextSurface& surface, const GraphicsLayer& layer);

private:
    const QImage& Mask(uint8_t glyph, uint8_t style);
    void RenderCell(const SurfaceCell& cell, QImage& image, int x, int y);

    QFont font_;
    int cellWidth_;
    int cellHeight_;
    int ascent_;
    std::unordered_map<uint16_t, QImage> masks_;
};

}  // namespace vx
