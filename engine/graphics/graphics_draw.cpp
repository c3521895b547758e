// Lines, arcs, fills and scrolls on the graphics layer. Every shape is
// clipped before it is rasterised, so the work is bounded by the bitmap's
// size whatever the coordinates or pen width.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "graphics/graphics_layer.h"

namespace vx {

namespace {

constexpr Rgb kBlack = 0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Offsets from an ellipse's centre, with y turned upwards so that
// counter-clockwise on the screen is the positive turn.
struct Direction {
    double x, y;
};

Direction ScreenDirection(double dx, double dy) { return {dx, -dy}; }

double Cross(Direction a, Direction b) { return a.x * b.y - a.y * b.x; }

// Directions swept counter-clockwise from `start` to `end`; equal
// directions sweep the whole turn, as the radial arc does. Tested with
// cross products, so no angle is ever computed.
class DirectionRange {
public:
    DirectionRange(Direction start, Direction end) : start_(start), end_(end) {
        const double turn = Cross(start, end);
        const double along = start.x * end.x + start.y * end.y;
        full_ = turn == 0 && along > 0;
        // Up to half a turn the range is the intersection of the two
        // half-planes, beyond it their union.
        wide_ = turn < 0;
    }
    bool Full() const { return full_; }
    bool Contains(Direction v) const {
        if (full_) return true;
        const bool afterStart = Cross(start_, v) >= 0;
        const bool beforeEnd = Cross(v, end_) >= 0;
        return wide_ ? afterStart || beforeEnd : afterStart && beforeEnd;
    }
    Direction Start() const { return start_; }
    Direction End() const { return end_; }

private:
    Direction start_;
    Direction end_;
    bool full_ = false;
    bool wide_ = false;
};

// Clamped conversions for pixel indices computed in floating point; a NaN
// gives the low bound rather than an undefined conversion.
int64_t ClampTo(double v, int64_t lo, int64_t hi) {
    if (!(v >= static_cast<double>(lo))) return lo;
    if (v > static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}
int64_t FloorTo(double v, int64_t lo, int64_t hi) { return ClampTo(std::floor(v), lo, hi); }
int64_t CeilTo(double v, int64_t lo, int64_t hi) { return ClampTo(std::ceil(v), lo, hi); }

// Half-width of an axis-aligned ellipse (semi-axes along, across) at
// distance d from its centre across the axis; d < across.
double EllipseHalfWidth(double along, double across, double d) {
    return along * std::sqrt(std::max(0.0, (across - d) * (across + d))) / across;
}

// Liang–Barsky: trims the segment a→b to the box; false when none is left.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double xmin, double ymin, double xmax, double ymax) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
    double t0 = 0;
    double t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    const double sx = ax;
    const double sy = ay;
    ax = sx + t0 * dx;
    ay = sy + t0 * dy;
    bx = sx + t1 * dx;
    by = sy + t1 * dy;
    return true;
}

// Interval of x on one row where min <= k·x + c <= max; empty when lo > hi.
struct Interval {
    double lo = -kInf;
    double hi = kInf;
    void Constrain(double k, double c, double min, double max) {
        if (k == 0) {
            if (c < min || c > max) lo = kInf;
            return;
        }
        double u = (min - c) / k;
        double v = (max - c) / k;
        if (u > v) std::swap(u, v);
        lo = std::max(lo, u);
        hi = std::min(hi, v);
    }
};

}  // namespace

class GraphicsRaster {
public:
    explicit GraphicsRaster(GraphicsLayer& layer) : g_(layer) {}

    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c, int64_t width) {
        if (x0 == x1 && y0 == y1) return;
        if (width <= 1) {
            ThinLine(x0, y0, x1, y1, c);
            return;
        }
        width = std::min(width, g_.PenLimit());
        // An even pen has no centre pixel; it sits half a pixel down-right
        // so that it covers exactly `width` rows or columns.
        const double shift = width % 2 == 0 ? 0.5 : 0.0;
        Capsule(static_cast<double>(x0) + shift, static_cast<double>(y0) + shift, static_cast<double>(x1) + shift,
                static_cast<double>(y1) + shift, static_cast<double>(width) / 2, c);
    }

    void Arc(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const DirectionRange& range, Rgb c, int64_t width) {
        const Ellipse e{static_cast<double>(x1 + x2) / 2, static_cast<double>(y1 + y2) / 2,
                        static_cast<double>(x1 > x2 ? x1 - x2 : x2 - x1) / 2,
                        static_cast<double>(y1 > y2 ? y1 - y2 : y2 - y1) / 2};
        if (width <= 1) {
            ThinArc(e, range, c);
            return;
        }
        const double radius = static_cast<double>(std::min(width, g_.PenLimit())) / 2;
        ThickArc(e, radius, range, c);
        if (!range.Full() && e.a > 0 && e.b > 0) {
            ArcCap(e, range.Start(), radius, c);
            ArcCap(e, range.End(), radius, c);
        }
    }

    void Fill(int32_t x, int32_t y, Rgb ink);
    void Scroll(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t dx, int64_t dy);

private:
    struct Ellipse {
        double cx, cy, a, b;
    };

    void ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c);
    void Capsule(double ax, double ay, double bx, double by, double radius, Rgb c);
    void Disc(double cx, double cy, double radius, Rgb c) { Capsule(cx, cy, cx, cy, radius, c); }
    void ThinArc(const Ellipse& e, const DirectionRange& range, Rgb c);
    void ThickArc(const Ellipse& e, double radius, const DirectionRange& range, Rgb c);
    void ArcCap(const Ellipse& e, Direction direction, double radius, Rgb c);
    // Paints [x0, x1) of row y, only where the direction from the centre
    // lies in the range.
    void ArcSpan(const Ellipse& e, int64_t y, int64_t x0, int64_t x1, const DirectionRange& range, Rgb c);

    int64_t Width() const { return g_.width_; }
    int64_t Height() const { return g_.height_; }

    GraphicsLayer& g_;
};

// One-pixel line without its end point: one pixel per step along the major
// axis, the minor axis rounded. Only the steps inside the bitmap are walked.
void GraphicsRaster::ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int64_t major0 = xMajor ? x0 : y0;
    const int64_t minor0 = xMajor ? y0 : x0;
    const int64_t majorDelta = xMajor ? x1 - x0 : y1 - y0;
    const int64_t minorDelta = xMajor ? y1 - y0 : x1 - x0;
    const int64_t majorSize = xMajor ? Width() : Height();
    const int64_t minorSize = xMajor ? Height() : Width();
    const int64_t n = std::abs(majorDelta);
    const int64_t m = std::abs(minorDelta);
    const int64_t majorStep = majorDelta > 0 ? 1 : -1;
    const int64_t minorStep = minorDelta >= 0 ? 1 : -1;

    int64_t first = 0;
    int64_t last = n - 1;
    if (majorStep > 0) {
        first = std::max<int64_t>(first, -major0);
        last = std::min<int64_t>(last, majorSize - 1 - major0);
    } else {
        first = std::max<int64_t>(first, major0 - (majorSize - 1));
        last = std::min<int64_t>(last, major0);
    }
    if (first > last) return;

    // Minor offset at step i is round(i·m / n) = floor((2·i·m + n) / 2n),
    // kept as quotient and remainder. The ends are 32-bit, so first < n <
    // 2^32 and m < 2^32: first·m fits 64 unsigned bits, 2·first·m + n
    // passes 2^63 on the longest lines. With first·m = Q·n + R (R < n),
    // floor((2·first·m + n) / 2n) is Q + floor((2R + n) / 2n), and 2R + n
    // < 3n fits.
    const int64_t twoN = 2 * n;
    const uint64_t product = static_cast<uint64_t>(first) * static_cast<uint64_t>(m);
    const auto un = static_cast<uint64_t>(n);
    const int64_t rest = static_cast<int64_t>(2 * (product % un) + un);
    int64_t q = static_cast<int64_t>(product / un) + rest / twoN;
    int64_t r = rest % twoN;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t a = major0 + majorStep * i;
        const int64_t b = minor0 + minorStep * q;
        if (b >= 0 && b < minorSize) {
            if (xMajor) {
                g_.SetPixel(a, b, c);
            } else {
                g_.SetPixel(b, a, c);
            }
        }
        r += 2 * m;
        if (r >= twoN) {
            r -= twoN;
            ++q;
        }
    }
}

// Every pixel whose centre lies within `radius` of the segment: a solid pen
// with round ends.
void GraphicsRaster::Capsule(double ax, double ay, double bx, double by, double radius, Rgb c) {
    // Parts of the segment farther than the radius from the bitmap paint
    // nothing; trimming them keeps the numbers small.
    const double margin = radius + 1;
    if (!ClipSegment(ax, ay, bx, by, -margin, -margin, static_cast<double>(Width()) + margin,
                     static_cast<double>(Height()) + margin)) {
        return;
    }
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double length = std::sqrt(length2);
    const int64_t top = CeilTo(std::min(ay, by) - radius, 0, Height());
    const int64_t bottom = FloorTo(std::max(ay, by) + radius, -1, Height() - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        const double fy = static_cast<double>(y);
        double lo = kInf;
        double hi = -kInf;
        for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            const double h2 = radius * radius - (fy - py) * (fy - py);
            if (h2 < 0) continue;
            const double h = std::sqrt(h2);
            lo = std::min(lo, px - h);
            hi = std::max(hi, px + h);
        }
        if (length2 > 0) {
            // The band along the segment: projection within the segment,
            // distance from its line within the radius.
            Interval band;
            band.Constrain(dx, -ax * dx + (fy - ay) * dy, 0, length2);
            band.Constrain(dy, -ax * dy - (fy - ay) * dx, -radius * length, radius * length);
            if (band.lo <= band.hi) {
                lo = std::min(lo, band.lo);
                hi = std::max(hi, band.hi);
            }
        }
        if (lo > hi) continue;
        g_.FillSpan(y, CeilTo(lo, -1, Width()), FloorTo(hi, -1, Width()) + 1, c);
    }
}

// The outline sampled once per row and once per column, which keeps it
// connected at every slope; only visible rows and columns are visited.
void GraphicsRaster::ThinArc(const Ellipse& e, const DirectionRange& range, Rgb c) {
    auto plot = [&](double fx, double fy) {
        const double x = std::floor(fx + 0.5);
        const double y = std::floor(fy + 0.5);
        if (!(x >= 0 && y >= 0 && x < static_cast<double>(Width()) && y < static_cast<double>(Height()))) return;
        if (!range.Contains(ScreenDirection(x - e.cx, y - e.cy))) return;
        g_.SetPixel(static_cast<int64_t>(x), static_cast<int64_t>(y), c);
    };
    if (e.b > 0) {
        const int64_t top = CeilTo(e.cy - e.b, 0, Height());
        const int64_t bottom = FloorTo(e.cy + e.b, -1, Height() - 1);
        for (int64_t y = top; y <= bottom; ++y) {
            const double fy = static_cast<double>(y);
            const double half = EllipseHalfWidth(e.a, e.b, std::abs(fy - e.cy));
            plot(e.cx - half, fy);
            plot(e.cx + half, fy);
        }
    }
    if (e.a > 0) {
        const int64_t left = CeilTo(e.cx - e.a, 0, Width());
        const int64_t right = FloorTo(e.cx + e.a, -1, Width() - 1);
        for (int64_t x = left; x <= right; ++x) {
            const double fx = static_cast<double>(x);
            const double half = EllipseHalfWidth(e.b, e.a, std::abs(fx - e.cx));
            plot(fx, e.cy - half);
            plot(fx, e.cy + half);
        }
    }
}

// The band between the ellipse grown and shrunk by the pen's radius.
void GraphicsRaster::ThickArc(const Ellipse& e, double radius, const DirectionRange& range, Rgb c) {
    const double outerA = e.a + radius;
    const double outerB = e.b + radius;
    const double innerA = e.a - radius;
    const double innerB = e.b - radius;
    const bool hole = innerA > 0 && innerB > 0;
    const int64_t top = CeilTo(e.cy - outerB, 0, Height());
    const int64_t bottom = FloorTo(e.cy + outerB, -1, Height() - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        const double d = std::abs(static_cast<double>(y) - e.cy);
        if (d >= outerB) continue;
        const double outer = EllipseHalfWidth(outerA, outerB, d);
        const int64_t x0 = FloorTo(e.cx - outer, -2, Width()) + 1;
        const int64_t x1 = CeilTo(e.cx + outer, -1, Width() + 1);
        if (!hole || d >= innerB) {
            ArcSpan(e, y, x0, x1, range, c);
            continue;
        }
        const double inner = EllipseHalfWidth(innerA, innerB, d);
        ArcSpan(e, y, x0, FloorTo(e.cx - inner, -2, Width()) + 1, range, c);
        ArcSpan(e, y, CeilTo(e.cx + inner, -1, Width() + 1), x1, range, c);
    }
}

void GraphicsRaster::ArcSpan(const Ellipse& e, int64_t y, int64_t x0, int64_t x1, const DirectionRange& range, Rgb c) {
    if (range.Full()) {
        g_.FillSpan(y, x0, x1, c);
        return;
    }
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, Width());
    const double dy = static_cast<double>(y) - e.cy;
    int64_t run = -1;
    for (int64_t x = x0; x < x1; ++x) {
        const bool inside = range.Contains(ScreenDirection(static_cast<double>(x) - e.cx, dy));
        if (inside && run < 0) run = x;
        if (!inside && run >= 0) {
            g_.FillSpan(y, run, x, c);
            run = -1;
        }
    }
    if (run >= 0) g_.FillSpan(y, run, x1, c);
}

// Round end of a thick arc where the ray in `direction` meets the ellipse.
void GraphicsRaster::ArcCap(const Ellipse& e, Direction d, double radius, Rgb c) {
    const double length = std::hypot(d.x, d.y);
    const double ux = d.x / length;
    const double uy = -d.y / length;
    const double t = 1 / std::sqrt((ux / e.a) * (ux / e.a) + (uy / e.b) * (uy / e.b));
    Disc(e.cx + t * ux, e.cy + t * uy, radius, c);
}

// Scanline flood fill with an explicit stack: each span is painted in one
// go and seeds the runs above and below it.
void GraphicsRaster::Fill(int32_t x, int32_t y, Rgb ink) {
    if (!g_.Inside(x, y)) return;
    const int64_t w = Width();
    std::vector<Rgb>& px = g_.pixels_;
    auto open = [&](int64_t fx, int64_t fy) { return px[static_cast<size_t>(fy * w + fx)] != ink; };
    if (!open(x, y)) return;

    struct Seed {
        int32_t x, y;
    };
    std::vector<Seed> stack{{x, y}};
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        if (!open(s.x, s.y)) continue;
        int64_t left = s.x;
        while (left > 0 && open(left - 1, s.y)) --left;
        int64_t right = s.x + 1;
        while (right < w && open(right, s.y)) ++right;
        g_.FillSpan(s.y, left, right, ink);
        for (const int64_t ny : {int64_t{s.y} - 1, int64_t{s.y} + 1}) {
            if (ny < 0 || ny >= Height()) continue;
            for (int64_t fx = left; fx < right; ++fx) {
                if (!open(fx, ny)) continue;
                stack.push_back({static_cast<int32_t>(fx), static_cast<int32_t>(ny)});
                while (fx + 1 < right && open(fx + 1, ny)) ++fx;
            }
        }
    }
}

// Moves the clipped rectangle's pixels by (dx, dy). A pixel whose source
// lies outside the rectangle or the bitmap becomes black, which covers the
// vacated strips and shifts of a whole side or more.
void GraphicsRaster::Scroll(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t dx, int64_t dy) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, Width());
    bottom = std::min<int64_t>(bottom, Height());
    if (left >= right || top >= bottom) return;
    if (std::abs(dx) >= right - left || std::abs(dy) >= bottom - top) {
        g_.FillRect(left, top, right, bottom, kBlack);
        return;
    }
    const int64_t copyLeft = std::max(left, left + dx);
    const int64_t copyRight = std::min(right, right + dx);
    Rgb* pixels = g_.pixels_.data();
    auto moveRow = [&](int64_t y) {
        const int64_t sourceY = y - dy;
        if (sourceY < top || sourceY >= bottom) {
            g_.FillSpan(y, left, right, kBlack);
            return;
        }
        std::memmove(pixels + y * Width() + copyLeft, pixels + sourceY * Width() + copyLeft - dx,
                     static_cast<size_t>(copyRight - copyLeft) * sizeof(Rgb));
        g_.FillSpan(y, left, copyLeft, kBlack);
        g_.FillSpan(y, copyRight, right, kBlack);
    };
    // Rows are taken in the order that reads each source row before it is
    // overwritten.
    if (dy > 0) {
        for (int64_t y = bottom - 1; y >= top; --y) moveRow(y);
    } else {
        for (int64_t y = top; y < bottom; ++y) moveRow(y);
    }
    ++g_.version_;
}

namespace {

// Where bearing b (degrees, 0 up, clockwise) points from the centre: a
// point 1000 pixels out, truncated, with the angle kept in single precision.
struct RadialPoint {
    int64_t x, y;
};

RadialPoint Radial(int64_t cx, int64_t cy, int32_t bearing) {
    constexpr long double kPi = std::numbers::pi_v<long double>;
    const long double exact = static_cast<long double>(bearing) * kPi / 180 - kPi / 2;
    const long double theta = static_cast<float>(exact);
    return {cx + static_cast<int64_t>(1000 * std::cos(theta)), cy + static_cast<int64_t>(1000 * std::sin(theta))};
}

}  // namespace

void GraphicsLayer::DrawTo(int32_t x, int32_t y) {
    GraphicsRaster(*this).Line(PenX, PenY, x, y, InkColour, InkWidth);
    PenX = x;
    PenY = y;
}

void GraphicsLayer::DrawArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t b1, int32_t b2) {
    const int64_t sum_x = static_cast<int64_t>(x1) + x2;
    const int64_t sum_y = static_cast<int64_t>(y1) + y2;
    const int64_t cx = sum_x / 2;
    const int64_t cy = sum_y / 2;
    // The arc runs counter-clockwise from the ray through the radial point of
    // b2 to the ray through that of b1, both rays from the ellipse's centre.
    const double ecx = static_cast<double>(sum_x) / 2;
    const double ecy = static_cast<double>(sum_y) / 2;
    const RadialPoint s = Radial(cx, cy, b2);
    const RadialPoint e = Radial(cx, cy, b1);
    const DirectionRange range(ScreenDirection(static_cast<double>(s.x) - ecx, static_cast<double>(s.y) - ecy),
                               ScreenDirection(static_cast<double>(e.x) - ecx, static_cast<double>(e.y) - ecy));
    GraphicsRaster(*this).Arc(x1, y1, x2, y2, range, InkColour, InkWidth);
}

void GraphicsLayer::FillFrom(int32_t x, int32_t y) { GraphicsRaster(*this).Fill(x, y, InkColour); }

void GraphicsLayer::ScrollGraphicsRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    GraphicsRaster(*this).Scroll(std::min(x1, x2), std::min(y1, y2), static_cast<int64_t>(std::max(x1, x2)) + 1,
                                 static_cast<int64_t>(std::max(y1, y2)) + 1, dx, dy);
}

}  // namespace vx
