#pragma once
// Finding text in the history and on the screen: every match, oldest
// first, numbered by line so that a match keeps its place while the screen
// scrolls; the current one, stepped towards older or newer lines; and the
// highlight of the matches a view row shows. A needle without capitals
// finds any case; one with a capital finds only its own.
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
    // "match 3 of 17", counted from the newest; "no match"; empty for an
    // empty needle.
    std::string StatusText() const;

    // Paints the matches on line over row (as that line shows), the current
    // one in its own colour; the line's text, chars, must still hold the
    // match, so one the line no longer shows is left alone.
    void Highlight(uint64_t line, std::string_view chars, TextSurface::Row& row) const;

private:
    bool StillThere(const FindMatch& m, std::string_view chars) const;

    std::string needle_;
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
