// What enters the history, what leaves it, and the view onto it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/terminal_fixture.h"
#include "common/plain_file.h"
#include "common/platform_files.h"
#include "terminal/history_commands.h"

namespace vx::test {
namespace {

// Text as the saved file ends its lines on this platform.
std::string TextLines(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += kTextLineEnd;
        else out += c;
    }
    return out;
}

using namespace std::string_literals;

class HistoryTest : public TerminalTest {
protected:
    // Lines "L1" .. "Ln", CR LF after each but the last.
    static std::string Numbered(int n, int from = 1) {
        std::string s;
        for (int i = from; i < from + n; ++i) {
            if (i != from) s += "\r\n";
            s += "L" + std::to_string(i);
        }
        return s;
    }
    std::string HistoryLine(int i) const {
        std::string s = term.history.RowText(i);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    // The screen facet a session gives its window, here on the terminal.
    WindowTick window{{term.text, term.pump, term.link, term.note, term.paste}};
    ScreenFacet screen{term, window};
};

struct EntryCase {
    const char* name;
    std::string bytes;
    int rows;            // rows in the history afterwards
    const char* oldest;  // its oldest row, when there is one
};

TEST_F(HistoryTest, WhatEntersTheHistory) {
    const std::string screenful = Numbered(24);  // cursor on row 24 after "L24"
    const EntryCase cases[] = {
        {"a screenful does not scroll", screenful, 0, nullptr},
        {"LF at row 24", screenful + "\n", 1, "L1"},
        {"CR LF twice at row 24", screenful + "\r\n\r\n", 2, "L1"},
        {"VT and FF scroll as LF does", screenful + "\v\f", 2, "L1"},
        {"ESC D at row 24", screenful + "\033D", 1, "L1"},
        {"ESC E at row 24", screenful + "\033E", 1, "L1"},
        {"pending wrap at column 81 of row 24", Numbered(23) + "\r\n" + std::string(80, 'w') + "x", 1, "L1"},
        {"a long run wraps through the bottom row", Numbered(23) + "\r\n" + std::string(240, 'w'), 2, "L1"},
        {"LF inside the region 5..20", screenful + "\x1b[5;20r\x1b[20;1H\n\n\n", 0, nullptr},
        {"ESC D inside the region 5..20", screenful + "\x1b[5;20r\x1b[20;1H\033D", 0, nullptr},
        {"region 1..23 is not the whole screen", screenful + "\x1b[1;23r\x1b[23;1H\n", 0, nullptr},
        {"region 2..24 is not the whole screen", screenful + "\x1b[2;24r\x1b[24;1H\n", 0, nullptr},
        {"ESC M at the top", screenful + "\x1b[1;1H\x1bM\x1bM", 0, nullptr},
        {"delete lines at row 1", screenful + "\x1b[1;1H\x1b[5M", 0, nullptr},
        {"insert lines at row 1", screenful + "\x1b[1;1H\x1b[5L", 0, nullptr},
        {"clear screen", screenful + "\x1b[2J", 0, nullptr},
        {"LF at row 24 after the region is reset", screenful + "\x1b[5;20r\x1b[r\x1b[24;1H\n", 1, "L1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal fresh(clock, host);
        for (char ch : c.bytes) fresh.pump.Receive(static_cast<uint8_t>(ch));
        ASSERT_EQ(fresh.history.Size(), c.rows);
        if (c.oldest) {
            std::string s = fresh.history.RowText(0);
            s.erase(s.find_last_not_of(' ') + 1);
            EXPECT_EQ(s, c.oldest);
        }
    }
}

TEST_F(HistoryTest, RowsKeepGlyphsColoursAndStyle) {
    // Red bold on blue, then plain, then a glyph above 0x7E.
    Feed("\x1b[1;31;44mRED\x1b[0m plain \xb3");
    const TextSurface::Row before = term.surface.RowAt(0);
    Feed(std::string(24, '\n'));
    ASSERT_EQ(term.history.Size(), 1);
    TextSurface::Row kept{};
    term.history.RowAt(0, kept);
    EXPECT_EQ(kept, before);
    EXPECT_NE(kept[0].fg, kept[4].fg);
    EXPECT_EQ(kept[0].style & kStyleBold, kStyleBold);
    EXPECT_EQ(HistoryLine(0), "RED plain ?");
}

TEST_F(HistoryTest, TheOldestGoFirstAtTheLimit) {
    term.history.SetLimit(50);
    Feed(Numbered(100) + "\r\n");  // 100 lines, all off the top but the last 23
    ASSERT_EQ(term.history.Size(), 50);
    EXPECT_EQ(HistoryLine(0), "L28");
    EXPECT_EQ(HistoryLine(49), "L77");
    EXPECT_EQ(RowText(1), "L78");

    // A smaller limit keeps the newest; a larger one grows from there on.
    term.history.SetLimit(10);
    EXPECT_EQ(term.history.Size(), 10);
    EXPECT_EQ(HistoryLine(0), "L68");
    term.history.SetLimit(20);
    Feed(Numbered(5, 101) + "\r\n");
    EXPECT_EQ(term.history.Size(), 15);
    EXPECT_EQ(HistoryLine(0), "L68");
    EXPECT_EQ(HistoryLine(14), "L82");

    term.history.SetLimit(0);
    Feed("\n\n\n");
    EXPECT_EQ(term.history.Size(), 0);
}

TEST_F(HistoryTest, ResetEmptiesItAClearDoesNot) {
    Feed(Numbered(40));
    ASSERT_EQ(term.history.Size(), 16);
    term.ResetTerminal(true);  // the menu's clear
    EXPECT_EQ(term.history.Size(), 16);
    term.ResetTerminal(false);  // full reset (Alt+R, the menu's reset)
    EXPECT_EQ(term.history.Size(), 0);
    EXPECT_FALSE(term.history.ViewScrolledBack());
}

// A font change clears the screen: its rows down to the last with text go
// into the history first, after what was there, colours and all; the
// graphics are cleared, the attributes kept.
TEST_F(HistoryTest, AFontChangeKeepsTheScreensTextInTheHistory) {
    const auto LastRowOnly = [](std::string text) {
        std::vector<std::string> rows(kRows - 1, "");
        rows.push_back(std::move(text));
        return rows;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;  // the history's rows afterwards
    };
    const Case cases[] = {
        {"blank screen", "", {}},
        {"two lines, the cursor below", "\x1b[31mREADY.\r\nLIST\r\n", {"READY.", "LIST"}},
        {"a blank row between", "10 A\r\n\r\n30 C", {"10 A", "", "30 C"}},
        {"text on the last row only", "\x1b[24;5Hend", LastRowOnly("    end")},
        {"a history already", Numbered(26), {"L1", "L2", "L3"}},  // checked at the front only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term.ResetTerminal(false);
        Feed(c.bytes);
        const int before = term.history.Size();
        term.graphics.PlotPixel(3, 3);
        term.graphics.ShowGraphicsLayer();
        const TextSurface::Row firstRow = term.surface.RowAt(0);
        const int fg = term.text.FgIndex;

        screen.ChangeFont(10, 20);
        if (before == 0) {
            ASSERT_EQ(term.history.Size(), static_cast<int>(c.kept.size()));
            if (!c.kept.empty()) {
                TextSurface::Row kept;
                term.history.RowAt(0, kept);
                EXPECT_EQ(kept, firstRow) << "glyphs, style and colours kept";
            }
        } else {
            EXPECT_EQ(term.history.Size(), before + kRows) << "the screen's rows after the old ones";
        }
        EXPECT_EQ(term.text.FgIndex, fg);
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(HistoryLine(static_cast<int>(i)), c.kept[i]);
        for (int r = 1; r <= kRows; ++r) EXPECT_EQ(RowText(r), "");
        EXPECT_FALSE(term.graphics.Visible);
        EXPECT_EQ(term.ScreenWidth(), 800);
        screen.ChangeFont(8, 16);
    }
}

TEST_F(HistoryTest, TheViewStaysOnItsLinesWhileRowsArrive) {
    Feed(Numbered(60));  // L1..L36 in the history, L37..L60 on the screen
    ASSERT_EQ(term.history.Size(), 36);
    TextSurface::Row row{};
    auto shown = [&](int r) {
        term.history.ViewRow(term.surface, r, row);
        std::string s;
        for (const SurfaceCell& c : row) s.push_back(static_cast<char>(c.glyph));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    term.history.ScrollView(24);
    EXPECT_EQ(term.history.ViewBack(), 24);
    EXPECT_EQ(shown(0), "L13");
    EXPECT_EQ(shown(23), "L36");
    term.history.ScrollView(-20);  // four history rows, then the top of the screen
    EXPECT_EQ(shown(3), "L36");
    EXPECT_EQ(shown(4), "L37");
    EXPECT_EQ(shown(23), "L56");

    Feed("\r\n" + Numbered(10, 61));
    EXPECT_EQ(term.history.ViewBack(), 14);
    EXPECT_EQ(shown(0), "L33");

    term.history.ScrollView(1000);
    EXPECT_EQ(term.history.ViewBack(), term.history.Size());
    EXPECT_EQ(shown(0), "L1");
    term.history.ScrollView(-1000);
    EXPECT_FALSE(term.history.ViewScrolledBack());

    // At the limit the view cannot go past the oldest row.
    term.history.SetLimit(30);
    term.history.ViewOldest();
    Feed("\n\n\n");
    EXPECT_EQ(term.history.ViewBack(), 30);
    EXPECT_EQ(shown(0), HistoryLine(0));
}

TEST_F(HistoryTest, SavedTextHasNoTrailingBlanksNorBlankLinesAtTheEnd) {
    Feed("first   \r\n\r\n  third\r\n");
    Feed(std::string(24, '\n'));
    EXPECT_EQ(HistoryFileText(term), TextLines("first\n\n  third\n"));
}

class SaveHost : public RecordingHost {
public:
    std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) override {
        asked = spec;
        return path;
    }
    std::optional<std::string> path;
    FileDialogSpec asked;
};

TEST_F(HistoryTest, CopyViewAndSavedFileHoldHistoryThenScreen) {
    Feed("top  \x01\r\n" + Numbered(30, 2));  // "top" with a control byte, then L2..L31
    ASSERT_EQ(term.history.Size(), 7);
    const std::string view = CopyViewWithHistory(term);
    EXPECT_EQ(view.substr(0, 12), "top\nL2\nL3\nL4");
    // 7 history rows and 24 screen rows, no line end after the last.
    EXPECT_EQ(std::count(view.begin(), view.end(), '\n'), 30);
    EXPECT_EQ(view.substr(view.size() - 4), "\nL31");

    const std::string file = HistoryFileText(term);
    EXPECT_EQ(file.substr(0, TextLines("top\nL2\nL3\n").size()), TextLines("top\nL2\nL3\n"));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 31);
    EXPECT_EQ(file.substr(file.size() - TextLines("\nL31\n").size()), TextLines("\nL31\n"));

    SaveHost saver;
    Terminal t(clock, saver);
    for (char c : "one\r\ntwo"s) t.pump.Receive(static_cast<uint8_t>(c));
    const auto dir = std::filesystem::temp_directory_path() / ("vx-history-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    saver.path = (dir / "saved.txt").string();
    SaveHistoryCommand(t);
    EXPECT_TRUE(saver.asked.confirmOverwrite);
    std::ifstream in(*saver.path, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    in.close();                                 // Windows removes no file that is still open
    EXPECT_EQ(saved, TextLines("one\ntwo\n"));  // no blank rows below the last line
    EXPECT_TRUE(saver.messages.empty());

    // A file that cannot be written: a message naming it, nothing else.
    saver.path = (dir / "missing" / "x.txt").string();
    SaveHistoryCommand(t);
    ASSERT_EQ(saver.messages.size(), 1u);
    EXPECT_NE(saver.messages[0].find((std::filesystem::path("missing") / "x.txt").string()), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The screen's 8-bit glyphs, in the history and on the screen, come out as
// the characters they draw, in UTF-8, in the view and in the file alike.
TEST_F(HistoryTest, EightBitGlyphsAreTheirUnicodeCharacters) {
    Feed(
        "\xc9\xcd\xbb \xb0\xdb 25\xf8"
        "C \x7f\r\n" +
        Numbered(23, 2) + "\r\n\xe1\xe9t\xe0");
    ASSERT_EQ(term.history.Size(), 1);
    const std::string want1 = "\u2554\u2550\u2557 \u2591\u2588 25\u00b0C \u2302";
    const std::string want24 = "\u00df\u0398t\u03b1";
    const std::string view = CopyViewWithHistory(term);
    EXPECT_EQ(view.substr(0, view.find('\n')), want1);
    EXPECT_EQ(view.substr(view.rfind('\n') + 1), want24);
    const std::string file = HistoryFileText(term);
    EXPECT_EQ(file.substr(0, file.find(kTextLineEnd)), want1);
    EXPECT_EQ(file.substr(file.size() - want24.size() - kTextLineEnd.size()), want24 + std::string(kTextLineEnd));
}

TEST(HistoryColours, AFullColourTableKeepsEveryRowsColours) {
    // A table of 200 pairs, three new pairs a row: the table fills again and
    // again and is rebuilt from the rows still held, and every row keeps
    // exactly its colours.
    History h(40, 200);
    std::vector<TextSurface::Row> pushed;
    for (int i = 0; i < 300; ++i) {
        TextSurface::Row row{};
        for (int c = 0; c < TextSurface::kCols; ++c)
            row[c] = SurfaceCell{static_cast<uint8_t>('A' + i % 26), 0, static_cast<Rgb>(i * 1000 + c % 3), 5};
        h.Push(row);
        pushed.push_back(row);
    }
    ASSERT_EQ(h.Size(), 40);
    TextSurface::Row back{};
    for (int i = 0; i < h.Size(); ++i) {
        h.RowAt(i, back);
        EXPECT_EQ(back, pushed[static_cast<size_t>(260 + i)]) << "row " << i;
    }
}

TEST(HistoryColours, TooManyPairsForTheTableDropTheOldestNotTheColours) {
    // Every row brings 80 new pairs: only two rows' worth fit.
    History h(10, 200);
    std::vector<TextSurface::Row> pushed;
    for (int i = 0; i < 30; ++i) {
        TextSurface::Row row{};
        for (int c = 0; c < TextSurface::kCols; ++c) row[c] = SurfaceCell{'x', 0, static_cast<Rgb>(i * 100 + c), 7};
        h.Push(row);
        pushed.push_back(row);
    }
    ASSERT_GE(h.Size(), 1);
    TextSurface::Row back{};
    for (int i = 0; i < h.Size(); ++i) {
        h.RowAt(i, back);
        EXPECT_EQ(back, pushed[static_cast<size_t>(30 - h.Size() + i)]) << "row " << i;
    }
}

TEST(HistoryMemory, TenThousandRowsStayCompact) {
    History h;
    TextSurface::Row row{};
    for (int c = 0; c < TextSurface::kCols; ++c) row[c] = SurfaceCell{'a', 0, static_cast<Rgb>(c % 8), 0};
    for (int i = 0; i < History::kDefaultLines + 500; ++i) h.Push(row);
    EXPECT_EQ(h.Size(), History::kDefaultLines);
    // Four bytes a cell: 3.2 MB for the rows.
    EXPECT_LT(h.MemoryBytes(), size_t{4} << 20);
    EXPECT_GE(h.MemoryBytes(), size_t{History::kDefaultLines} * 80 * 4);
}

}  // namespace
}  // namespace vx::test
