#include "terminal/screen_reading.h"

#include <algorithm>

#include "terminal/cp437.h"
#include "terminal/history.h"

namespace vx {

namespace {

using RowText = ScreenReading::RowText;
using Rows = ScreenReading::Rows;
constexpr int kRows = ScreenReading::kRows;
constexpr int kCols = ScreenReading::kCols;

bool IsBlank(const RowText& row) {
    for (char16_t c : row)
        if (c != u' ') return false;
    return true;
}

// Which old row each new row is, where it is one: the heaviest common
// subsequence of rows, a row with text weighing more than a blank one, so
// that lines keep their identity when the screen or a region scrolls.
std::vector<int> MatchRows(const Rows& from, const std::vector<RowText>& to) {
    constexpr int kTextWeight = 100;
    const int n = static_cast<int>(to.size());
    std::vector<int> best(static_cast<size_t>((kRows + 1) * (n + 1)), 0);
    auto at = [&](int i, int j) -> int& { return best[static_cast<size_t>(i * (n + 1) + j)]; };
    std::array<int, kRows> weight;
    for (int i = 0; i < kRows; ++i)
        weight[static_cast<size_t>(i)] = IsBlank(from[static_cast<size_t>(i)]) ? 1 : kTextWeight;
    auto gain = [&](int i, int j) {
        return from[static_cast<size_t>(i)] == to[static_cast<size_t>(j)] ? weight[static_cast<size_t>(i)] : 0;
    };
    for (int i = kRows - 1; i >= 0; --i) {
        for (int j = n - 1; j >= 0; --j) {
            int v = std::max(at(i + 1, j), at(i, j + 1));
            if (const int g = gain(i, j)) v = std::max(v, at(i + 1, j + 1) + g);
            at(i, j) = v;
        }
    }
    std::vector<int> match(static_cast<size_t>(n), -1);
    for (int i = 0, j = 0; i < kRows && j < n;) {
        const int g = gain(i, j);
        if (g && at(i, j) == at(i + 1, j + 1) + g) {
            match[static_cast<size_t>(j)] = i;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

std::u16string JoinRows(const Rows& rows) {
    std::u16string s;
    for (int r = 0; r < kRows; ++r) {
        if (r != 0) s.push_back(u'\n');
        s.append(rows[static_cast<size_t>(r)].begin(), rows[static_cast<size_t>(r)].end());
    }
    return s;
}

// The changed span of one row, as a removal and an insertion.
void DiffRow(const RowText& from, const RowText& to, int row, std::vector<ScreenReading::Change>& out) {
    int first = 0;
    while (first < kCols && from[static_cast<size_t>(first)] == to[static_cast<size_t>(first)]) ++first;
    if (first == kCols) return;
    int last = kCols - 1;
    while (last > first && from[static_cast<size_t>(last)] == to[static_cast<size_t>(last)]) --last;
    const int at = ScreenReading::Offset(row, first);
    const auto n = static_cast<size_t>(last - first + 1);
    out.push_back({false, at, std::u16string(&from[static_cast<size_t>(first)], n)});
    out.push_back({true, at, std::u16string(&to[static_cast<size_t>(first)], n)});
}

}  // namespace

ScreenReading::ScreenReading() { rows_.fill(BlankRow()); }

ScreenReading::RowText ScreenReading::BlankRow() {
    RowText row;
    row.fill(u' ');
    return row;
}

ScreenReading::RowText ScreenReading::ReadRow(const TextSurface::Row& row) {
    RowText text;
    for (int c = 0; c < kCols; ++c) {
        const uint8_t g = row[static_cast<size_t>(c)].glyph;
        text[static_cast<size_t>(c)] = g < 0x20 ? u' ' : static_cast<char16_t>(GlyphCodePoint(g));
    }
    return text;
}

std::vector<ScreenReading::Change> ScreenReading::Update(const Rows& rows, const std::vector<RowText>& scrolledOff) {
    std::vector<Change> changes;
    if (rows == rows_ && scrolledOff.empty()) return changes;
    // What the device wrote since the last picture, in order: the rows that
    // left the top meanwhile, then the screen.
    std::vector<RowText> written(scrolledOff);
    written.insert(written.end(), rows.begin(), rows.end());
    const std::vector<int> match = MatchRows(rows_, written);
    const int count = static_cast<int>(written.size());
    // Walks the written rows top down over a working copy of the old ones:
    // between two rows that stayed, old rows are rewritten in place as far
    // as there are new ones, and the rest leave or come in whole.
    std::vector<RowText> work(rows_.begin(), rows_.end());
    auto edgeLine = [&](int at, const RowText& row, bool insert) {
        const bool last = at == static_cast<int>(work.size()) - (insert ? 0 : 1);
        std::u16string text(row.begin(), row.end());
        changes.push_back({insert, last ? Offset(at, 0) - 1 : Offset(at, 0), last ? u'\n' + text : text + u'\n'});
    };
    int oldNext = 0;  // the next old row not yet passed
    int at = 0;       // where that row stands in the working copy
    for (int j = 0; j <= count; ++j) {
        if (j < count && match[static_cast<size_t>(j)] < 0) continue;
        // Written rows first..j-1 replace old rows oldNext..stay-1.
        const int stay = j < count ? match[static_cast<size_t>(j)] : kRows;
        int first = j - 1;
        while (first >= 0 && match[static_cast<size_t>(first)] < 0) --first;
        ++first;
        int oldCount = stay - oldNext;
        const int newCount = j - first;
        for (int k = 0; k < newCount; ++k) {
            const RowText& row = written[static_cast<size_t>(first + k)];
            if (k < oldCount) {
                DiffRow(work[static_cast<size_t>(at)], row, at, changes);
                work[static_cast<size_t>(at)] = row;
            } else {
                // A new line comes in whole: one event for readers.
                edgeLine(at, row, true);
                work.insert(work.begin() + at, row);
            }
            ++at;
        }
        for (; oldCount > newCount; --oldCount) {
            edgeLine(at, work[static_cast<size_t>(at)], false);
            work.erase(work.begin() + at);
        }
        oldNext = stay + 1;
        ++at;  // the row that stayed
    }
    // The rows that scrolled off leave the top, together.
    if (!scrolledOff.empty()) {
        std::u16string gone;
        for (size_t r = 0; r < scrolledOff.size(); ++r) {
            gone.append(work[r].begin(), work[r].end());
            gone.push_back(u'\n');
        }
        changes.push_back({false, 0, gone});
    }
    rows_ = rows;
    return changes;
}

std::u16string ScreenReading::Text() const { return JoinRows(rows_); }

std::string ScreenReading::Utf8Text() const { return Utf8FromUtf16(Text()); }

std::vector<ScreenReading::RowText> RowsScrolledOffSince(const History& history, uint64_t since, size_t limit) {
    const uint64_t pushed = history.Pushed();
    const uint64_t fresh = std::min<uint64_t>(
        {pushed - std::min(pushed, since), static_cast<uint64_t>(history.Size()), static_cast<uint64_t>(limit)});
    std::vector<ScreenReading::RowText> rows;
    rows.reserve(static_cast<size_t>(fresh));
    TextSurface::Row row;
    for (int i = history.Size() - static_cast<int>(fresh); i < history.Size(); ++i) {
        history.RowAt(i, row);
        rows.push_back(ScreenReading::ReadRow(row));
    }
    return rows;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) AppendUtf8(out, c);
    return out;
}

}  // namespace vx
