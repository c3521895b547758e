/*
 * Finds where a needle occurs in the stored rows and on the screen, then steps through those
 * places and paints them. Search scans history before screen, so matches_ is sorted by line and
 * then column, and the binary searches in SelectNewestUpTo, StepFrom and Highlight depend on that
 * order. Search leaves no match current; SelectNewestUpTo or StepFrom then picks the starting one.
 * The matches are a snapshot, so Highlight compares each with the cells it is given before
 * painting.
 */
#include "terminal/history_find.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "terminal/cp437.h"

namespace vx {

namespace {

// Case folding for the letters the glyphs can show: ASCII, and the Latin-1
// and Greek capitals of code page 437.
char32_t Lower(char32_t c) {
    // 0xD7 is the multiplication sign, which sits among the Latin-1 capitals but has no lower
    // case.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    // U+03A2 is an unassigned gap in the Greek capitals.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    return c;
}

// A capital outside the ranges Lower folds, such as a Cyrillic one, does not count and leaves the
// search blind to case.
bool IsCapital(char32_t c) { return Lower(c) != c; }

// UTF-8 to characters; a byte that starts no valid sequence is U+FFFD,
// which no cell shows.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        // n counts the continuation bytes still to come. For E2 88 92 it is 2, and c grows from
        // 0x2 to 0x88 to 0x2212.
        size_t n = 0;
        char32_t c = b;
        if ((b & 0xE0) == 0xC0) {
            n = 1, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3, c = b & 0x07;
        } else if (b >= 0x80) {
            n = SIZE_MAX;  // a continuation byte or worse
        }
        bool ok = n != SIZE_MAX && i + n < s.size();
        for (size_t k = 1; ok && k <= n; ++k) {
            const auto f = static_cast<uint8_t>(s[i + k]);
            ok = (f & 0xC0) == 0x80;
            c = (c << 6) | (f & 0x3F);
        }
        out.push_back(ok ? c : U'\uFFFD');
        // A bad sequence advances by one byte only, so a valid character right after it is still
        // read. A lone E2 88 at the end gives two U+FFFD.
        i += ok ? n + 1 : 1;
    }
    return out;
}

// Non-overlapping matches of the (folded) needle in one line.
template <typename Found>
void SearchLine(FindCells& cells, const std::u32string& needle, bool matchCase, Found found) {
    // Folds the caller's cells in place, so they must be filled again for the next row.
    if (!matchCase)
        for (char32_t& c : cells) c = Lower(c);
    const std::u32string_view text(cells.data(), cells.size());
    // The needle must not be empty, or the step would stay at the same column for ever; Search
    // returns before that. "aa" in "aaaa" is found at 0 and 2, not at 1.
    for (size_t at = text.find(needle); at != std::u32string_view::npos; at = text.find(needle, at + needle.size()))
        found(static_cast<int>(at));
}

}  // namespace

void HistoryRowCells(const History& history, int i, FindCells& out) {
    const std::string glyphs = history.RowGlyphs(i);
    for (size_t c = 0; c < out.size(); ++c) out[c] = ShownCodePoint(static_cast<uint8_t>(glyphs[c]));
}

void ScreenRowCells(const TextSurface& screen, int row, FindCells& out) {
    const std::string glyphs = screen.RowGlyphs(row);
    for (size_t c = 0; c < out.size(); ++c) out[c] = ShownCodePoint(static_cast<uint8_t>(glyphs[c]));
}

bool FindMatchesCase(std::string_view needle) {
    const std::u32string chars = Decode(needle);
    return std::any_of(chars.begin(), chars.end(), IsCapital);
}

void HistoryFind::Search(const History& history, const TextSurface& screen, std::string_view needle) {
    needle_ = std::string(needle);
    matchCase_ = FindMatchesCase(needle);
    folded_ = Decode(needle);
    matches_.clear();
    current_ = -1;
    // folded_ stays set on this return, so StatusText can tell a needle that is too long from one
    // that was not found.
    if (folded_.empty() || folded_.size() > static_cast<size_t>(TextSurface::kCols)) return;
    if (!matchCase_)
        for (char32_t& c : folded_) c = Lower(c);
    const int length = static_cast<int>(folded_.size());
    const uint64_t first = history.Pushed() - static_cast<uint64_t>(history.Size());
    FindCells cells{};
    for (int i = 0; i < history.Size(); ++i) {
        HistoryRowCells(history, i, cells);
        const uint64_t line = first + static_cast<uint64_t>(i);
        SearchLine(cells, folded_, matchCase_, [&](int col) { matches_.push_back({line, col, length}); });
    }
    for (int r = 0; r < TextSurface::kRows; ++r) {
        ScreenRowCells(screen, r, cells);
        const uint64_t line = history.Pushed() + static_cast<uint64_t>(r);
        SearchLine(cells, folded_, matchCase_, [&](int col) { matches_.push_back({line, col, length}); });
    }
}

// The pointer leads into matches_, so copy the match before the next Search if it is to be handed
// to StepFrom.
const FindMatch* HistoryFind::CurrentMatch() const {
    return current_ >= 0 ? &matches_[static_cast<size_t>(current_)] : nullptr;
}

void HistoryFind::SelectNewestUpTo(uint64_t lastLine) {
    if (matches_.empty()) {
        current_ = -1;
        return;
    }
    const auto after = std::upper_bound(matches_.begin(), matches_.end(), lastLine,
                                        [](uint64_t line, const FindMatch& m) { return line < m.line; });
    current_ = static_cast<int>(after == matches_.begin() ? 0 : after - matches_.begin() - 1);
}

void HistoryFind::Older() {
    if (matches_.empty()) return;
    const int n = static_cast<int>(matches_.size());
    // Both the oldest match and -1, none current, lead to the newest.
    current_ = current_ <= 0 ? n - 1 : current_ - 1;
}

void HistoryFind::Newer() {
    if (matches_.empty()) return;
    const int n = static_cast<int>(matches_.size());
    current_ = (current_ < 0 || current_ >= n - 1) ? 0 : current_ + 1;
}

void HistoryFind::StepFrom(const FindMatch& from, bool older) {
    if (matches_.empty()) {
        current_ = -1;
        return;
    }
    const auto before = [](const FindMatch& a, const FindMatch& b) {
        return a.line != b.line ? a.line < b.line : a.col < b.col;
    };
    const auto it = std::lower_bound(matches_.begin(), matches_.end(), from, before);
    const int n = static_cast<int>(matches_.size());
    const int p = static_cast<int>(it - matches_.begin());
    if (it != matches_.end() && it->line == from.line && it->col == from.col) {
        current_ = p;
        older ? Older() : Newer();
    } else if (older) {
        current_ = p == 0 ? n - 1 : p - 1;
    } else {
        current_ = p == n ? 0 : p;
    }
}

std::string HistoryFind::StatusText() const {
    if (needle_.empty()) return {};
    if (folded_.size() > static_cast<size_t>(TextSurface::kCols))
        return "no match: longer than a line (" + std::to_string(TextSurface::kCols) + " characters)";
    if (matches_.empty()) return "no match";
    const size_t n = matches_.size();
    // Indices run from the oldest but the count from the newest: index 14 of 17 is match 3. It
    // shows 0 while none is current.
    const size_t k = current_ < 0 ? 0 : n - static_cast<size_t>(current_);
    return "match " + std::to_string(k) + " of " + std::to_string(n);
}

bool HistoryFind::StillThere(const FindMatch& m, const FindCells& cells) const {
    // The bounds check comes first because the loop below indexes cells and folded_ by the match's
    // own length.
    if (m.col + m.length > static_cast<int>(cells.size()) || m.length != static_cast<int>(folded_.size())) return false;
    for (int k = 0; k < m.length; ++k) {
        const char32_t c = cells[static_cast<size_t>(m.col + k)];
        if ((matchCase_ ? c : Lower(c)) != folded_[static_cast<size_t>(k)]) return false;
    }
    return true;
}

void HistoryFind::Highlight(uint64_t line, const FindCells& cells, TextSurface::Row& row) const {
    // Starts at the line's first match; any others on that line follow it directly.
    const auto first = std::lower_bound(matches_.begin(), matches_.end(), line,
                                        [](const FindMatch& m, uint64_t l) { return m.line < l; });
    for (auto it = first; it != matches_.end() && it->line == line; ++it) {
        if (!StillThere(*it, cells)) continue;
        const bool current = current_ >= 0 && &*it == &matches_[static_cast<size_t>(current_)];
        for (int c = it->col; c < it->col + it->length; ++c) {
            row[static_cast<size_t>(c)].fg = kFoundFg;
            row[static_cast<size_t>(c)].bg = current ? kCurrentFoundBg : kFoundBg;
        }
    }
}

}  // namespace vx
