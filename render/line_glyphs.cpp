#include "line_glyphs.h"

#include <algorithm>
#include <functional>

namespace vx {

namespace {

// The four arms of each box-drawing glyph 0xB3..0xDA as left, right, up,
// down: 0 none, 1 single line, 2 double line.
constexpr const char* kArms[0xDA - 0xB3 + 1] = {
    "0011", "1011", "2011", "1022", "1002", "2001", "2022", "0022",  // B3 │ ┤ ╡ ╢ ╖ ╕ ╣ ║
    "2002", "2020", "1020", "2010", "1001", "0110", "1110", "1101",  // BB ╗ ╝ ╜ ╛ ┐ └ ┴ ┬
    "0111", "1100", "1111", "0211", "0122", "0220", "0202", "2220",  // C3 ├ ─ ┼ ╞ ╟ ╚ ╔ ╩
    "2202", "0222", "2200", "2222", "2210", "1120", "2201", "1102",  // CB ╦ ╠ ═ ╬ ╧ ╨ ╤ ╥
    "0120", "0210", "0201", "0102", "1122", "2211", "1010", "0101",  // D3 ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
};

// Where an arm stops (or, for an arm on the far side, starts) at the middle
// of the cell, relative to the perpendicular lines.
enum class End { Middle, NearStroke, FarStroke, OverSingle };

struct Axis {
    int length;   // of the arm's direction, in pixels
    int perpPos;  // where the perpendicular single line starts
    int ownPos;   // where this direction's single line starts, across
};

class BoxPainter {
public:
    // fill(a0, a1, c0, c1): along a0..a1, across c0..c1, both half-open.
    using Fill = std::function<void(int, int, int, int)>;

    BoxPainter(int thin, int single) : td_(thin), ts_(single) {}

    // The two arms of one direction: neg, pos their weights; perpNeg and
    // perpPos those of the perpendicular arms on the negative and positive
    // side of this direction's line.
    void Arms(const Axis& a, int neg, int pos, int perpNeg, int perpPos, const Fill& fill) const {
        for (int side = 0; side < 2; ++side) {
            const int w = side == 0 ? neg : pos;
            const int opposite = side == 0 ? pos : neg;
            if (w == 0) continue;
            if (w == 1) {
                const End e = SingleEnd(perpNeg, perpPos, opposite != 0);
                Stroke(a, side, e, a.ownPos, ts_, fill);
            } else {
                Stroke(a, side, DoubleEnd(perpNeg, perpPos), a.ownPos - td_, td_, fill);
                Stroke(a, side, DoubleEnd(perpPos, perpNeg), a.ownPos + td_, td_, fill);
            }
        }
    }

private:
    static End SingleEnd(int perpNeg, int perpPos, bool goesOn) {
        const int pw = std::max(perpNeg, perpPos);
        if (pw == 0) return End::Middle;
        if (pw == 1) return End::OverSingle;
        // A double line passing through: a tee stops at its near stroke, a
        // crossing runs on through the gap; a corner covers both strokes.
        if (perpNeg && perpPos) return goesOn ? End::Middle : End::NearStroke;
        return End::FarStroke;
    }

    // One stroke of a double line: near is the perpendicular arm on the
    // stroke's own side.
    static End DoubleEnd(int near, int far) {
        if (near == 2) return End::NearStroke;
        if (near == 1) return End::OverSingle;
        if (far == 2) return End::FarStroke;
        if (far == 1) return End::OverSingle;
        return End::Middle;
    }

    void Stroke(const Axis& a, int side, End e, int c0, int thick, const Fill& fill) const {
        const int p = a.perpPos;
        if (side == 0) {
            int end = p;
            if (e == End::FarStroke) end = p + 2 * td_;
            if (e == End::OverSingle) end = p + ts_;
            fill(0, end, c0, c0 + thick);
        } else {
            int start = p;
            if (e == End::NearStroke) start = p + td_;
            if (e == End::FarStroke) start = p - td_;
            fill(start, a.length, c0, c0 + thick);
        }
    }

    int td_;
    int ts_;
};

void FillRect(QImage& mask, int x0, int x1, int y0, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, mask.width());
    y1 = std::min(y1, mask.height());
    for (int y = y0; y < y1; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = x0; x < x1; ++x) line[x] = 255;
    }
}

}  // namespace

bool IsLineGlyph(uint8_t glyph) { return glyph >= 0xB0 && glyph <= 0xDF; }

LineGeometry LineGeometryFor(int w, int h) {
    const int t = std::max(1, std::min(w / 8, h / 16));
    return {t, (w - t) / 2, (h - t) / 2};
}

bool DrawLineGlyph(uint8_t glyph, bool bold, QImage& mask) {
    if (!IsLineGlyph(glyph)) return false;
    const int w = mask.width(), h = mask.height();
    mask.fill(0);

    if (glyph <= 0xB2) {
        // Light, medium and dark shade: a quarter, half and three quarters
        // of the pixels, evenly spread.
        for (int y = 0; y < h; ++y) {
            uchar* line = mask.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const bool quarter = x % 4 == (y % 2) * 2;
                const bool on = glyph == 0xB0 ? quarter : glyph == 0xB1 ? (x + y) % 2 == 0 : !quarter;
                line[x] = on ? 255 : 0;
            }
        }
        return true;
    }
    switch (glyph) {
        case 0xDB: FillRect(mask, 0, w, 0, h); return true;
        case 0xDC: FillRect(mask, 0, w, h / 2, h); return true;
        case 0xDD: FillRect(mask, 0, w / 2, 0, h); return true;
        case 0xDE: FillRect(mask, w / 2, w, 0, h); return true;
        case 0xDF: FillRect(mask, 0, w, 0, h / 2); return true;
        default: break;
    }

    const LineGeometry g = LineGeometryFor(w, h);
    const char* arms = kArms[glyph - 0xB3];
    const int left = arms[0] - '0', right = arms[1] - '0', up = arms[2] - '0', down = arms[3] - '0';
    const BoxPainter painter(g.thickness, g.thickness + (bold ? 1 : 0));
    // Horizontal arms run along x, their perpendicular lines are the
    // vertical ones; vertical arms the other way round.
    painter.Arms({w, g.x, g.y}, left, right, up, down,
                 [&](int a0, int a1, int c0, int c1) { FillRect(mask, a0, a1, c0, c1); });
    painter.Arms({h, g.y, g.x}, up, down, left, right,
                 [&](int a0, int a1, int c0, int c1) { FillRect(mask, c0, c1, a0, a1); });
    return true;
}

}  // namespace vx
