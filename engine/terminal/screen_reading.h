#pragma once
// The screen as a screen reader reads it: 24 rows of 80 characters as they
// are drawn (8-bit glyphs as their code page 437 characters, control bytes
// as spaces), joined by '\n', so a cell's offset is row * 81 + col. Between
// two pictures it says what changed as removals and insertions: a line that
// scrolled up is not new, only what the device wrote is.
#include <array>
#include <string>
#include <vector>

#include "terminal/text_surface.h"

namespace vx {

class ScreenReading {
public:
    static constexpr int kRows = TextSurface::kRows;
    static constexpr int kCols = TextSurface::kCols;
    static constexpr int kRowStride = kCols + 1;  // the row and its '\n'
    static constexpr int kLength = kRows * kRowStride - 1;
    using RowText = std::array<char16_t, kCols>;
    using Rows = std::array<RowText, kRows>;

    // One step from the old text to the new, in order: offsets are those of
    // the text as the earlier steps left it.
    struct Change {
        bool insert;  // false: removed
        int position;
        std::u16string text;
        bool operator==(const Change&) const = default;
    };

    ScreenReading();

    // A row of cells as it reads.
    static RowText ReadRow(const TextSurface::Row& row);
    static RowText BlankRow();

    // Takes the new rows and returns what changed since the last ones;
    // scrolledOff are the rows that left the top of the screen meanwhile,
    // oldest first, which readers are told too.
    std::vector<Change> Update(const Rows& rows, const std::vector<RowText>& scrolledOff = {});
    // Takes the new rows without telling what changed (a reader that just
    // started listening has nothing to compare with).
    void Reset(const Rows& rows) { rows_ = rows; }

    const Rows& Current() const { return rows_; }
    std::u16string Text() const;
    // The whole text in UTF-8, for tools and tests.
    std::string Utf8Text() const;
    static int Offset(int row, int col) { return row * kRowStride + col; }

private:
    Rows rows_;
};

class History;

// The rows that left the top of the screen since the history had pushed
// `since` rows, oldest first; the newest `limit` of them at most (a flood
// is more than anyone reads).
std::vector<ScreenReading::RowText> RowsScrolledOffSince(const History& history, uint64_t since, size_t limit);

// UTF-16 text (the characters of the screen are all in the BMP) as UTF-8.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace vx
