#include "screen_renderer.h"

#include <QFontMetrics>
#include <QPainter>

#include "terminal/cp437.h"

namespace vx {

ScreenRenderer::ScreenRenderer(const QFont& font, int cellWidth, int cellHeight)
    : font_(font), cellWidth_(cellWidth), cellHeight_(cellHeight), ascent_(QFontMetrics(font).ascent()) {}

const QImage& ScreenRenderer::Mask(uint8_t glyph, uint8_t style) {
    const uint16_t key = static_cast<uint16_t>(glyph | (style << 8));
    auto it = masks_.find(key);
    if (it != masks_.end()) return it->second;

    QImage mask(cellWidth_, cellHeight_, QImage::Format_Grayscale8);
    mask.fill(0);
    QFont f = font_;
    f.setBold(style & kStyleBold);
    f.setUnderline(style & kStyleUnderline);
    {
        QPainter p(&mask);
        p.setFont(f);
        p.setPen(Qt::white);
        const char32_t cp = GlyphCodePoint(glyph);
        const QString s = QString::fromUcs4(&cp, 1);
        p.drawText(0, ascent_, s);
    }
    return masks_.emplace(key, std::move(mask)).first->second;
}

void ScreenRenderer::RenderCell(const SurfaceCell& cell, QImage& image, int x0, int y0) {
    const int w = std::min(cellWidth_, image.width() - x0);
    const int h = std::min(cellHeight_, image.height() - y0);
    if (w <= 0 || h <= 0) return;
    const bool blank = cell.glyph == ' ' && !(cell.style & kStyleUnderline);
    const QRgb bg = 0xFF000000u | cell.bg;
    if (blank || cell.fg == cell.bg) {
        for (int y = 0; y < h; ++y) {
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y0 + y)) + x0;
            std::fill(dst, dst + w, bg);
        }
        return;
    }
    const QImage& mask = Mask(cell.glyph, cell.style);
    const int fr = (cell.fg >> 16) & 0xFF, fg = (cell.fg >> 8) & 0xFF, fb = cell.fg & 0xFF;
    const int br = (cell.bg >> 16) & 0xFF, bgc = (cell.bg >> 8) & 0xFF, bb = cell.bg & 0xFF;
    for (int y = 0; y < h; ++y) {
        const uchar* a = mask.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y0 + y)) + x0;
        for (int x = 0; x < w; ++x) {
            const int k = a[x];
            if (k == 0) {
                dst[x] = bg;
            } else if (k == 255) {
                dst[x] = 0xFF000000u | cell.fg;
            } else {
                const int r = br + ((fr - br) * k + 127) / 255;
                const int g = bgc + ((fg - bgc) * k + 127) / 255;
                const int b = bb + ((fb - bb) * k + 127) / 255;
                dst[x] = qRgb(r, g, b);
            }
        }
    }
}

void ScreenRenderer::RenderRows(const TextSurface& surface, uint32_t rows, QImage& image) {
    for (int r = 0; r < TextSurface::kRows; ++r) {
        if (!(rows & (1u << r))) continue;
        const auto& row = surface.RowAt(r);
        for (int c = 0; c < TextSurface::kCols; ++c) RenderCell(row[c], image, c * cellWidth_, r * cellHeight_);
    }
}

void ScreenRenderer::OverlayGraphics(const GraphicsLayer& layer, QImage& image, const QRect& rect) {
    if (!layer.Visible) return;
    const QRect r = rect.intersected(QRect(0, 0, std::min(layer.Width(), image.width()),
                                           std::min(layer.Height(), image.height())));
    const Rgb* px = layer.Pixels().data();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const Rgb* src = px + static_cast<size_t>(y) * layer.Width();
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (src[x] != 0) dst[x] = 0xFF000000u | src[x];
        }
    }
}

QImage ScreenRenderer::Compose(const TextSurface& surface, const GraphicsLayer& layer) {
    QImage image(80 * cellWidth_, 24 * cellHeight_, QImage::Format_RGB32);
    RenderRows(surface, (1u << TextSurface::kRows) - 1, image);
    OverlayGraphics(layer, image, image.rect());
    return image;
}

}  // namespace vx
