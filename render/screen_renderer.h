#pragma once
// Rasterises the text surface and the graphics layer into images. Glyphs are
// rendered once per (byte, style) into a coverage mask, tinted through a
// table of the 256 blends of a cell's two colours, and the tinted cells kept,
// so drawing a cell is mostly a copy, not a font call nor a blend.
#include <QFont>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "graphics/graphics_layer.h"
#include "terminal/history.h"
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
    // Draws one row of cells as screen row r (0..23).
    void RenderRow(const TextSurface::Row& cells, int r, QImage& image);
    // Lays the visible graphics layer over the text image (black is
    // transparent), within rect.
    static void OverlayGraphics(const GraphicsLayer& layer, QImage& image, const QRect& rect);
    // The whole composed screen: text, with graphics over it when visible.
    QImage Compose(const TextSurface& surface, const GraphicsLayer& layer);
    // What the screen shows while the view is back in the history: history
    // rows, then the top of the live screen, and no graphics (they belong to
    // the live screen). The live screen when the view is not back.
    QImage ComposeView(const TextSurface& surface, const History& history, const GraphicsLayer& layer);
    // The screen drawn from the rows viewRow gives (0..23), text only: what
    // the window shows while its find bar paints matches.
    QImage ComposeRows(const std::function<void(int, TextSurface::Row&)>& viewRow);

private:
    // The colour of each coverage level 0..255 between bg and fg.
    using TintTable = std::array<QRgb, 256>;

    const QImage& Mask(uint8_t glyph, uint8_t style);
    const TintTable& Tint(Rgb fg, Rgb bg);
    // The cell's pixels, line after line, for a cell with a visible glyph.
    const QRgb* TintedCell(const SurfaceCell& cell);
    // Draws one cell whose top-left pixel is at dst; stride is the image's
    // pixels per line, w × h the part of the cell inside the image.
    void RenderCell(const SurfaceCell& cell, QRgb* dst, qsizetype stride, int w, int h);
    void RenderRow(const TextSurface::Row& row, int r, uchar* bits, qsizetype stride, int width, int height);

    QFont font_;
    int cellWidth_;
    int cellHeight_;
    int ascent_;
    // By glyph | style << 8, made when first drawn.
    std::array<QImage, 256 * 4> masks_;
    // By (fg << 24 | bg); a screen rarely has more than a few dozen pairs.
    std::unordered_map<uint64_t, TintTable> tints_;
    uint64_t lastTintKey_ = 0;
    const TintTable* lastTint_ = nullptr;
    // Tinted cells, one slot for each hash of glyph, style and colours; a
    // cell that finds another in its slot is drawn there afresh.
    static constexpr uint64_t kNoCell = ~uint64_t{0};
    std::vector<uint64_t> cellKeys_;
    std::vector<QRgb> cellPixels_;
    // One cell line of a single colour, for blank cells.
    std::vector<QRgb> solid_;
    QRgb solidColour_ = 0;
};

}  // namespace vx
