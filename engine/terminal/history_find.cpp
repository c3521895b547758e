/*
 * Finds every occurrence of a needle in the history and then the screen, and keeps the hits as one
 * list ordered by line and column. The stepping, status and highlight methods all work on that
 * list and on an index into it, which is -1 while nothing is selected. Search rebuilds the list
 * and drops the selection, so a caller selects again afterwards, with SelectNewestUpTo or
 * StepFrom. The binary searches rely on the order in which Search appends.
 */
#include "terminal/history_find.h"

#include <algorithm>
#include <array>

namespace vx {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Non-overlapping matches of needle (already folded when case does not
// count) in one line of 80 characters.
template <typename Found>
void SearchLine(std::array<char, TextSurface::kCols>& chars, std::string_view needle, bool matchCase, Found found) {
    // Folds the caller's buffer in place, so it must be refilled for each line.
    if (!matchCase)
        for (char& c : chars) c = Lower(c);
    const std::string_view text(chars.data(), chars.size());
    // Resuming past the whole match keeps hits apart: "aa" in "aaaa" is found at 0 and 2, not at
    // 1. An empty needle would never advance; Search returns before that can happen.
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        found(static_cast<int>(at));
}

}  // namespace

bool FindMatchesCase(std::string_view needle) {
    return std::any_of(needle.begin(), needle.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void HistoryFind::Search(const History& history, const TextSurface& screen, std::string_view needle) {
    needle_ = std::string(needle);
    matchCase_ = FindMatchesCase(needle);
    matches_.clear();
    current_ = -1;
    // A match lies within one row, so a needle longer than 80 characters cannot be found.
    if (needle.empty() || needle.size() > static_cast<size_t>(TextSurface::kCols)) return;
    std::string folded(needle);
    if (!matchCase_)
        for (char& c : folded) c = Lower(c);
    const int length = static_cast<int>(needle.size());
    const uint64_t first = history.Pushed() - static_cast<uint64_t>(history.Size());
    std::array<char, TextSurface::kCols> chars{};
    for (int i = 0; i < history.Size(); ++i) {
        history.RowChars(i, chars.data());
        const uint64_t line = first + static_cast<uint64_t>(i);
        SearchLine(chars, folded, matchCase_, [&](int col) { matches_.push_back({line, col, length}); });
    }
    for (int r = 0; r < TextSurface::kRows; ++r) {
        const std::string_view row = screen.GridRow(r);
        std::copy(row.begin(), row.end(), chars.begin());
        const uint64_t line = history.Pushed() + static_cast<uint64_t>(r);
        SearchLine(chars, folded, matchCase_, [&](int col) { matches_.push_back({line, col, length}); });
    }
}

// The pointer goes into the match list and is good only until the next Search.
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
    // Both the oldest match and no selection (-1) lead to the newest.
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
    // Length is not compared, since the earlier search may have had another needle.
    if (it != matches_.end() && it->line == from.line && it->col == from.col) {
        current_ = p;
        older ? Older() : Newer();
    } else if (older) {
        // p is the first match after from, so the older neighbour is p - 1 and the newer one p
        // itself, each wrapping at its end.
        current_ = p == 0 ? n - 1 : p - 1;
    } else {
        current_ = p == n ? 0 : p;
    }
}

std::string HistoryFind::StatusText() const {
    if (needle_.empty()) return {};
    if (matches_.empty()) return "no match";
    const size_t n = matches_.size();
    // The list runs oldest first but the count starts at the newest: index 14 of 17 reads as 3.
    // Without a selection it reads 0.
    const size_t k = current_ < 0 ? 0 : n - static_cast<size_t>(current_);
    return "match " + std::to_string(k) + " of " + std::to_string(n);
}

bool HistoryFind::StillThere(const FindMatch& m, std::string_view chars) const {
    if (m.col + m.length > static_cast<int>(chars.size())) return false;
    for (int k = 0; k < m.length; ++k) {
        const char c = chars[static_cast<size_t>(m.col + k)];
        const char n = needle_[static_cast<size_t>(k)];
        if (matchCase_ ? c != n : Lower(c) != Lower(n)) return false;
    }
    return true;
}

void HistoryFind::Highlight(uint64_t line, std::string_view chars, TextSurface::Row& row) const {
    const auto first = std::lower_bound(matches_.begin(), matches_.end(), line,
                                        [](const FindMatch& m, uint64_t l) { return m.line < l; });
    for (auto it = first; it != matches_.end() && it->line == line; ++it) {
        // Screen text can change after the search while its line number stays the same.
        if (!StillThere(*it, chars)) continue;
        const bool current = current_ >= 0 && &*it == &matches_[static_cast<size_t>(current_)];
        for (int c = it->col; c < it->col + it->length; ++c) {
            row[static_cast<size_t>(c)].fg = kFoundFg;
            row[static_cast<size_t>(c)].bg = current ? kCurrentFoundBg : kFoundBg;
        }
    }
}

}  // namespace vx
