// Box-drawing lines, blocks and shades: whole pixels of the glyph colour at
// the same place in every cell, so that neighbours join, at every cell size.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "line_glyphs.h"
#include "screen_font.h"
#include "support/gui_app.h"
#include "screen_renderer.h"
#include "terminal/cp437.h"

namespace vx {
namespace {

QGuiApplication& App() { return test::GuiApp(); }

// Which glyphs have an arm on each side, read off the glyphs themselves.
struct Side {
    const char* name;
    std::u32string single;
    std::u32string dbl;
};
const Side kLeft{"left", U"┤╢╖┐┴┬─┼╨╥╫┘╜", U"╡╕╣╗╝╛╩╦═╬╧╤╪"};
const Side kRight{"right", U"└┴┬├─┼╟╨╥╙╓╫┌", U"╞╚╔╩╦╠═╬╧╤╘╒╪"};
const Side kUp{"up", U"│┤╡└┴├┼╞╧╘╪┘╛", U"╢╣║╝╜╚╩╠╬╨╙╫╟"};
const Side kDown{"down", U"│┤╡┐┬├┼╞╤╒╪┌╕", U"╢╖╣║╗╔╦╠╬╥╓╫╟"};

int Weight(const Side& s, uint8_t glyph) {
    const char32_t cp = GlyphCodePoint(glyph);
    if (s.single.find(cp) != std::u32string::npos) return 1;
    if (s.dbl.find(cp) != std::u32string::npos) return 2;
    return 0;
}

QImage Draw(uint8_t glyph, int w, int h, bool bold = false) {
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(77);
    EXPECT_TRUE(DrawLineGlyph(glyph, bold, mask));
    return mask;
}

int At(const QImage& m, int x, int y) { return m.constScanLine(y)[x]; }

// The covered runs along an edge line of the mask: start and length.
std::vector<std::pair<int, int>> Runs(const QImage& m, bool vertical, int fixed) {
    std::vector<std::pair<int, int>> runs;
    const int n = vertical ? m.height() : m.width();
    for (int i = 0; i < n; ++i) {
        const bool on = (vertical ? At(m, fixed, i) : At(m, i, fixed)) == 255;
        if (!on) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i) ++runs.back().second;
        else runs.push_back({i, 1});
    }
    return runs;
}

// Cell sizes from the smallest the font limits allow to large ones.
const std::vector<std::pair<int, int>> kSizes = {{8, 16}, {8, 12}, {9, 17}, {10, 20}, {11, 23}, {16, 32}, {24, 45}};

TEST(LineGlyphs, EveryArmIsWholePixelsAtTheSharedPlaceOnItsEdge) {
    for (auto [w, h] : kSizes) {
        const LineGeometry g = LineGeometryFor(w, h);
        for (bool bold : {false, true}) {
            const int single = g.thickness + (bold ? 1 : 0);
            // What a neighbour's arm must meet: a single line, or two lines
            // a line's width apart, around the shared position.
            const auto want = [&](int weight, int pos) -> std::vector<std::pair<int, int>> {
                if (weight == 1) return {{pos, single}};
                if (weight == 2) return {{pos - g.thickness, g.thickness}, {pos + g.thickness, g.thickness}};
                return {};
            };
            for (int glyph = 0xB3; glyph <= 0xDA; ++glyph) {
                SCOPED_TRACE(testing::Message()
                             << std::hex << glyph << std::dec << " " << w << "x" << h << (bold ? " bold" : ""));
                const QImage m = Draw(static_cast<uint8_t>(glyph), w, h, bold);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ASSERT_TRUE(At(m, x, y) == 0 || At(m, x, y) == 255) << x << "," << y;
                const auto g8 = static_cast<uint8_t>(glyph);
                EXPECT_EQ(Runs(m, true, 0), want(Weight(kLeft, g8), g.y)) << "left edge";
                EXPECT_EQ(Runs(m, true, w - 1), want(Weight(kRight, g8), g.y)) << "right edge";
                EXPECT_EQ(Runs(m, false, 0), want(Weight(kUp, g8), g.x)) << "top edge";
                EXPECT_EQ(Runs(m, false, h - 1), want(Weight(kDown, g8), g.x)) << "bottom edge";
            }
        }
    }
}

// Flood fill from an arm's end: every arm of a glyph reaches every other.
int Pieces(const QImage& m) {
    std::vector<int> seen(static_cast<size_t>(m.width() * m.height()), 0);
    int pieces = 0;
    for (int start = 0; start < m.width() * m.height(); ++start) {
        if (seen[start] || At(m, start % m.width(), start / m.width()) != 255) continue;
        ++pieces;
        std::vector<int> todo{start};
        seen[start] = 1;
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            const int x = i % m.width(), y = i / m.width();
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= m.width() || n[1] >= m.height()) continue;
                const int j = n[1] * m.width() + n[0];
                if (!seen[j] && At(m, n[0], n[1]) == 255) {
                    seen[j] = 1;
                    todo.push_back(j);
                }
            }
        }
    }
    return pieces;
}

TEST(LineGlyphs, JoinsInsideTheCellLeaveNoGapsNorStrayEnds) {
    // Single lines are one piece; double lines one piece per stroke path:
    // ║ ═ two, ╬ four corners, a double corner ╔ two, a double tee ╦ three;
    // a single line across a double one ╫ ╪ joins them into one, a single
    // tee on a double line ╢ ╤ joins only the stroke it meets.
    const std::vector<std::pair<char32_t, int>> cases = {
        {U'│', 1}, {U'┼', 1}, {U'┌', 1}, {U'┴', 1}, {U'║', 2}, {U'═', 2}, {U'╬', 4}, {U'╔', 2}, {U'╝', 2},
        {U'╦', 3}, {U'╠', 3}, {U'╫', 1}, {U'╪', 1}, {U'╢', 2}, {U'╡', 1}, {U'╖', 1}, {U'╕', 1}, {U'╒', 1},
        {U'╓', 1}, {U'╤', 2}, {U'╥', 1}, {U'╧', 2}, {U'╨', 1}, {U'╟', 2}, {U'╞', 1}};
    for (auto [w, h] : kSizes) {
        for (auto [cp, pieces] : cases) {
            int glyph = 0xB3;
            while (GlyphCodePoint(static_cast<uint8_t>(glyph)) != cp) ++glyph;
            EXPECT_EQ(Pieces(Draw(static_cast<uint8_t>(glyph), w, h)), pieces)
                << std::hex << glyph << std::dec << " at " << w << "x" << h;
        }
    }
}

TEST(LineGlyphs, BlocksAreExactHalvesAndShadesEvenPatterns) {
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const QImage full = Draw(0xDB, w, h), lower = Draw(0xDC, w, h), left = Draw(0xDD, w, h),
                     right = Draw(0xDE, w, h), upper = Draw(0xDF, w, h);
        int shade[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(At(full, x, y), 255);
                // The two halves of each pair cover the cell once between them.
                ASSERT_EQ(At(upper, x, y) + At(lower, x, y), 255) << x << "," << y;
                ASSERT_EQ(At(left, x, y) + At(right, x, y), 255) << x << "," << y;
                ASSERT_EQ(At(upper, x, y) == 255, y < h / 2) << x << "," << y;
                ASSERT_EQ(At(left, x, y) == 255, x < w / 2) << x << "," << y;
                for (int k = 0; k < 3; ++k) {
                    const int v = At(Draw(static_cast<uint8_t>(0xB0 + k), w, h), x, y);
                    ASSERT_TRUE(v == 0 || v == 255);
                    shade[k] += v == 255;
                }
            }
        }
        // A quarter, a half and three quarters, within a line's rounding.
        const int n = w * h;
        EXPECT_NEAR(shade[0], n / 4, h);
        EXPECT_NEAR(shade[1], n / 2, h);
        EXPECT_NEAR(shade[2], 3 * n / 4, h);
        EXPECT_EQ(shade[0] + shade[2], n);
    }
    // In the default 8 × 16 cell the patterns repeat exactly across cells.
    for (int k = 0; k < 3; ++k) {
        const QImage m = Draw(static_cast<uint8_t>(0xB0 + k), 8, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(At(m, x, y), At(m, (x + 4) % 8, y)) << k;
                ASSERT_EQ(At(m, x, y), At(m, x, (y + 2) % 16)) << k;
            }
    }
}

TEST(LineGlyphs, OtherGlyphsAreLeftToTheFont) {
    QImage mask(8, 16, QImage::Format_Grayscale8);
    mask.fill(77);
    for (int b : {0x20, 0x41, 0xAF, 0xE0, 0xFE}) {
        EXPECT_FALSE(DrawLineGlyph(static_cast<uint8_t>(b), false, mask));
        EXPECT_EQ(At(mask, 3, 7), 77);
    }
}

// Through the renderer with the real screen font: a box spread over cells
// is drawn in exactly the glyph colour, the lines running on across cells,
// and an underlined line glyph also carries the font's underline.
TEST(LineGlyphs, TheRendererDrawsThemInTheGlyphColourAcrossCells) {
    App();
    const QFont font = ResolveScreenFont(ScreenFontSpec{});
    const QSize cell = MeasureCell(font);
    ASSERT_EQ(cell, QSize(8, 16));
    ScreenRenderer renderer(font, cell.width(), cell.height());
    constexpr Rgb kFg = 0x20C040, kBg = 0x000080;
    TextSurface s;
    const auto put = [&](int c, int r, uint8_t glyph, uint8_t style = 0) {
        SurfaceCell sc;
        sc.glyph = glyph;
        sc.style = style;
        sc.fg = kFg;
        sc.bg = kBg;
        s.Write(c, r, sc, '?');
    };
    // ┌──┐ over │  │ over └──┘, and the same underlined in row 5.
    const uint8_t rows[3][4] = {{0xDA, 0xC4, 0xC4, 0xBF}, {0xB3, ' ', ' ', 0xB3}, {0xC0, 0xC4, 0xC4, 0xD9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) put(c, r, rows[r][c]);
    for (int c = 0; c < 4; ++c) put(c, 5, 0xC4, kStyleUnderline);
    QImage image(TextSurface::kCols * 8, TextSurface::kRows * 16, QImage::Format_RGB32);
    renderer.RenderRows(s, (1u << TextSurface::kRows) - 1, image);

    const LineGeometry g = LineGeometryFor(8, 16);
    const QRgb fg = 0xFF000000u | kFg, bg = 0xFF000000u | kBg;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool onRing = ((y == g.y || y == 32 + g.y) && x >= g.x && x <= 24 + g.x) ||
                                ((x == g.x || x == 24 + g.x) && y >= g.y && y <= 32 + g.y);
            ASSERT_EQ(image.pixel(x, y), onRing ? fg : bg) << x << "," << y;
        }
    // The underlined line: its line and, below it, the underline as the
    // font draws it under an underlined blank.
    SurfaceCell blank;
    blank.glyph = ' ';
    blank.style = kStyleUnderline;
    blank.fg = kFg;
    blank.bg = kBg;
    s.Write(10, 5, blank, ' ');
    renderer.RenderRows(s, 1u << 5, image);
    int underline = 0;
    for (int y = 80; y < 96; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb under = image.pixel(80 + x % 8, y);
            const QRgb want = y == 80 + g.y ? fg : under;
            ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
        underline += image.pixel(80, y) != bg;
    }
    EXPECT_GT(underline, 0);
}

}  // namespace
}  // namespace vx
