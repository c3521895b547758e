/*
 * Keeps rows in a ring of 256-row blocks and gives them back as coloured cells, text or glyph
 * bytes. An arriving row gets a slot from NextSlot, which first makes room in the colour table,
 * and is then packed into cells that index that table. Rows are numbered from the oldest, and
 * head_ stays 0 until the ring is full. A new limit and a crowded colour table both go through
 * Linearize, which copies the newest rows into fresh blocks from slot 0.
 */
#include "terminal/history.h"

#include <algorithm>

namespace vx {

namespace {
uint64_t PairKey(Rgb fg, Rgb bg) { return (uint64_t{fg} << 32) | bg; }
char TextOf(uint8_t glyph) { return glyph >= 0x20 && glyph <= 0x7E ? static_cast<char>(glyph) : '?'; }
}  // namespace

History::History(int limit, size_t maxPairs)
    : limit_(std::clamp(limit, 0, kMaxLines)), maxPairs_(std::clamp<size_t>(maxPairs, 2 * kCols, kMaxPairs)) {
    Clear();
}

void History::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    head_ = 0;
    size_ = 0;
    view_ = 0;
    pairs_.clear();
    pairIndex_.clear();
    // Pair 0 is what the one-pair cache starts with.
    pairs_.emplace_back(0, 0);
    pairIndex_.emplace(PairKey(0, 0), 0);
    // Compact uses the cached indices without a lookup, so they must be reset together with the
    // table they point into.
    lastKey_ = otherKey_ = PairKey(0, 0);
    lastPair_ = otherPair_ = 0;
    // pushed_ is left as it is, so line numbers carry on across a clear.
    ++version_;
}

void History::SetLimit(int lines) {
    lines = std::clamp(lines, 0, kMaxLines);
    if (lines == limit_) return;
    limit_ = lines;
    // Needed when growing too: with three full slots and head_ 1, a row appended in slot 3 would
    // be read before the one in slot 0.
    Linearize(std::min(size_, limit_));
    ++version_;
}

void History::Linearize(int keep) {
    // The old blocks, head_ and size_ stay in place until the copy is done, since StoredAt reads
    // through them. Keeping 2 of 5 rows copies rows 3 and 4.
    std::vector<std::unique_ptr<Block>> blocks;
    for (int k = 0; k < keep; ++k) {
        if (k % kBlockRows == 0) blocks.emplace_back(new Block);
        (*blocks.back())[static_cast<size_t>(k % kBlockRows)] = StoredAt(size_ - keep + k);
    }
    blocks_ = std::move(blocks);
    head_ = 0;
    size_ = keep;
    view_ = std::min(view_, size_);
}

History::Stored* History::NextSlot() {
    // This comes before a slot is picked because collecting may drop rows and move head_. It
    // leaves room for kCols new pairs, the most one row can add, so indices stay within 16 bits.
    if (pairs_.size() + kCols > maxPairs_) CollectPairs();
    if (size_ < limit_) {
        // Not yet full, so head_ is 0 and the rows fill slots 0..size_-1.
        if (size_ % kBlockRows == 0) blocks_.emplace_back(new Block);
        return &Slot(size_++);
    }
    // Full: the oldest row's slot takes the new one.
    Stored* slot = &Slot(head_);
    head_ = (head_ + 1) % size_;
    return slot;
}

uint16_t History::LookUpPair(Rgb fg, Rgb bg) {
    const uint64_t key = PairKey(fg, bg);
    auto it = pairIndex_.find(key);
    if (it == pairIndex_.end()) {
        // NextSlot made room for a whole row of new pairs.
        const auto index = static_cast<uint16_t>(pairs_.size());
        pairs_.emplace_back(fg, bg);
        it = pairIndex_.emplace(key, index).first;
    }
    return it->second;
}

void History::CollectPairs() {
    // Only a palette changed again and again fills the table; the rows keep
    // their colours, and the oldest go when even that is not enough.
    for (;;) {
        std::vector<int> remap(pairs_.size(), -1);
        std::vector<std::pair<Rgb, Rgb>> kept;
        kept.push_back(pairs_[0]);
        remap[0] = 0;
        for (int i = 0; i < size_; ++i) {
            for (const Cell& c : StoredAt(i)) {
                if (remap[c.pair] < 0) {
                    remap[c.pair] = static_cast<int>(kept.size());
                    kept.push_back(pairs_[c.pair]);
                }
            }
        }
        if (kept.size() + kCols > maxPairs_) {
            // This ends at the latest with no rows left: only pair 0 remains then, and the
            // constructor's minimum of 2 * kCols has room for it and a full row.
            Linearize(size_ / 2);
            continue;
        }
        for (int i = 0; i < size_; ++i)
            for (Cell& c : StoredAt(i)) c.pair = static_cast<uint16_t>(remap[c.pair] < 0 ? 0 : remap[c.pair]);
        pairs_ = std::move(kept);
        pairIndex_.clear();
        for (size_t k = 0; k < pairs_.size(); ++k)
            pairIndex_.emplace(PairKey(pairs_[k].first, pairs_[k].second), static_cast<uint16_t>(k));
        lastKey_ = otherKey_ = PairKey(pairs_[0].first, pairs_[0].second);
        lastPair_ = otherPair_ = 0;
        return;
    }
}

void History::RowAt(int i, TextSurface::Row& out) const {
    const Stored& row = StoredAt(i);
    for (int c = 0; c < kCols; ++c) {
        const auto& [fg, bg] = pairs_[row[c].pair];
        out[c] = SurfaceCell{row[c].glyph, row[c].style, fg, bg};
    }
}

std::string History::RowText(int i) const {
    std::string s(kCols, ' ');
    const Stored& row = StoredAt(i);
    for (int c = 0; c < kCols; ++c) s[static_cast<size_t>(c)] = TextOf(row[c].glyph);
    return s;
}

std::string History::RowGlyphs(int i) const {
    std::string s(kCols, ' ');
    const Stored& row = StoredAt(i);
    for (int c = 0; c < kCols; ++c) s[static_cast<size_t>(c)] = static_cast<char>(row[c].glyph);
    return s;
}

size_t History::MemoryBytes() const {
    // The map's nodes: key, value and two pointers, about.
    return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(blocks_[0]) +
           pairs_.capacity() * sizeof(pairs_[0]) +
           pairIndex_.size() * (sizeof(uint64_t) + 2 * sizeof(void*) + sizeof(uint64_t)) +
           pairIndex_.bucket_count() * sizeof(void*);
}

void History::ScrollView(int lines) {
    // The sum is taken in 64 bits so that a huge step is clamped instead of overflowing.
    const int64_t v = int64_t{view_} + lines;
    view_ = static_cast<int>(std::clamp<int64_t>(v, 0, size_));
}

void History::ViewRow(const TextSurface& screen, int r, TextSurface::Row& out) const {
    // With 100 rows and the view 3 back, rows 0 to 2 show history rows 97 to 99 and row 3 shows
    // the screen's row 0.
    if (r < view_) {
        RowAt(size_ - view_ + r, out);
    } else {
        out = screen.RowAt(r - view_);
    }
}

}  // namespace vx
