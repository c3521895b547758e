// Finding text in the history and on the screen: matches in line order
// across both, the case rule, stepping older and newer with wrapping, the
// view moved to each match and back on closing, lines that arrive between
// steps, and the highlight painted over the view's rows.
#include <gtest/gtest.h>

#include "session/facets.h"
#include "support/terminal_fixture.h"
#include "terminal/history_find.h"

namespace vx::test {
namespace {

class FindTest : public OfflineSessionTest {
protected:
    // Lines "line 00" .. each a row that scrolls off once the screen is full.
    void Lines(int from, int to, std::string_view extra = {}) {
        std::string s;
        for (int i = from; i <= to; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "line %02d", i);
            s += text;
            if (i % 10 == 7) s += extra;
            s += "\r\n";
        }
        Feed(s);
    }
    const History& H() const { return session.Screen().HistoryView(); }
    FindFacet& Find() { return session.Find(); }
    // The lines the view shows, as the find numbers them.
    uint64_t Top() const { return ViewLineNumber(H(), 0); }
    bool InView(const FindMatch& m) const { return m.line >= Top() && m.line < Top() + TextSurface::kRows; }
    std::string CurrentText() {
        const FindMatch* m = Find().Found().CurrentMatch();
        if (!m) return {};
        TextSurface::Row row{};
        const int r = static_cast<int>(m->line - Top());
        H().ViewRow(session.Screen().Surface(), r, row);
        std::string s;
        for (int c = 0; c < 8; ++c) s += static_cast<char>(row[static_cast<size_t>(c)].glyph);
        return s;
    }
};

TEST(FindCase, CapitalsMakeTheCaseCount) {
    const std::pair<const char*, bool> cases[] = {{"error", false}, {"Error", true},    {"10 print", false},
                                                  {"PRINT", true},  {"?syntax", false}, {"", false}};
    for (const auto& [needle, matchCase] : cases) EXPECT_EQ(FindMatchesCase(needle), matchCase) << needle;
}

TEST_F(FindTest, MatchesAcrossHistoryAndScreenInLineOrder) {
    Feed("Error one\r\nerror two ERROR\r\n");
    Lines(0, 40);
    Feed("an error on the screen\r\nerr\r\n");
    struct Case {
        const char* needle;
        size_t matches;
    } const cases[] = {{"error", 4}, {"Error", 1}, {"ERROR", 1}, {"err", 5}, {"line 3", 10}, {"nothing", 0}, {"", 0}};
    HistoryFind f;
    for (const Case& c : cases) {
        f.Search(H(), session.Screen().Surface(), c.needle);
        EXPECT_EQ(f.Matches().size(), c.matches) << c.needle;
        for (size_t k = 1; k < f.Matches().size(); ++k) {
            const FindMatch& a = f.Matches()[k - 1];
            const FindMatch& b = f.Matches()[k];
            EXPECT_TRUE(a.line < b.line || (a.line == b.line && a.col + a.length <= b.col)) << c.needle << " " << k;
        }
    }
    f.Search(H(), session.Screen().Surface(), "error");
    // Two on one history line; the last one on the screen.
    EXPECT_EQ(f.Matches()[1].line, f.Matches()[2].line);
    EXPECT_EQ(f.Matches()[2].col, 10);
    EXPECT_GE(f.Matches()[3].line, H().Pushed());
    EXPECT_EQ(f.StatusText(), "match 0 of 4");
    f.SelectNewestUpTo(~uint64_t{0});
    EXPECT_EQ(f.StatusText(), "match 1 of 4");
}

// The 8-bit glyphs are found as the characters they draw, in history and
// on the screen, with the case rule over accented capitals too; "?" finds
// only a drawn "?", and the copy view holds the same text.
TEST_F(FindTest, EightBitGlyphsAreFoundAsDrawn) {
    Feed("caf\x82 end\r\n");  // café end
    Lines(0, 30);
    Feed("CAF\x90 \x82t\x82 ?\r\nna\xa4o\r\n");  // CAFÉ été ? / naño
    EXPECT_NE(session.History().CopyView().find("café end"), std::string::npos);
    struct Case {
        const char* needle;
        size_t matches;
    } const cases[] = {
        {"café", 2}, {"CAFÉ", 1}, {"été", 1},  {"é", 4},    {"É", 1},
        {"?", 1},    {"naño", 1}, {"caf?", 0}, {"cafe", 0}, {"\xff", 0},  // no UTF-8: finds nothing, breaks nothing
    };
    HistoryFind f;
    for (const Case& c : cases) {
        f.Search(H(), session.Screen().Surface(), c.needle);
        EXPECT_EQ(f.Matches().size(), c.matches) << c.needle;
    }
    // The match's length is in cells, and the highlight covers them.
    Find().Open();
    Find().SetText("été");
    const FindMatch& m = *Find().Found().CurrentMatch();
    EXPECT_EQ(m.length, 3);
    EXPECT_EQ(m.col, 5);
    TextSurface::Row painted{};
    Find().ViewRow(static_cast<int>(m.line - Top()), painted);
    for (int c = 4; c <= 8; ++c) EXPECT_EQ(painted[static_cast<size_t>(c)].bg == kCurrentFoundBg, c >= 5 && c < 8) << c;
}

// A needle longer than a line can match nowhere, and says why.
TEST_F(FindTest, ANeedleLongerThanALineSaysSo) {
    Feed(std::string(80, 'a') + "\r\n");
    HistoryFind f;
    f.Search(H(), session.Screen().Surface(), std::string(80, 'a'));
    EXPECT_EQ(f.StatusText(), "match 0 of 1");
    f.Search(H(), session.Screen().Surface(), std::string(81, 'a'));
    EXPECT_EQ(f.StatusText(), "no match: longer than a line (80 characters)");
    f.Search(H(), session.Screen().Surface(), std::string(79, 'a') + "é");  // 80 characters, 81 bytes
    EXPECT_EQ(f.StatusText(), "no match");
}

TEST_F(FindTest, EnterGoesOlderShiftEnterNewerWrappingAtTheEnds) {
    Lines(0, 99, " marker");
    Find().Open();
    Find().SetText("marker");
    // Lines 07, 17 .. 97: the newest is current first.
    ASSERT_EQ(Find().Found().Matches().size(), 10u);
    EXPECT_EQ(Find().Status(), "match 1 of 10");
    EXPECT_EQ(CurrentText(), "line 97 ");
    std::vector<std::string> seen;
    for (int k = 0; k < 10; ++k) {
        Find().Older();
        seen.push_back(CurrentText());
        ASSERT_TRUE(InView(*Find().Found().CurrentMatch())) << k;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"line 87 ", "line 77 ", "line 67 ", "line 57 ", "line 47 ", "line 37 ",
                                              "line 27 ", "line 17 ", "line 07 ", "line 97 "}));
    Find().Newer();
    EXPECT_EQ(CurrentText(), "line 07 ");
    EXPECT_EQ(Find().Status(), "match 10 of 10");
    Find().Older();
    EXPECT_EQ(CurrentText(), "line 97 ");
    EXPECT_EQ(Find().Status(), "match 1 of 10");
}

TEST_F(FindTest, TypingStartsFromTheViewAndEscapeReturnsToIt) {
    Lines(0, 199, " marker");
    session.History().ScrollView(50);
    const int back = H().ViewBack();
    const uint64_t bottom = ViewLineNumber(H(), TextSurface::kRows - 1);
    Find().Open();
    Find().SetText("m");
    Find().SetText("marker");
    // The newest match at or above the view's bottom line.
    const FindMatch* m = Find().Found().CurrentMatch();
    ASSERT_TRUE(m);
    EXPECT_LE(m->line, bottom);
    EXPECT_GT(m->line + 10, bottom);
    // Three matches back lie 30 lines up: beyond the 24 the view showed.
    for (int k = 0; k < 3; ++k) Find().Older();
    EXPECT_GT(H().ViewBack(), back);
    EXPECT_TRUE(InView(*Find().Found().CurrentMatch()));
    // Rows arriving while the bar is open push the view's lines back.
    Lines(200, 204);
    Find().Close();
    EXPECT_EQ(H().ViewBack(), back + 5);
    EXPECT_EQ(ViewLineNumber(H(), TextSurface::kRows - 1), bottom);
    EXPECT_FALSE(Find().Highlighting());

    // From the live screen, closing returns to the live screen.
    session.History().ScrollView(-H().ViewBack());
    Find().Open();
    Find().SetText("line 12");
    EXPECT_TRUE(H().ViewScrolledBack());
    Find().Close();
    EXPECT_FALSE(H().ViewScrolledBack());
}

TEST_F(FindTest, StepsKeepTheirPlaceWhileLinesArrive) {
    Lines(0, 59, " marker");
    Find().Open();
    Find().SetText("marker");
    Find().Older();
    EXPECT_EQ(CurrentText(), "line 47 ");
    Lines(60, 79, " marker");  // two newer matches, the screen scrolled
    Find().Older();
    EXPECT_EQ(CurrentText(), "line 37 ");
    EXPECT_EQ(Find().Status(), "match 5 of 8");
    Find().Newer();
    Find().Newer();
    EXPECT_EQ(CurrentText(), "line 57 ");
}

TEST_F(FindTest, TheViewsRowsShowTheMatchesPainted) {
    Lines(0, 30);
    Feed("x Error error errors\r\n");
    Find().Open();
    Find().SetText("error");
    ASSERT_TRUE(Find().Highlighting());
    const FindMatch& current = *Find().Found().CurrentMatch();
    EXPECT_EQ(current.col, 14);  // "errors", the newest
    const int r = static_cast<int>(current.line - Top());
    TextSurface::Row plain{}, painted{};
    H().ViewRow(session.Screen().Surface(), r, plain);
    Find().ViewRow(r, painted);
    for (int c = 0; c < TextSurface::kCols; ++c) {
        const bool inOlder = (c >= 2 && c < 7) || (c >= 8 && c < 13);
        const bool inCurrent = c >= 14 && c < 19;
        const SurfaceCell& p = painted[static_cast<size_t>(c)];
        EXPECT_EQ(p.glyph, plain[static_cast<size_t>(c)].glyph) << c;
        if (inCurrent) {
            EXPECT_EQ(p.bg, kCurrentFoundBg) << c;
        } else if (inOlder) {
            EXPECT_EQ(p.bg, kFoundBg) << c;
            EXPECT_EQ(p.fg, kFoundFg) << c;
        } else {
            EXPECT_EQ(p, plain[static_cast<size_t>(c)]) << c;
        }
    }
    // A line rewritten in place no longer shows its match: not painted.
    Feed("\x1b[23;1H\x1b[2Kx other text");
    Find().ViewRow(r, painted);
    H().ViewRow(session.Screen().Surface(), r, plain);
    EXPECT_EQ(painted, plain);
}

TEST_F(FindTest, TheCopyViewGetsTheSameMatch) {
    Lines(0, 40);
    Find().Open();
    Find().SetText("line 05");
    const auto place = Find().CurrentInCopyView();
    ASSERT_TRUE(place);
    const std::string copy = session.History().CopyView();
    size_t start = 0;
    for (int k = 0; k < place->line; ++k) start = copy.find('\n', start) + 1;
    EXPECT_EQ(copy.substr(start + static_cast<size_t>(place->col), static_cast<size_t>(place->length)), "line 05");
}

}  // namespace
}  // namespace vx::test
