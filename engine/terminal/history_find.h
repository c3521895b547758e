#pragma once
// Finding text in the history and on the screen: every match, oldest
// first, numbered by line so that a match keeps its place while the screen
// scrolls; the current one, stepped towards older or newer lines; and the
// highlight of the matches a view row shows. The text searched is the
// characters as drawn (the 8-bit glyphs as the Unicode characters they
// show, as copy and the saved history give them); the needle is UTF-8. A
// needle without capitals finds any case; one with a capital finds only
// its own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/colour.h"
#include "terminal/history.h"
#include "terminal/text_surface.h"

namespace vx {

struct FindMatch {
    // The line's number: History::Pushed() - Size() + i for history row
    // i, Pushed() + r for screen row r, at the time of the search.
    uint64_t line = 0;
    int col = 0;
    int length = 0;
    bool operator==(const FindMatch&) const = default;
};

// The colours of a found match, and of the current one.
inline constexpr Rgb kFoundFg = MakeRgb(0, 0, 0);
inline constexpr Rgb kFoundBg = MakeRgb(255, 255, 0);
inline constexpr Rgb kCurrentFoundBg = MakeRgb(255, 140, 0);

// Whether a needle finds only its own case: it has a capital letter.
bool FindMatchesCase(std::string_view needle);

// A row's cells as the text searched: one character each.
using FindCells = std::array<char32_t, TextSurface::kCols>;
void HistoryRowCells(const History& history, int i, FindCells& out);
void ScreenRowCells(const TextSurface& screen, int row, FindCells& out);

class HistoryFind {
public:
    // Every match of needle in history and screen, oldest first; nothing
    // for an empty needle. No match is current yet.
    void Search(const History& history, const TextSurface& screen, std::string_view needle);
    const std::vector<FindMatch>& Matches() const { return matches_; }
    const std::string& Needle() const { return needle_; }

    // -1 while none is current.
    int Current() const { return current_; }
    const FindMatch* CurrentMatch() const;
    // The newest match on a line at or before lastLine (the view's bottom
    // line), else the oldest one after it: where a search starts.
    void SelectNewestUpTo(uint64_t lastLine);
    // The next match towards older lines, or newer ones, wrapping around.
    void Older();
    void Newer();
    // The next match towards older (or newer) lines from the place of
    // from, a match of an earlier search: from itself when it is still
    // found is stepped over, else the nearest one on that side is taken.
    void StepFrom(const FindMatch& from, bool older);
    // "match 3 of 17", counted from the newest; "no match" (with why, for a
    // needle longer than a line); empty for an empty needle.
    std::string StatusText() const;

    // Paints the matches on line over row (as that line shows), the current
    // one in its own colour; the line's cells must still hold the match, so
    // one the line no longer shows is left alone.
    void Highlight(uint64_t line, const FindCells& cells, TextSurface::Row& row) const;

private:
    bool StillThere(const FindMatch& m, const FindCells& cells) const;

    std::string needle_;
    // The needle's characters, folded when case does not count.
    std::u32string folded_;
    bool matchCase_ = false;
    std::vector<FindMatch> matches_;
    int current_ = -1;
};

// The line number view row r (0..23) shows while the view is back lines
// back: history rows, then the live screen's.
inline uint64_t ViewLineNumber(const History& history, int r) {
    return history.Pushed() - static_cast<uint64_t>(history.ViewBack()) + static_cast<uint64_t>(r);
}

}  // namespace vx
