#pragma once
// The history: rows that left the top of the screen when the whole screen
// scrolled, oldest first, up to a limit (the oldest go first). A row keeps
// what it showed, compactly: glyph, style and an index into a table of the
// (glyph colour, background colour) pairs seen, four bytes a cell.
//
// The view onto it lives here too: how many lines back from the live screen
// the window shows. While the view is back, rows arriving keep it on the
// same lines.
#include <array>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terminal/text_surface.h"

namespace vx {

class History {
public:
    static constexpr int kCols = TextSurface::kCols;
    static constexpr int kRows = TextSurface::kRows;
    static constexpr int kDefaultLines = 10000;
    static constexpr int kMaxLines = 100000;
    // Pair indices are 16 bits; tests make the table smaller.
    static constexpr size_t kMaxPairs = 65536;

    explicit History(int limit = kDefaultLines, size_t maxPairs = kMaxPairs);

    // 0 keeps nothing; above kMaxLines is taken as kMaxLines. Shrinking
    // drops the oldest rows.
    void SetLimit(int lines);
    int Limit() const { return limit_; }
    int Size() const { return size_; }

    // The screen's top row as it leaves the screen.
    void Push(const TextSurface::Row& row) {
        if (limit_ == 0) return;
        Stored* dst = NextSlot();
        Compact(row, dst);
        if (view_ != 0) view_ = std::min(view_ + 1, size_);
        ++version_;
        ++pushed_;
    }
    void Clear();
    // Rows stored since the history was made: row i (0 the oldest) is the
    // Pushed() - Size() + i'th, and screen row r will be the Pushed() + r'th,
    // numbers that stay with a line while the screen scrolls.
    uint64_t Pushed() const { return pushed_; }

    // Row i, 0 the oldest.
    void RowAt(int i, TextSurface::Row& out) const;
    // Row i as text: 80 characters, 0x20..0x7E as themselves, others "?".
    std::string RowText(int i) const;
    // Row i's glyph bytes as drawn: 80 of them.
    std::string RowGlyphs(int i) const;

    // Changes whenever rows are added or removed.
    uint64_t Version() const { return version_; }
    // Bytes held for rows and the colour table.
    size_t MemoryBytes() const;

    // --- the view ---
    // Lines back from the live screen: 0 is the live screen, Size() the
    // oldest row at the top.
    int ViewBack() const { return view_; }
    bool ViewScrolledBack() const { return view_ != 0; }
    // Positive moves back (older), negative forward; clamped.
    void ScrollView(int lines);
    void ViewOldest() { view_ = size_; }
    void ViewLive() { view_ = 0; }
    // Row r (0..23) of what the view shows: history rows, then the top of
    // the live screen.
    void ViewRow(const TextSurface& screen, int r, TextSurface::Row& out) const;

private:
    struct Cell {
        uint8_t glyph;
        uint8_t style;
        uint16_t pair;
    };
    using Stored = std::array<Cell, kCols>;

    Stored* NextSlot();
    void Compact(const TextSurface::Row& row, Stored* dst) {
        // Locals, not members: the byte stores below could alias members,
        // and reloading them every cell doubled the cost of a row. The two
        // colours are compared as one word, and the two pairs last seen are
        // kept: a row of text is mostly its text's pair and the blank one.
        uint64_t key = lastKey_, otherKey = otherKey_;
        uint16_t pair = lastPair_, otherPair = otherPair_;
        Cell* out = dst->data();
        for (int c = 0; c < kCols; ++c) {
            const SurfaceCell& s = row[c];
            const uint64_t k = ColourKey(s);
            if (k != key) {
                std::swap(key, otherKey);
                std::swap(pair, otherPair);
                if (k != key) {
                    key = k;
                    pair = LookUpPair(s.fg, s.bg);
                }
            }
            out[c] = Cell{s.glyph, s.style, pair};
        }
        lastKey_ = key;
        otherKey_ = otherKey;
        lastPair_ = pair;
        otherPair_ = otherPair;
    }
    static uint64_t ColourKey(const SurfaceCell& s) { return (uint64_t{s.fg} << 32) | s.bg; }
    uint16_t LookUpPair(Rgb fg, Rgb bg);
    // Rebuilds the colour table from the rows still held; drops the oldest
    // half while that does not make room.
    void CollectPairs();
    // Slot k of the store, and row i (0 the oldest) in it.
    Stored& Slot(int k) const {
        return (*blocks_[static_cast<size_t>(k / kBlockRows)])[static_cast<size_t>(k % kBlockRows)];
    }
    Stored& StoredAt(int i) const { return Slot((head_ + i) % size_); }
    void Linearize(int keep);

    int limit_;
    size_t maxPairs_;
    // Rows in blocks, so growing never copies them nor holds two copies; a
    // ring once full: head_ is the oldest row's slot.
    static constexpr int kBlockRows = 256;
    using Block = std::array<Stored, kBlockRows>;
    std::vector<std::unique_ptr<Block>> blocks_;
    int head_ = 0;
    int size_ = 0;
    std::vector<std::pair<Rgb, Rgb>> pairs_;
    std::unordered_map<uint64_t, uint16_t> pairIndex_;
    // The two pairs Compact saw last (pair 0 until then).
    uint64_t lastKey_ = 0;
    uint64_t otherKey_ = 0;
    uint16_t lastPair_ = 0;
    uint16_t otherPair_ = 0;
    int view_ = 0;
    uint64_t version_ = 0;
    uint64_t pushed_ = 0;
};

}  // namespace vx
