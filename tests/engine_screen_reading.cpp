// The screen as a screen reader reads it: the characters as drawn, and what
// changed between two pictures. Applying the changes to the old text must
// give the new one, and a line must be said once: when it is written, not
// again when it scrolls up.
#include <gtest/gtest.h>

#include "support/terminal_fixture.h"
#include "terminal/screen_reading.h"

namespace vx::test {
namespace {

class ScreenReadingTest : public TerminalTest {
protected:
    ScreenReading::Rows Picture() {
        ScreenReading::Rows rows;
        for (int r = 0; r < ScreenReading::kRows; ++r)
            rows[static_cast<size_t>(r)] = ScreenReading::ReadRow(term.surface.RowAt(r));
        return rows;
    }
    // Feeds the bytes, takes the new picture and checks that its changes
    // carry the old text to the new; returns what was inserted, the
    // blanks of each insertion trimmed.
    std::string Said(std::string_view bytes) {
        Feed(bytes);
        std::u16string text = reading.Text();
        std::string said;
        const auto scrolledOff = RowsScrolledOffSince(term.history, pushed, 1000);
        pushed = term.history.Pushed();
        for (const ScreenReading::Change& c : reading.Update(Picture(), scrolledOff)) {
            const auto at = static_cast<size_t>(c.position);
            if (c.insert) {
                text.insert(at, c.text);
                std::string s = Utf8FromUtf16(c.text);
                const size_t first = s.find_first_not_of(" \n");
                if (first == std::string::npos) continue;
                s = s.substr(first, s.find_last_not_of(" \n") - first + 1);
                said += (said.empty() ? "" : "|") + s;
            } else {
                EXPECT_EQ(text.substr(at, c.text.size()), c.text) << "removed text is not what was there";
                text.erase(at, c.text.size());
            }
        }
        EXPECT_EQ(text, reading.Text());
        EXPECT_EQ(text.size(), static_cast<size_t>(ScreenReading::kLength));
        return said;
    }
    ScreenReading reading;
    uint64_t pushed = 0;
};

TEST_F(ScreenReadingTest, ReadsTheCharactersAsDrawn) {
    Feed("caf\x82 \xfe end");
    const std::string text = Utf8FromUtf16(std::u16string(ScreenReading::ReadRow(term.surface.RowAt(0)).data(), 12));
    EXPECT_EQ(text, "café ▪ end  ");
}

TEST_F(ScreenReadingTest, SaysWhatIsWrittenOnce) {
    struct Step {
        const char* bytes;
        const char* said;
    };
    const Step steps[] = {
        {"READY", "READY"},           {"\r\n", ""}, {"10 PRI", "10 PRI"}, {"NT 1", "NT 1"}, {"\r\n", ""},
        {"\x1b[2;4H\x1b[K", ""},   // erased: nothing new to say
        {"\x1b[1;1H\x1b[2J", ""},  // cleared
        {"a\r\nb\r\n\r\nc", "a|b|c"},
    };
    for (const Step& s : steps) EXPECT_EQ(Said(s.bytes), s.said) << "after " << s.bytes;
}

TEST_F(ScreenReadingTest, LinesThatScrollUpAreNotSaidAgain) {
    std::string fill;
    for (int i = 1; i <= 24; ++i) fill += "line " + std::to_string(i) + (i < 24 ? "\r\n" : "");
    Said(fill);
    // One line at a time, then several in one picture.
    EXPECT_EQ(Said("\r\nline 25"), "line 25");
    EXPECT_EQ(Said("\r\nline 26\r\nline 27\r\nline 28"), "line 26|line 27|line 28");
    EXPECT_EQ(Utf8FromUtf16(reading.Text().substr(0, 7)), "line 5 ");
    // Lines that came and left between two pictures are told as well.
    std::string flood, want;
    for (int i = 29; i <= 80; ++i) {
        flood += "\r\nline " + std::to_string(i);
        want += (want.empty() ? "" : "|") + ("line " + std::to_string(i));
    }
    EXPECT_EQ(Said(flood), want);
}

TEST_F(ScreenReadingTest, ScrollRegionAndReverseScrollKeepTheTextTrue) {
    Said("top\r\n\x1b[5;10rA\x1b[10;1Hx\r\ny\r\nz");
    EXPECT_EQ(Said("\x1b[5;1H\x1bMnew"), "new");
    EXPECT_EQ(Said("\x1b[r\x1b[24;1H\r\n\r\n"), "");
}

// Random writes, scrolls, region scrolls, erasures and clears: every
// picture's changes must carry the old text to the new one.
TEST_F(ScreenReadingTest, AnySequenceOfPicturesKeepsTheTextTrue) {
    const char* pieces[] = {"\r\n",      "word ",      "\x1b[2J",   "\x1b[K",  "\x1b[5;12r", "\x1b[r", "\x1bM",
                            "\x1b[7;3H", "\x1b[24;1H", "\x1b[1;1H", "\x1b[3L", "\x1b[2M",    "x\x82y", "\n\n\n"};
    uint32_t seed = 12345;
    for (int step = 0; step < 400; ++step) {
        std::string bytes;
        for (int k = 0; k < 1 + step % 7; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes += pieces[(seed >> 16) % std::size(pieces)];
        }
        Said(bytes);
        ASSERT_FALSE(HasFailure()) << "at step " << step;
    }
}

TEST_F(ScreenReadingTest, TheOffsetOfACellIsRowTimesEightyOnePlusColumn) {
    Said("\x1b[3;5HX");
    EXPECT_EQ(reading.Text()[static_cast<size_t>(ScreenReading::Offset(2, 4))], u'X');
    EXPECT_EQ(reading.Text()[static_cast<size_t>(ScreenReading::Offset(2, 80))], u'\n');
}

}  // namespace
}  // namespace vx::test
