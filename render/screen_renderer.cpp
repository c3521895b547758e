/*
 * Composes screen images from text cells. A row is clipped to the image, each cell is either a
 * plain fill or a copy from a cache of tinted cells, and a cell missing there is built from its
 * glyph mask and the blend table of its two colours. Graphics go on last, since drawing a row
 * overwrites its pixels. The caches are plain members that change while drawing, so calls on one
 * renderer must not overlap.
 */
#include "screen_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "line_glyphs.h"
#include "terminal/cp437.h"
#include "terminal/screen_size.h"

namespace vx {

ScreenRenderer::ScreenRenderer(const QFont& font, int cellWidth, int cellHeight)
    : font_(font), cellWidth_(cellWidth), cellHeight_(cellHeight), ascent_(QFontMetrics(font).ascent()) {
    // About 4 MiB of tinted cells, a power of two of them.
    const size_t pixels = static_cast<size_t>(cellWidth) * static_cast<size_t>(cellHeight);
    // The count doubles while the doubled cache stays within 1048576 pixels: 8 × 16 cells reach
    // the cap of 4096, 16 × 32 cells stop at 2048. TintedCell masks its hash with count - 1, which
    // works only for a power of two.
    size_t count = 256;
    while (count < 4096 && count * 2 * pixels <= (size_t{1} << 20)) count *= 2;
    cellKeys_.assign(count, kNoCell);
    cellPixels_.resize(count * pixels);
    solid_.resize(static_cast<size_t>(cellWidth));
}

const QImage& ScreenRenderer::Mask(uint8_t glyph, uint8_t style) {
    // Other style bits are dropped here, so they neither index past the table nor make a second
    // copy of the same mask.
    style &= kStyleBold | kStyleUnderline;
    QImage& mask = masks_[static_cast<size_t>(glyph | (style << 8))];
    if (!mask.isNull()) return mask;

    mask = QImage(cellWidth_, cellHeight_, QImage::Format_Grayscale8);
    // A new QImage holds uninitialised memory, and DrawLineGlyph leaves the mask alone for a glyph
    // that the font has to draw.
    mask.fill(0);
    // Lines and blocks come from the cell's geometry; their underline is
    // the font's, drawn under a blank.
    const bool drawn = DrawLineGlyph(glyph, style & kStyleBold, mask);
    if (drawn && !(style & kStyleUnderline)) return mask;
    QFont f = font_;
    f.setBold(style & kStyleBold);
    f.setUnderline(style & kStyleUnderline);
    QPainter p(&mask);
    p.setFont(f);
    p.setPen(Qt::white);
    const char32_t cp = drawn ? U' ' : GlyphCodePoint(glyph);
    const QString s = QString::fromUcs4(&cp, 1);
    // Lighten keeps the larger of the old and new values, so the underline is added to the line
    // pixels already drawn.
    if (drawn) p.setCompositionMode(QPainter::CompositionMode_Lighten);
    // The y given to drawText is the baseline, so the ascent puts the top of the font's line at
    // row 0.
    p.drawText(0, ascent_, s);
    return mask;
}

const ScreenRenderer::TintTable& ScreenRenderer::Tint(Rgb fg, Rgb bg) {
    const uint64_t key = (uint64_t{fg & 0xFFFFFFu} << 24) | (bg & 0xFFFFFFu);
    // Neighbouring cells mostly share their colours.
    if (lastTint_ && key == lastTintKey_) return *lastTint_;
    auto it = tints_.find(key);
    if (it != tints_.end()) {
        lastTintKey_ = key;
        lastTint_ = &it->second;
        return it->second;
    }

    // Each pair costs 1 KiB; a device that keeps changing colours starts
    // the cache afresh now and then.
    constexpr size_t kMaxTints = 1024;
    // lastTint_ points into the map, so it has to be dropped together with the entries. Growing
    // the map is harmless, because an unordered_map keeps its elements in place when it rehashes.
    if (tints_.size() >= kMaxTints) {
        tints_.clear();
        lastTint_ = nullptr;
    }
    TintTable t;
    const int fr = (fg >> 16) & 0xFF, fgc = (fg >> 8) & 0xFF, fb = fg & 0xFF;
    const int br = (bg >> 16) & 0xFF, bgc = (bg >> 8) & 0xFF, bb = bg & 0xFF;
    t[0] = 0xFF000000u | bg;
    for (int k = 1; k < 255; ++k) {
        // Blends by coverage k of 255, with 127 added for rounding: from 0 to 170 at level 128 it
        // is (21760 + 127) / 255 = 85. Levels 0 and 255 are set outside the loop to the exact
        // colours.
        const int r = br + ((fr - br) * k + 127) / 255;
        const int g = bgc + ((fgc - bgc) * k + 127) / 255;
        const int b = bb + ((fb - bb) * k + 127) / 255;
        t[static_cast<size_t>(k)] = qRgb(r, g, b);
    }
    t[255] = 0xFF000000u | fg;
    lastTintKey_ = key;
    lastTint_ = &tints_.emplace(key, t).first->second;
    return *lastTint_;
}

// Each key has one possible slot, and a miss overwrites whatever was there. The returned pointer
// is therefore good only until the next call, and RenderCell copies from it at once.
const QRgb* ScreenRenderer::TintedCell(const SurfaceCell& cell) {
    const uint8_t style = cell.style & (kStyleBold | kStyleUnderline);
    // The fields end at bit 57, so no real key equals kNoCell, which has all 64 bits set.
    const uint64_t key = uint64_t{cell.glyph} | (uint64_t{style} << 8) | (uint64_t{cell.fg & 0xFFFFFFu} << 10) |
                         (uint64_t{cell.bg & 0xFFFFFFu} << 34);
    const size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (cellKeys_.size() - 1);
    QRgb* px = cellPixels_.data() + slot * static_cast<size_t>(cellWidth_ * cellHeight_);
    if (cellKeys_[slot] == key) return px;

    cellKeys_[slot] = key;
    const QImage& mask = Mask(cell.glyph, style);
    const TintTable& tint = Tint(cell.fg, cell.bg);
    QRgb* dst = px;
    for (int y = 0; y < cellHeight_; ++y) {
        // Lines of an 8-bit QImage are padded to a multiple of four bytes, so each one is fetched
        // by its number instead of walking straight on.
        const uchar* a = mask.constScanLine(y);
        for (int x = 0; x < cellWidth_; ++x) *dst++ = tint[a[x]];
    }
    return px;
}

namespace {

// Copies n pixels; a cell line is a few of them, too short for a call to
// memcpy, so blocks of 8 pixels are copied inline.
inline void CopyPixels(QRgb* dst, const QRgb* src, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) std::memcpy(dst + x, src + x, 8 * sizeof(QRgb));
    for (; x < n; ++x) dst[x] = src[x];
}

}  // namespace

void ScreenRenderer::RenderCell(const SurfaceCell& cell, QRgb* dst, qsizetype stride, int w, int h) {
    const bool blank = cell.glyph == ' ' && !(cell.style & kStyleUnderline);
    // With equal colours the glyph could not be seen, so such a cell takes the cheap path too and
    // does not displace a cached one.
    if (blank || cell.fg == cell.bg) {
        const QRgb bg = 0xFF000000u | cell.bg;
        // solidColour_ starts at 0, which no opaque colour equals, so the first blank cell fills
        // the line.
        if (solidColour_ != bg) {
            std::fill(solid_.begin(), solid_.end(), bg);
            solidColour_ = bg;
        }
        for (int y = 0; y < h; ++y, dst += stride) CopyPixels(dst, solid_.data(), w);
        return;
    }
    const QRgb* src = TintedCell(cell);
    // The source moves on by the full cell width even when w is smaller, for a cell cut off at the
    // image's right edge.
    for (int y = 0; y < h; ++y, dst += stride, src += cellWidth_) CopyPixels(dst, src, w);
}

void ScreenRenderer::RenderRows(const TextSurface& surface, uint32_t rows, QImage& image) {
    // One look at the pixels for the whole call: scanLine() checks and
    // detaches every time it is asked.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    for (int r = 0; r < TextSurface::kRows; ++r) {
        // Bit r stands for row r: a value of 5 redraws rows 0 and 2 and leaves the others as they
        // are.
        if (rows & (1u << r)) RenderRow(surface.RowAt(r), r, bits, stride, image.width(), image.height());
    }
}

void ScreenRenderer::RenderRow(const TextSurface::Row& cells, int r, QImage& image) {
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    RenderRow(cells, r, image.bits(), stride, image.width(), image.height());
}

void ScreenRenderer::RenderRow(const TextSurface::Row& row, int r, uchar* bits, qsizetype stride, int width,
                               int height) {
    const int y0 = r * cellHeight_;
    const int h = std::min(cellHeight_, height - y0);
    if (h <= 0) return;
    QRgb* line = reinterpret_cast<QRgb*>(bits) + y0 * stride;
    for (int c = 0; c < TextSurface::kCols; ++c) {
        const int x0 = c * cellWidth_;
        const int w = std::min(cellWidth_, width - x0);
        if (w <= 0) break;
        RenderCell(row[c], line + x0, stride, w, h);
    }
}

void ScreenRenderer::OverlayGraphics(const GraphicsLayer& layer, QImage& image, const QRect& rect) {
    if (!layer.Visible) return;
    const QRect r =
        rect.intersected(QRect(0, 0, std::min(layer.Width(), image.width()), std::min(layer.Height(), image.height())));
    const Rgb* px = layer.Pixels().data();
    // QRect's right() and bottom() are the last column and row inside it, hence <=; an empty
    // intersection ends before it starts and draws nothing.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const Rgb* src = px + static_cast<size_t>(y) * layer.Width();
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (src[x] != 0) dst[x] = 0xFF000000u | src[x];
        }
    }
}

QImage ScreenRenderer::Compose(const TextSurface& surface, const GraphicsLayer& layer) {
    QImage image(kCols * cellWidth_, kRows * cellHeight_, QImage::Format_RGB32);
    // Every row is asked for, because the new image's pixels are uninitialised.
    RenderRows(surface, (1u << TextSurface::kRows) - 1, image);
    OverlayGraphics(layer, image, image.rect());
    return image;
}

QImage ScreenRenderer::ComposeView(const TextSurface& surface, const History& history, const GraphicsLayer& layer) {
    if (!history.ViewScrolledBack()) return Compose(surface, layer);
    QImage image(kCols * cellWidth_, kRows * cellHeight_, QImage::Format_RGB32);
    TextSurface::Row row{};
    for (int r = 0; r < TextSurface::kRows; ++r) {
        history.ViewRow(surface, r, row);
        RenderRow(row, r, image);
    }
    return image;
}

QImage ScreenRenderer::ComposeRows(const std::function<void(int, TextSurface::Row&)>& viewRow) {
    QImage image(kCols * cellWidth_, kRows * cellHeight_, QImage::Format_RGB32);
    TextSurface::Row row{};
    for (int r = 0; r < TextSurface::kRows; ++r) {
        // The same buffer is handed out for each row, so viewRow must write all its cells; one it
        // skips would show the row above again.
        viewRow(r, row);
        RenderRow(row, r, image);
    }
    return image;
}

}  // namespace vx
