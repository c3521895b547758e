#include "terminal/text_surface.h"

#include <algorithm>

namespace vx {

TextSurface::TextSurface() {
    for (int r = 0; r < kRows; ++r) map_[r] = static_cast<uint8_t>(r);
    for (auto& row : rows_) row.fill(Blank(0));
}

void TextSurface::Fill(int c1, int r1, int c2, int r2, Rgb brush) {
    const SurfaceCell blank = Blank(brush);
    for (int r = r1; r <= r2; ++r) {
        Row& row = rows_[map_[r]];
        std::fill(row.begin() + c1, row.begin() + c2 + 1, blank);
    }
    TouchRange(r1, r2);
}

void TextSurface::ScrollUp(int c1, int r1, int c2, int r2, Rgb brush) {
    if (c1 == 0 && c2 == kCols - 1) {
        std::rotate(map_.begin() + r1, map_.begin() + r1 + 1, map_.begin() + r2 + 1);
    } else {
        for (int r = r1; r < r2; ++r) {
            const Row& below = rows_[map_[r + 1]];
            std::copy(below.begin() + c1, below.begin() + c2 + 1, rows_[map_[r]].begin() + c1);
        }
    }
    Fill(c1, r2, c2, r2, brush);
    TouchRange(r1, r2);
}

void TextSurface::ScrollDown(int c1, int r1, int c2, int r2, Rgb brush) {
    if (c1 == 0 && c2 == kCols - 1) {
        std::rotate(map_.begin() + r1, map_.begin() + r2, map_.begin() + r2 + 1);
    } else {
        for (int r = r2; r > r1; --r) {
            const Row& above = rows_[map_[r - 1]];
            std::copy(above.begin() + c1, above.begin() + c2 + 1, rows_[map_[r]].begin() + c1);
        }
    }
    Fill(c1, r1, c2, r1, brush);
    TouchRange(r1, r2);
}

void TextSurface::ShiftLeft(int c1, int c2, int row, Rgb brush) {
    Row& r = rows_[map_[row]];
    std::copy(r.begin() + c1 + 1, r.begin() + c2 + 1, r.begin() + c1);
    r[c2] = Blank(brush);
    Touch(row);
}

void TextSurface::ShiftRight(int c1, int c2, int row, Rgb brush) {
    Row& r = rows_[map_[row]];
    std::copy_backward(r.begin() + c1, r.begin() + c2, r.begin() + c2 + 1);
    r[c1] = Blank(brush);
    Touch(row);
}

}  // namespace vx
