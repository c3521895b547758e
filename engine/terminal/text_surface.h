#pragma once
// The retained text surface: what each of the 80 × 24 cells shows, with its
// colours resolved when it was written (a later palette change leaves old
// text as it was), and beside it CellGrid's plain character of each cell.
// Rows are reached through a row map, so a full-width scroll moves 24
// indices instead of copying cells. Damage is kept per row for the renderer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/colour.h"
#include "terminal/screen_size.h"

namespace vx {

enum GlyphStyle : uint8_t { kStyleBold = 1, kStyleUnderline = 2 };

struct SurfaceCell {
    uint8_t glyph = ' ';
    uint8_t style = 0;
    Rgb fg = 0;
    Rgb bg = 0;
    bool operator==(const SurfaceCell&) const = default;
};

class TextSurface {
public:
    static constexpr int kCols = vx::kCols;
    static constexpr int kRows = vx::kRows;
    using Row = std::array<SurfaceCell, kCols>;

    TextSurface();

    // 0-based coordinates throughout; callers clamp.
    const SurfaceCell& At(int col, int row) const { return rows_[map_[row]].cells[col]; }
    const Row& RowAt(int row) const { return rows_[map_[row]].cells; }
    char GridChar(int col, int row) const { return rows_[map_[row]].chars[col]; }
    std::string_view GridRow(int row) const { return {rows_[map_[row]].chars.data(), kCols}; }
    // The row's glyphs as drawn: the grid's characters, and where the grid
    // holds "?" for an 8-bit character, the glyph drawn in that cell.
    std::string RowGlyphs(int row) const {
        std::string s(GridRow(row));
        for (int col = 0; col < kCols; ++col)
            if (s[static_cast<size_t>(col)] == '?' && At(col, row).glyph > 0x7E)
                s[static_cast<size_t>(col)] = static_cast<char>(At(col, row).glyph);
        return s;
    }

    // A written character: the glyph and the grid character.
    void Write(int col, int row, const SurfaceCell& c, char gridChar) {
        RowData& r = rows_[map_[row]];
        r.chars[col] = gridChar;
        r.cells[col] = c;
        Touch(row);
    }
    // Writes the leading printable bytes (0x20..0xFF) of glyphs[0..n) from
    // col on, all on this row, with one cell's colours and style; returns
    // how many it wrote.
    size_t WritePrintable(int col, int row, const uint8_t* glyphs, size_t n, SurfaceCell cell) {
        RowData& r = rows_[map_[row]];
        char* chars = &r.chars[static_cast<size_t>(col)];
        SurfaceCell* cells = &r.cells[static_cast<size_t>(col)];
        size_t k = 0;
        for (; k < n; ++k) {
            // A local copy: the stores below may alias the input bytes.
            const uint8_t ch = glyphs[k];
            if (ch < 0x20) break;
            chars[k] = GridCharOfPrintable(ch);
            cell.glyph = ch;
            cells[k] = cell;
        }
        if (k != 0) Touch(row);
        return k;
    }
    // Blanks the inclusive cell rectangle in the brush colour.
    void Fill(int c1, int r1, int c2, int r2, Rgb brush);
    // Moves rows r1+1..r2 up onto r1..r2-1 (columns c1..c2), blanks row r2.
    void ScrollUp(int c1, int r1, int c2, int r2, Rgb brush);
    // Moves rows r1..r2-1 down onto r1+1..r2, blanks row r1.
    void ScrollDown(int c1, int r1, int c2, int r2, Rgb brush);
    // Moves cells c1+1..c2 left onto c1..c2-1, blanks c2.
    void ShiftLeft(int c1, int c2, int row, Rgb brush);
    // Moves cells c1..c2-1 right onto c1+1..c2, blanks c1.
    void ShiftRight(int c1, int c2, int row, Rgb brush);

    // Rows changed since the last call (bit r for row r), then clears them.
    uint32_t TakeDamage() {
        uint32_t d = damage_;
        damage_ = 0;
        return d;
    }
    uint32_t Damage() const { return damage_; }
    void DamageAll() { damage_ = kAllRows; }

    static SurfaceCell Blank(Rgb brush) { return SurfaceCell{' ', 0, brush, brush}; }

private:
    struct RowData {
        Row cells;
        std::array<char, kCols> chars;
    };
    static constexpr uint32_t kAllRows = (1u << kRows) - 1;
    static char GridCharOfPrintable(uint8_t ch) { return ch <= 0x7E ? static_cast<char>(ch) : '?'; }
    void Touch(int row) { damage_ |= 1u << row; }
    void TouchRange(int r1, int r2) { damage_ |= ((2u << r2) - 1) & ~((1u << r1) - 1); }
    void CopySpan(int c1, int c2, int fromRow, int toRow);
    // A whole blank row in the brush colour, kept for the last few brushes
    // used: blanking becomes one block copy.
    const Row& BlankRow(Rgb brush);
    const Row& NewBlankRow(Rgb brush);

    std::array<RowData, kRows> rows_{};
    std::array<uint8_t, kRows> map_{};
    uint32_t damage_ = kAllRows;
    static constexpr int kBlankSlots = 8;
    std::array<Row, kBlankSlots> blankRows_{};
    std::array<Rgb, kBlankSlots> blankBrushes_{};
    int nextBlankSlot_ = 0;
};

}  // namespace vx
