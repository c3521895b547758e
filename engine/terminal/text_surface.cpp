/*
 * Blanks, scrolls and shifts the cell grid. The public operations turn a screen row into its
 * storage row through map_, change glyph cells and plain characters together, and mark the rows
 * they changed as damaged. Both scrolls use Fill to blank the row they free, and Fill copies from
 * a small cache of ready blank rows. Coordinates are inclusive and used unchecked, so a reversed
 * range must not be passed.
 */
#include "terminal/text_surface.h"

#include <cstring>

namespace vx {

TextSurface::TextSurface() {
    for (int r = 0; r < kRows; ++r) map_[r] = static_cast<uint8_t>(r);
    for (auto& row : rows_) {
        row.cells.fill(Blank(0));
        row.chars.fill(' ');
    }
    // blankBrushes_ starts at zero, so a lookup for colour 0 hits at once; the rows must already
    // hold blanks for it.
    for (auto& row : blankRows_) row.fill(Blank(0));
}

const TextSurface::Row& TextSurface::BlankRow(Rgb brush) {
    // The clear brush is one of the eight background colours, so eight
    // slots always hit once filled (a hash of the colour collided between
    // them). All are compared, without stopping at a match: the slot changes
    // with the colour, and a loop stopping there mispredicted its end.
    int hit = -1;
    for (int slot = 0; slot < kBlankSlots; ++slot) {
        if (blankBrushes_[slot] == brush) hit = slot;
    }
    return hit >= 0 ? blankRows_[hit] : NewBlankRow(brush);
}

const TextSurface::Row& TextSurface::NewBlankRow(Rgb brush) {
    const int slot = nextBlankSlot_;
    nextBlankSlot_ = (nextBlankSlot_ + 1) % kBlankSlots;
    blankRows_[slot].fill(Blank(brush));
    blankBrushes_[slot] = brush;
    return blankRows_[slot];
}

void TextSurface::Fill(int c1, int r1, int c2, int r2, Rgb brush) {
    const Row& blank = BlankRow(brush);
    const size_t n = static_cast<size_t>(c2 - c1 + 1);
    for (int r = r1; r <= r2; ++r) {
        RowData& row = rows_[map_[r]];
        std::memcpy(&row.cells[c1], &blank[c1], n * sizeof(SurfaceCell));
        std::memset(&row.chars[c1], ' ', n);
    }
    TouchRange(r1, r2);
}

void TextSurface::CopySpan(int c1, int c2, int fromRow, int toRow) {
    const RowData& from = rows_[map_[fromRow]];
    RowData& to = rows_[map_[toRow]];
    std::copy(from.cells.begin() + c1, from.cells.begin() + c2 + 1, to.cells.begin() + c1);
    std::copy(from.chars.begin() + c1, from.chars.begin() + c2 + 1, to.chars.begin() + c1);
}

void TextSurface::ScrollUp(int c1, int r1, int c2, int r2, Rgb brush) {
    if (c1 == 0 && c2 == kCols - 1) {
        // Rotates only the map: with r1 = 2 and r2 = 4, entries a b c become b c a. The row that
        // scrolled out now sits at r2, so without the Fill below its old text would reappear
        // there.
        std::rotate(map_.begin() + r1, map_.begin() + r1 + 1, map_.begin() + r2 + 1);
    } else {
        for (int r = r1; r < r2; ++r) CopySpan(c1, c2, r + 1, r);
    }
    Fill(c1, r2, c2, r2, brush);
    TouchRange(r1, r2);
}

void TextSurface::ScrollDown(int c1, int r1, int c2, int r2, Rgb brush) {
    if (c1 == 0 && c2 == kCols - 1) {
        std::rotate(map_.begin() + r1, map_.begin() + r2, map_.begin() + r2 + 1);
    } else {
        // Bottom row first, so each source row is read before it is overwritten; ScrollUp runs the
        // other way for the same reason.
        for (int r = r2; r > r1; --r) CopySpan(c1, c2, r - 1, r);
    }
    Fill(c1, r1, c2, r1, brush);
    TouchRange(r1, r2);
}

void TextSurface::ShiftLeft(int c1, int c2, int row, Rgb brush) {
    RowData& r = rows_[map_[row]];
    std::copy(r.cells.begin() + c1 + 1, r.cells.begin() + c2 + 1, r.cells.begin() + c1);
    std::copy(r.chars.begin() + c1 + 1, r.chars.begin() + c2 + 1, r.chars.begin() + c1);
    r.cells[c2] = Blank(brush);
    r.chars[c2] = ' ';
    Touch(row);
}

void TextSurface::ShiftRight(int c1, int c2, int row, Rgb brush) {
    RowData& r = rows_[map_[row]];
    // The target overlaps the source to its right, so copying has to start from the end.
    std::copy_backward(r.cells.begin() + c1, r.cells.begin() + c2, r.cells.begin() + c2 + 1);
    std::copy_backward(r.chars.begin() + c1, r.chars.begin() + c2, r.chars.begin() + c2 + 1);
    r.cells[c1] = Blank(brush);
    r.chars[c1] = ' ';
    Touch(row);
}

}  // namespace vx
