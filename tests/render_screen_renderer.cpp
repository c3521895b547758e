// The text renderer's pixels: each cell is its glyph's coverage blended
// between the cell's two colours, whatever colour pairs came before.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "screen_font.h"
#include "support/gui_app.h"
#include "screen_renderer.h"

namespace vx {
namespace {

QGuiApplication& App() { return test::GuiApp(); }

constexpr Rgb kWhite = 0xFFFFFF;
constexpr uint32_t kAllRows = (1u << TextSurface::kRows) - 1;

// Glyphs and styles of every cell; colours from the callback.
template <typename Colours>
TextSurface Screen(Colours colours) {
    TextSurface s;
    for (int r = 0; r < TextSurface::kRows; ++r) {
        for (int c = 0; c < TextSurface::kCols; ++c) {
            const int i = r * TextSurface::kCols + c;
            SurfaceCell cell;
            cell.glyph = static_cast<uint8_t>(i % 7 == 0 ? ' ' : 0x21 + i % 223);
            cell.style = static_cast<uint8_t>((i % 3 == 0 ? kStyleBold : 0) | (i % 5 == 0 ? kStyleUnderline : 0));
            colours(i, cell);
            s.Write(c, r, cell, '?');
        }
    }
    return s;
}

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return (x ^ (x >> 16)) & 0xFFFFFF;
}

int Blend(int bg, int fg, int k) { return bg + ((fg - bg) * k + 127) / 255; }

QRgb Expected(const SurfaceCell& cell, int coverage) {
    if (cell.fg == cell.bg || (cell.glyph == ' ' && !(cell.style & kStyleUnderline))) return 0xFF000000u | cell.bg;
    // Full coverage is the glyph colour itself, also where rounding the
    // blend would miss it by one.
    if (coverage == 255) return 0xFF000000u | cell.fg;
    const auto ch = [](Rgb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    return qRgb(Blend(ch(cell.bg, 16), ch(cell.fg, 16), coverage), Blend(ch(cell.bg, 8), ch(cell.fg, 8), coverage),
                Blend(ch(cell.bg, 0), ch(cell.fg, 0), coverage));
}

class ScreenRendererTest : public ::testing::Test {
protected:
    ScreenRendererTest() : font_(ResolveScreenFont(ScreenFontSpec{})) {
        App();
        cell_ = MeasureCell(font_);
    }

    QImage Image() const {
        QImage image(TextSurface::kCols * cell_.width(), TextSurface::kRows * cell_.height(), QImage::Format_RGB32);
        image.fill(0xFF123456u);
        return image;
    }

    // Every pixel of image is the blend that the white-on-black picture's
    // coverage gives for its cell's colours.
    void ExpectBlends(const TextSurface& s, const QImage& image, const QImage& coverage) const {
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const SurfaceCell& cell = s.At(x / cell_.width(), y / cell_.height());
                const QRgb want = Expected(cell, qBlue(coverage.pixel(x, y)));
                if (image.pixel(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.pixel(x, y)
                                  << " != " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    QFont font_;
    QSize cell_;
};

TEST_F(ScreenRendererTest, CellsBlendTheirColoursOverManyPairs) {
    ScreenRenderer renderer(font_, cell_.width(), cell_.height());
    const TextSurface mono = Screen([](int, SurfaceCell& c) {
        c.fg = kWhite;
        c.bg = 0;
    });
    QImage coverage = Image();
    renderer.RenderRows(mono, kAllRows, coverage);
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x) {
            const QRgb p = coverage.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qBlue(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }

    // A few glyph colours over a background of its own for nearly every
    // cell: more pairs than the renderer keeps tables for, twice over.
    for (uint32_t seed : {1u, 2u}) {
        const TextSurface colours = Screen([seed](int i, SurfaceCell& c) {
            c.fg = Mix(static_cast<uint32_t>(i % 37) + seed * 10007);
            c.bg = i % 11 == 0 ? c.fg : Mix(static_cast<uint32_t>(i) + 100 + seed * 10007);
        });
        QImage image = Image();
        renderer.RenderRows(colours, kAllRows, image);
        ExpectBlends(colours, image, coverage);
    }
}

TEST_F(ScreenRendererTest, OnlyTheAskedRowsAreDrawn) {
    ScreenRenderer renderer(font_, cell_.width(), cell_.height());
    const TextSurface s = Screen([](int i, SurfaceCell& c) {
        c.fg = Mix(static_cast<uint32_t>(i % 4));
        c.bg = 0x000080;
    });
    const uint32_t rows = (1u << 0) | (1u << 5) | (1u << 23);
    QImage image = Image();
    renderer.RenderRows(s, rows, image);
    GraphicsLayer noGraphics(1, 1);
    noGraphics.Visible = false;
    const QImage all = renderer.Compose(s, noGraphics);
    for (int y = 0; y < image.height(); ++y) {
        const bool drawn = rows & (1u << (y / cell_.height()));
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), drawn ? all.pixel(x, y) : 0xFF123456u) << x << "," << y;
    }
}

}  // namespace
}  // namespace vx
