/*
 * Draws on small in-memory bitmaps and compares the result pixel by pixel with a set or formula
 * worked out independently. Black, value 0, counts as unpainted throughout, so the tests draw in
 * other colours and treat any non-zero pixel as ink. A new layer is black with red ink of width 1,
 * and tests that set no ink rely on that. Lines leave the pen at their end and DrawTo continues
 * from there, while clears, plots and arcs must leave it alone. Coordinates at the ends of the
 * 32-bit range recur in all groups, because differences between them no longer fit in 32 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "graphics/graphics_layer.h"

namespace vx {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Also the ink a new layer starts with: the first fill test expects this colour without ever
// calling SetInk.
constexpr Rgb kRed = MakeRgb(255, 0, 0);
constexpr Rgb kWhite = MakeRgb(255, 255, 255);

using Point = std::pair<int, int>;

std::set<Point> PaintedPixels(const GraphicsLayer& g) {
    std::set<Point> painted;
    for (int y = 0; y < g.Height(); ++y) {
        for (int x = 0; x < g.Width(); ++x) {
            if (g.Pixel(x, y) != 0) painted.insert({x, y});
        }
    }
    return painted;
}

int CountPainted(const GraphicsLayer& g) { return static_cast<int>(PaintedPixels(g).size()); }

// Every pixel a different, non-black colour, so moved pixels can be traced.
void Stamp(GraphicsLayer& g) {
    g.SetInk(0, 0, 0, 1);
    for (int y = 0; y < g.Height(); ++y) {
        for (int x = 0; x < g.Width(); ++x) {
            // Counting from 1 keeps the first pixel from being black. The number is spread over
            // the channels, low byte in red: pixel 300 becomes red 44, green 1. The largest bitmap
            // stamped here has 13200 pixels, well within 24 bits, so no colour repeats.
            const int id = y * g.Width() + x + 1;
            g.SetInk(id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF, 1);
            g.PlotPixel(x, y);
        }
    }
    g.SetInk(255, 0, 0, 1);
}

void PaintAll(GraphicsLayer& g, Rgb c) {
    // The fill stops at pixels already in the ink colour, so this covers the whole bitmap only
    // when none of them is in c beforehand. The ink stays c afterwards; the width is not touched.
    g.InkColour = c;
    g.FillFrom(0, 0);
}

// --- Clear, ink, plot -------------------------------------------------------

TEST(GraphicsLayerClear, ClearsTheInclusiveRectangleInEitherCornerOrder) {
    struct Case {
        int32_t x1, y1, x2, y2;
        int left, top, right, bottom;  // expected cleared pixels, inclusive
    };
    // Both corners belong to the rectangle, so 7,0 to 7,0 clears one pixel. Corners outside are
    // cut to the bitmap: on 50 by 30, a clear from 45,25 to the largest integers ends at 49,29.
    const Case cases[] = {
        {5, 5, 10, 10, 5, 5, 10, 10}, {10, 10, 5, 5, 5, 5, 10, 10}, {10, 5, 5, 10, 5, 5, 10, 10},
        {7, 0, 7, 0, 7, 0, 7, 0},     {-5, -5, 2, 3, 0, 0, 2, 3},   {45, 25, kMax, kMax, 45, 25, 49, 29},
    };
    for (const Case& c : cases) {
        GraphicsLayer g(50, 30);
        PaintAll(g, kWhite);
        const Rgb inkBefore = g.InkColour;
        g.MoveTo(3, 4);
        g.ClearGraphicsRect(c.x1, c.y1, c.x2, c.y2);
        for (int y = 0; y < g.Height(); ++y) {
            for (int x = 0; x < g.Width(); ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                ASSERT_EQ(g.Pixel(x, y), inside ? 0u : kWhite)
                    << "clear " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(g.InkColour, inkBefore);
        EXPECT_EQ(g.PenX, 3);
        EXPECT_EQ(g.PenY, 4);
    }
}

TEST(GraphicsLayerClear, WholeInt32RangeClearsEverything) {
    GraphicsLayer g(40, 20);
    PaintAll(g, kWhite);
    // The width of this rectangle is 2^32, which a 32-bit integer cannot hold; computed that way
    // it would wrap to 0 and nothing would be cleared.
    g.ClearGraphicsRect(kMin, kMin, kMax, kMax);
    EXPECT_EQ(CountPainted(g), 0);
}

TEST(GraphicsLayerInk, ChannelsAreClampedAndWidthIsKept) {
    struct Case {
        int32_t r, g, b, width;
        Rgb colour;
    };
    // Channels are limited to 0..255, so 300 becomes 255 and -5 becomes 0. The width is stored as
    // given, even when negative or zero; it is the line drawing that treats such widths as 1.
    const Case cases[] = {
        {300, -5, 128, 1, MakeRgb(255, 0, 128)},
        {kMin, kMax, 0, -7, MakeRgb(0, 255, 0)},
        {0, 0, 0, 0, 0},
        {12, 34, 56, kMax, MakeRgb(12, 34, 56)},
    };
    for (const Case& c : cases) {
        GraphicsLayer g(4, 4);
        g.SetInk(c.r, c.g, c.b, c.width);
        EXPECT_EQ(g.InkColour, c.colour);
        EXPECT_EQ(g.InkWidth, c.width);
    }
}

TEST(GraphicsLayerPlot, SetsOnePixelWhateverTheWidth) {
    GraphicsLayer g(20, 20);
    g.SetInk(0, 255, 0, 5);
    g.MoveTo(1, 2);
    g.PlotPixel(7, 9);
    EXPECT_EQ(PaintedPixels(g), (std::set<Point>{{7, 9}}));
    EXPECT_EQ(g.Pixel(7, 9), MakeRgb(0, 255, 0));
    EXPECT_EQ(g.PenX, 1);
    EXPECT_EQ(g.PenY, 2);
    // Points outside are ignored, including the first column and row past the edge. An unchecked x
    // of 20 in row 0 would land on the first pixel of row 1 in a row-by-row buffer.
    for (const auto& [x, y] : {Point{-1, 0}, Point{20, 0}, Point{0, 20}, Point{kMin, kMax}}) g.PlotPixel(x, y);
    EXPECT_EQ(CountPainted(g), 1);
}

TEST(GraphicsLayerVersion, EveryPixelChangeBumpsIt) {
    GraphicsLayer g(30, 30);
    auto bumps = [&](auto draw) {
        const uint64_t before = g.Version();
        draw();
        return g.Version() != before;
    };
    // The calls build on each other, and each has to change something visible. The fill starts at
    // 25,25, clear of the line and the ellipse, and the last clear then removes pixels which that
    // fill has inked. Only a different version is required, not a particular step.
    EXPECT_TRUE(bumps([&] { g.PlotPixel(1, 1); }));
    EXPECT_TRUE(bumps([&] { g.DrawLine(0, 5, 20, 5); }));
    EXPECT_TRUE(bumps([&] { g.DrawArc(0, 0, 20, 20, 0, 0); }));
    EXPECT_TRUE(bumps([&] { g.ScrollGraphicsRect(0, 0, 29, 29, 1, 1); }));
    EXPECT_TRUE(bumps([&] { g.FillFrom(25, 25); }));
    EXPECT_TRUE(bumps([&] { g.ClearGraphicsRect(0, 0, 3, 3); }));
}

// --- Lines ------------------------------------------------------------------

TEST(GraphicsLayerLine, EndPointIsNotPaintedSoAChainPaintsEachJointOnce) {
    GraphicsLayer g(30, 30);
    g.DrawLine(0, 0, 10, 0);
    std::set<Point> expected;
    for (int x = 0; x < 10; ++x) expected.insert({x, 0});
    EXPECT_EQ(PaintedPixels(g), expected);
    EXPECT_EQ(g.PenX, 10);
    EXPECT_EQ(g.PenY, 0);

    // Starts at 10,0, where the first line left the pen without painting. The joint is therefore
    // painted here, as the first pixel of the second line.
    g.DrawTo(10, 10);
    for (int y = 0; y < 10; ++y) expected.insert({10, y});
    EXPECT_EQ(PaintedPixels(g), expected);
    EXPECT_EQ(g.PenY, 10);
}

TEST(GraphicsLayerLine, ThinLinesOfEverySlopeHaveOnePixelPerStep) {
    struct Case {
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {{0, 0, 5, 5}, {20, 3, 2, 9}, {4, 25, 9, 1}, {12, 12, 12, 0}, {3, 7, 27, 8}};
    for (const Case& c : cases) {
        GraphicsLayer g(30, 30);
        g.DrawLine(c.x0, c.y0, c.x1, c.y1);
        const std::set<Point> painted = PaintedPixels(g);
        // A thin line takes one step per pixel along its longer axis and leaves out the end. From
        // 20,3 to 2,9 the distances are 18 and 6, so 18 pixels are expected.
        const int steps = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
        EXPECT_EQ(static_cast<int>(painted.size()), steps);
        EXPECT_TRUE(painted.count({c.x0, c.y0}));
        EXPECT_FALSE(painted.count({c.x1, c.y1}));
        // 8-connected: every pixel but the start touches another one.
        for (const Point& p : painted) {
            if (p == Point{c.x0, c.y0} && steps == 1) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx || dy) && painted.count({p.first + dx, p.second + dy})) touches = true;
                }
            }
            EXPECT_TRUE(touches) << p.first << "," << p.second;
        }
    }
    GraphicsLayer g(30, 30);
    g.DrawLine(0, 0, 5, 5);
    EXPECT_EQ(PaintedPixels(g), (std::set<Point>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
}

TEST(GraphicsLayerLine, WidthsUpToOneDrawTheSameOnePixelLine) {
    for (const int32_t width : {1, 0, -1, kMin}) {
        GraphicsLayer thin(40, 40);
        thin.DrawLine(3, 5, 33, 21);
        GraphicsLayer g(40, 40);
        g.SetInk(255, 0, 0, width);
        g.DrawLine(3, 5, 33, 21);
        EXPECT_EQ(g.Pixels(), thin.Pixels()) << "width " << width;
    }
}

TEST(GraphicsLayerLine, FarEndPointsAreClippedExactly) {
    GraphicsLayer g(64, 48);
    g.DrawLine(-1000000, 5, 1000000, 5);
    std::set<Point> row;
    for (int x = 0; x < 64; ++x) row.insert({x, 5});
    EXPECT_EQ(PaintedPixels(g), row);

    GraphicsLayer diagonal(64, 48);
    // The line is y = x, which crosses a 64 by 48 bitmap from 0,0 to 47,47. Both ends are about
    // 2^31 pixels away, so walking there step by step is not practical; the visible part has to be
    // computed.
    diagonal.DrawLine(kMin, kMin, kMax, kMax);
    std::set<Point> expected;
    for (int i = 0; i < 48; ++i) expected.insert({i, i});
    EXPECT_EQ(PaintedPixels(diagonal), expected);
}

// Slopes of nearly 1 between the farthest 32-bit ends: the step index times
// the minor distance is about 2^63 where the line crosses the bitmap, so
// twice it passes the signed 64-bit range (no 128-bit type on 32-bit
// targets to fall back on). Exact answers, worked out by hand: on
// (kMin, kMin + 2) → (kMax, kMax), round(i·(n − 2) / n) is i − 1 near the
// bitmap, so y = x + 1; either way along, and transposed.
TEST(GraphicsLayerLine, SteepestFarLinesRoundExactly) {
    struct Case {
        int32_t x0, y0, x1, y1;
        int offset;  // painted: (x, x + offset)
    };
    // In the last case n is 2^32 - 1 and the minor distance n - 1. Near the bitmap i is about
    // 2^31, so i/n is just over one half and i - i/n rounds to i - 1. Starting one row lower makes
    // up for that, giving y = x and offset 0.
    const Case cases[] = {{kMin, kMin, kMax, kMax, 0},
                          {kMax, kMax, kMin, kMin, 0},
                          {kMin, kMin + 2, kMax, kMax, 1},
                          {kMax, kMax, kMin, kMin + 2, 1},
                          {kMin, kMin + 1, kMax, kMax, 0}};
    constexpr int kW = 64, kH = 48;
    for (const Case& c : cases) {
        for (const bool transposed : {false, true}) {
            GraphicsLayer g(transposed ? kH : kW, transposed ? kW : kH);
            std::set<Point> expected;
            for (int x = 0; x < kW; ++x) {
                const int y = x + c.offset;
                if (y < kH) expected.insert(transposed ? Point{y, x} : Point{x, y});
            }
            if (transposed) {
                // Swapping x and y at both ends, together with the bitmap's sides, makes y the
                // longer axis, so the same rounding is checked in the steep branch too.
                g.DrawLine(c.y0, c.x0, c.y1, c.x1);
            } else {
                g.DrawLine(c.x0, c.y0, c.x1, c.y1);
            }
            EXPECT_EQ(PaintedPixels(g), expected)
                << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << (transposed ? " transposed" : "");
        }
    }
}

// What falls inside the bitmap does not depend on what was clipped away:
// the same shape drawn on a larger bitmap, shifted, shows the same pixels.
void ExpectClipInvariant(const char* what, auto draw) {
    // The large bitmap is 200 by 180, with a margin of 70 around the small one's area: small pixel
    // 0,0 is large pixel 70,70. The draw function must add the shift it is given to every
    // coordinate. Some shapes leave the large bitmap as well, but they are cut at a different
    // place there.
    constexpr int kW = 60, kH = 40, kShift = 70;
    GraphicsLayer small(kW, kH);
    GraphicsLayer large(kW + 2 * kShift, kH + 2 * kShift);
    draw(small, 0);
    draw(large, kShift);
    int differences = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) differences += small.Pixel(x, y) != large.Pixel(x + kShift, y + kShift);
    }
    EXPECT_EQ(differences, 0) << what;
    // Two blank bitmaps would also agree, so the shape must show something inside the small one.
    EXPECT_GT(CountPainted(small), 0) << what;
}

TEST(GraphicsLayerLine, ClippingKeepsThePixelsInside) {
    struct Case {
        int x0, y0, x1, y1, width;
    };
    // Most of these start outside, so the rounding must be counted from the true start; restarting
    // it at the border would move some steps by a pixel. The last line ends inside at 5,20, which
    // brings its round end into view.
    const Case cases[] = {
        {-37, -11, 95, 50, 1}, {80, -20, -15, 45, 1}, {30, -60, 31, 100, 1},  {-50, 39, 200, 0, 1},
        {-37, -11, 95, 50, 4}, {80, -20, -15, 45, 7}, {30, -60, 31, 100, 12}, {-20, 20, 5, 20, 9},
    };
    for (const Case& c : cases) {
        ExpectClipInvariant("line", [&](GraphicsLayer& g, int s) {
            g.SetInk(255, 0, 0, c.width);
            g.DrawLine(c.x0 + s, c.y0 + s, c.x1 + s, c.y1 + s);
        });
    }
}

TEST(GraphicsLayerLine, ThickPenCoversItsWidthWithRoundEnds) {
    for (const int32_t width : {2, 3, 4, 5, 8}) {
        GraphicsLayer g(80, 60);
        g.SetInk(255, 0, 0, width);
        g.DrawLine(20, 30, 50, 30);
        int rows = 0;
        // Column 35 is the middle of the line, beyond the reach of the round ends even at width 8.
        // Only the number of rows is checked, since an even width cannot lie evenly around row 30.
        for (int y = 0; y < 60; ++y) rows += g.Pixel(35, y) != 0;
        EXPECT_EQ(rows, width) << "horizontal, width " << width;

        GraphicsLayer v(80, 60);
        v.SetInk(255, 0, 0, width);
        v.DrawLine(40, 10, 40, 50);
        int columns = 0;
        for (int x = 0; x < 80; ++x) columns += v.Pixel(x, 30) != 0;
        EXPECT_EQ(columns, width) << "vertical, width " << width;
    }
    // Width 3: a cap of radius 1.5 past each end, rounded at the corners.
    GraphicsLayer g(80, 60);
    g.SetInk(255, 0, 0, 3);
    g.DrawLine(20, 30, 50, 30);
    // Distances from the end point 50,30 decide: 51,30 is 1 away and 51,31 about 1.41, both within
    // the radius of 1.5. 52,30 at 2 and 51,32 at about 2.24 are outside. Unlike a thin line, a
    // thick one does cover its end point.
    EXPECT_NE(g.Pixel(51, 30), 0u);
    EXPECT_NE(g.Pixel(51, 31), 0u);
    EXPECT_EQ(g.Pixel(52, 30), 0u);
    EXPECT_NE(g.Pixel(19, 30), 0u);
    EXPECT_EQ(g.Pixel(18, 30), 0u);
    EXPECT_EQ(g.Pixel(51, 32), 0u);
}

TEST(GraphicsLayerLine, HugeWidthsFillTheBitmapWithoutTakingLong) {
    GraphicsLayer g(640, 384);
    g.SetInk(255, 0, 0, kMax);
    g.DrawLine(0, 0, 1, 0);
    EXPECT_EQ(CountPainted(g), 640 * 384);

    GraphicsLayer far(640, 384);
    far.SetInk(255, 0, 0, kMax);
    // The pen's radius is about 2^30, but this line is about 1.4 times 2^31 from the bitmap's
    // corner, so even the widest pen does not reach it. Distances that wrapped around could
    // wrongly paint here.
    far.DrawLine(kMin, kMin, kMin + 5, kMin);
    EXPECT_EQ(CountPainted(far), 0);
}

// --- Arcs -------------------------------------------------------------------

enum Quarter { kUpperRight = 1, kLowerRight = 2, kLowerLeft = 4, kUpperLeft = 8 };

// Which quarters of the circle of radius r around (cx, cy) show ink near
// three probe points each, away from the quarter boundaries.
int InkedQuarters(const GraphicsLayer& g, int cx, int cy, int r) {
    int quarters = 0;
    const int order[] = {kUpperRight, kLowerRight, kLowerLeft, kUpperLeft};
    for (int q = 0; q < 4; ++q) {
        int hits = 0;
        for (const double offset : {20.0, 45.0, 70.0}) {
            // Bearings start at the top and run clockwise, hence sine for x and minus cosine for
            // y, as y grows downwards. With centre 50,50 and radius 50, a bearing of 45 gives
            // 85,15. The probe then accepts ink one pixel around, to allow for rounding.
            const double bearing = (q * 90 + offset) * std::numbers::pi / 180;
            const int px = static_cast<int>(std::lround(cx + r * std::sin(bearing)));
            const int py = static_cast<int>(std::lround(cy - r * std::cos(bearing)));
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) near = near || g.Pixel(px + dx, py + dy) != 0;
            }
            hits += near;
        }
        // A quarter must be inked at all three probes or at none; an arc that begins or stops
        // midway fails here instead of being counted either way.
        EXPECT_TRUE(hits == 0 || hits == 3) << "quarter " << q << " partly drawn";
        if (hits == 3) quarters |= order[q];
    }
    return quarters;
}

TEST(GraphicsLayerArc, BearingsRunClockwiseFromB1ToB2) {
    struct Case {
        int32_t b1, b2;
        int quarters;
    };
    const int all = kUpperRight | kLowerRight | kLowerLeft | kUpperLeft;
    // Bearings count modulo 360, so 450 to 540 is the same as 90 to 180. When b2 is the smaller
    // one the arc passes the top: 270 to 90 covers both upper quarters. Equal bearings, also after
    // taking off full turns, mean the whole ellipse.
    const Case cases[] = {
        {0, 90, kUpperRight},
        {90, 0, kLowerRight | kLowerLeft | kUpperLeft},
        {90, 180, kLowerRight},
        {180, 270, kLowerLeft},
        {270, 360, kUpperLeft},
        {270, 90, kUpperLeft | kUpperRight},
        {-90, 90, kUpperLeft | kUpperRight},
        {450, 540, kLowerRight},
        {0, 0, all},
        {45, 45 + 360, all},
    };
    for (const int32_t width : {1, 5}) {
        for (const Case& c : cases) {
            GraphicsLayer g(120, 120);
            g.SetInk(255, 0, 0, width);
            g.MoveTo(7, 8);
            g.DrawArc(0, 0, 100, 100, c.b1, c.b2);
            EXPECT_EQ(InkedQuarters(g, 50, 50, 50), c.quarters)
                << "b1 " << c.b1 << " b2 " << c.b2 << " width " << width;
            EXPECT_EQ(g.PenX, 7);
            EXPECT_EQ(g.PenY, 8);
        }
    }
}

TEST(GraphicsLayerArc, UpperRightQuarterStaysInItsQuadrant) {
    GraphicsLayer g(120, 120);
    g.DrawArc(0, 0, 100, 100, 0, 90);
    const std::set<Point> painted = PaintedPixels(g);
    ASSERT_FALSE(painted.empty());
    for (const auto& [x, y] : painted) {
        EXPECT_GE(x, 50);
        EXPECT_LE(y, 50);
        const double distance = std::hypot(x - 50, y - 50);
        EXPECT_NEAR(distance, 50, 1.0) << x << "," << y;
    }
    // Either of two neighbouring pixels will do at each end, as the bearing limit may leave out
    // the outermost one.
    EXPECT_TRUE(painted.count({100, 50}) || painted.count({99, 50}));
    EXPECT_TRUE(painted.count({50, 0}) || painted.count({50, 1}));
}

TEST(GraphicsLayerArc, EllipseTouchesTheMiddleOfEachSideOfItsRectangle) {
    GraphicsLayer g(220, 120);
    // The centre is 110,60 with radii 100 and 50. The rectangle's sides are inclusive: the outline
    // lies on row 10 and column 210, and not a pixel beyond.
    g.DrawArc(10, 10, 210, 110, 0, 0);
    for (const auto& [x, y] : {Point{10, 60}, Point{210, 60}, Point{110, 10}, Point{110, 110}}) {
        EXPECT_NE(g.Pixel(x, y), 0u) << x << "," << y;
    }
    EXPECT_EQ(g.Pixel(110, 60), 0u);
    EXPECT_EQ(g.Pixel(110, 9), 0u);
    EXPECT_EQ(g.Pixel(9, 60), 0u);
}

TEST(GraphicsLayerArc, ThickPenCoversItsWidthAcrossTheOutline) {
    for (const int32_t width : {2, 3, 5, 8}) {
        GraphicsLayer g(160, 160);
        g.SetInk(255, 0, 0, width);
        g.DrawArc(20, 20, 120, 120, 0, 0);
        int across = 0;
        // The circle has centre 70,70 and radius 50. Scanning right from just past the centre
        // meets the outline once, near x = 120, so the count is the pen's width alone.
        for (int x = 71; x < 160; ++x) across += g.Pixel(x, 70) != 0;
        EXPECT_EQ(across, width) << "width " << width;
        EXPECT_EQ(g.Pixel(70, 70), 0u);
    }
}

TEST(GraphicsLayerArc, ClippingKeepsThePixelsInside) {
    struct Case {
        int x1, y1, x2, y2, b1, b2, width;
    };
    // Bearings 200 to 100 go round by the top. The last case has a radius of 10 and a pen reaching
    // 15 to each side, so the ink closes over the centre and no inner edge remains.
    const Case cases[] = {
        {-30, -20, 50, 70, 0, 0, 1},   {10, -50, 90, 30, 45, 300, 1}, {-80, 5, 30, 35, 200, 100, 1},
        {-30, -20, 50, 70, 0, 0, 6},   {10, -50, 90, 30, 45, 300, 3}, {-80, 5, 30, 35, 200, 100, 9},
        {20, 10, 40, 30, 10, 350, 30},
    };
    for (const Case& c : cases) {
        ExpectClipInvariant("arc", [&](GraphicsLayer& g, int s) {
            g.SetInk(255, 0, 0, c.width);
            g.DrawArc(c.x1 + s, c.y1 + s, c.x2 + s, c.y2 + s, c.b1, c.b2);
        });
    }
}

TEST(GraphicsLayerArc, HugeEllipsesDrawOnlyWhatShows) {
    // A circle of radius 10^9 whose top passes through row 50: flat there.
    GraphicsLayer g(640, 384);
    // The centre is 100,1000000050. The farthest column, 639, is 539 away from it, where the
    // circle has dropped by 539² / (2·10^9), about 0.00015 of a pixel, so the whole row stays at
    // 50.
    g.DrawArc(100 - 1000000000, 50, 100 + 1000000000, 2000000050, 0, 0);
    std::set<Point> row;
    for (int x = 0; x < 640; ++x) row.insert({x, 50});
    EXPECT_EQ(PaintedPixels(g), row);

    for (const int32_t width : {1, kMax}) {
        GraphicsLayer h(640, 384);
        h.SetInk(255, 0, 0, width);
        // These only have to return: no pixels are compared. The rectangle spans the full 32-bit
        // range, once with its corners swapped, and so does the difference of the bearings.
        h.DrawArc(kMin, kMin, kMax, kMax, kMin, kMax);
        h.DrawArc(kMax, kMax, kMin, kMin, 0, 0);
    }
}

// --- Fill -------------------------------------------------------------------

void DrawBox(GraphicsLayer& g, int left, int top, int right, int bottom) {
    // Each stroke leaves out its end, which the next one paints as its start. The last stroke ends
    // on the corner the first one painted, so the outline has no gap for a fill to leak through.
    g.MoveTo(left, top);
    g.DrawTo(right, top);
    g.DrawTo(right, bottom);
    g.DrawTo(left, bottom);
    g.DrawTo(left, top);
}

TEST(GraphicsLayerFill, FillsInsideAnInkOutlineOnly) {
    GraphicsLayer g(40, 30);
    DrawBox(g, 5, 5, 20, 15);
    g.FillFrom(10, 10);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inBox = x >= 5 && x <= 20 && y >= 5 && y <= 15;
            ASSERT_EQ(g.Pixel(x, y), inBox ? kRed : 0u) << x << "," << y;
        }
    }
}

TEST(GraphicsLayerFill, StartOnInkOrOutsideChangesNothing) {
    GraphicsLayer g(40, 30);
    DrawBox(g, 5, 5, 20, 15);
    const std::vector<Rgb> before = g.Pixels();
    const uint64_t version = g.Version();
    // The points lie on the outline's corner and bottom side, then just past each edge and far
    // away. A fill that paints nothing must leave the version alone too, so that nobody takes the
    // picture for changed.
    for (const auto& [x, y] :
         {Point{5, 5}, Point{12, 15}, Point{-1, 3}, Point{40, 3}, Point{3, 30}, Point{kMin, kMax}}) {
        g.FillFrom(x, y);
    }
    EXPECT_EQ(g.Pixels(), before);
    EXPECT_EQ(g.Version(), version);
}

TEST(GraphicsLayerFill, WithoutOutlineFillsTheWholeConnectedArea) {
    GraphicsLayer g(640, 384);
    g.FillFrom(300, 200);
    EXPECT_EQ(CountPainted(g), 640 * 384);

    // Other colours do not bound the fill; they are painted over.
    GraphicsLayer mixed(40, 30);
    mixed.SetInk(0, 255, 0, 1);
    DrawBox(mixed, 5, 5, 20, 15);
    // Only the current ink colour bounds a fill. With red ink the green box is no wall, so
    // starting inside it still turns all 1200 pixels red, the box included.
    mixed.SetInk(255, 0, 0, 1);
    mixed.FillFrom(10, 10);
    EXPECT_EQ(mixed.Pixels(), std::vector<Rgb>(40 * 30, kRed));
}

TEST(GraphicsLayerFill, SpreadsThroughOrthogonalNeighboursOnly) {
    // A one-pixel diagonal is a wall for a four-neighbour fill.
    GraphicsLayer g(20, 20);
    // The end 20,20 lies outside, so leaving it out costs nothing and the diagonal is complete
    // down to 19,19. A fill that also went diagonally would slip between its pixels into the lower
    // half.
    g.DrawLine(0, 0, 20, 20);
    g.FillFrom(15, 2);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(g.Pixel(x, y) != 0, x >= y) << x << "," << y;
    }
}

TEST(GraphicsLayerFill, FollowsAWindingCorridor) {
    // A serpentine of walls: the fill must turn back on every row pair.
    GraphicsLayer g(61, 41);
    g.InkColour = MakeRgb(0, 0, 255);
    for (int y = 1; y < 41; y += 2) {
        // The gaps alternate: the wall at y = 1 covers 0 to 59 and is open at x = 60, the one at y
        // = 3 covers 1 to 60 and is open at x = 0. Reaching row 40 takes a full crossing of every
        // corridor.
        const bool openLeft = (y / 2) % 2 == 1;
        g.DrawLine(openLeft ? 1 : 0, y, openLeft ? 61 : 60, y);
    }
    g.FillFrom(0, 0);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 61; ++x) ASSERT_NE(g.Pixel(x, y), 0u) << x << "," << y;
    }
}

// --- Scroll -----------------------------------------------------------------

TEST(GraphicsLayerScroll, UpwardsWithinTheRectangle) {
    GraphicsLayer g(120, 110);
    Stamp(g);
    const GraphicsLayer before = g;
    g.ScrollGraphicsRect(0, 0, 99, 99, 0, -10);
    for (int y = 0; y < 110; ++y) {
        for (int x = 0; x < 120; ++x) {
            Rgb expected = before.Pixel(x, y);
            // Row 0 takes what was in row 10, and so on up to row 89. Rows 90 to 99 have no source
            // left inside the rectangle and turn black, though row 100 below holds pixels.
            if (x <= 99 && y <= 89) expected = before.Pixel(x, y + 10);
            if (x <= 99 && y >= 90 && y <= 99) expected = 0;
            ASSERT_EQ(g.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(GraphicsLayerScroll, MovesPixelsAndLeavesEverythingOutsideTheRectangle) {
    struct Case {
        int32_t x1, y1, x2, y2, dx, dy;
    };
    // The rectangle 10,5 to 40,30 is 31 by 26, so moving by 31 or by -26 empties it. Moving by
    // 30,25 keeps a single pixel, from 10,5 to 40,30. Swapped corners mean the same rectangle, and
    // a move of 0,0 changes nothing.
    const Case cases[] = {
        {0, 0, 99, 99, 0, 0},       {10, 5, 40, 30, 3, 0},           {40, 30, 10, 5, -4, 0},   {10, 5, 40, 30, 0, 7},
        {10, 5, 40, 30, 5, -2},     {10, 5, 40, 30, -6, 9},          {10, 5, 40, 30, 31, 0},   {10, 5, 40, 30, 0, -26},
        {10, 5, 40, 30, 30, 25},    {10, 5, 40, 30, kMax, 1},        {10, 5, 40, 30, kMin, 0}, {-20, -10, 20, 15, 4, 3},
        {50, 30, 200, 200, -5, -5}, {kMin, kMin, kMax, kMax, 2, -1}, {7, 7, 7, 7, 1, 0},
    };
    for (const Case& c : cases) {
        GraphicsLayer g(64, 48);
        Stamp(g);
        const GraphicsLayer before = g;
        g.ScrollGraphicsRect(c.x1, c.y1, c.x2, c.y2, c.dx, c.dy);
        const int64_t left = std::min(c.x1, c.x2), right = std::max(c.x1, c.x2);
        const int64_t top = std::min(c.y1, c.y2), bottom = std::max(c.y1, c.y2);
        auto inRect = [&](int64_t x, int64_t y) { return x >= left && x <= right && y >= top && y <= bottom; };
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                Rgb expected = before.Pixel(x, y);
                if (inRect(x, y) && (c.dx != 0 || c.dy != 0)) {
                    // Widened before subtracting: with dx at the smallest integer, x - dx is x +
                    // 2^31 and would overflow 32 bits.
                    const int64_t sx = x - int64_t{c.dx}, sy = y - int64_t{c.dy};
                    // The source must lie in the rectangle and on the bitmap. With the rectangle
                    // from -20,-10 moved by 4,3, column 0 would come from column -4, which is in
                    // the rectangle but has no pixels, so it turns black.
                    expected = inRect(sx, sy) && before.Inside(sx, sy)
                                   ? before.Pixel(static_cast<int>(sx), static_cast<int>(sy))
                                   : 0;
                }
                ASSERT_EQ(g.Pixel(x, y), expected) << "scroll " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2
                                                   << " by " << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace vx
