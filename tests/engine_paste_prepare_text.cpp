// Text preparation shared by the paste and the XMODEM send, and the line
// reading of text files.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "transfer/prepare_text.h"

namespace vx::test {
namespace {

using namespace std::string_literals;

struct PrepareCase {
    const char* what;
    std::string in;
    // When true, byte 26 (SUB) survives the removal of controls, and a text that ends in it gets
    // no final CR.
    bool keepSub;
    bool padBlocks;
    // The inputs and results are std::string and not C strings, so that a NUL in the middle,
    // written with the s suffix, counts as a byte of the text.
    std::string out;
};

// GoogleTest finds this overload by argument lookup and shows the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.what; }

std::string Padded(std::string s) {
    // Rounds the length up to a multiple of 128: 4 bytes give (4 + 127) / 128 * 128 = 128, 129
    // give 256, while 0 and 128 stay as they are.
    s.resize((s.size() + 127) / 128 * 128, '\0');
    return s;
}

class PrepareTextTable : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTextTable, GivesExactBytes) {
    const auto& c = GetParam();
    EXPECT_EQ(PrepareText(c.in, c.keepSub, c.padBlocks), c.out) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paste, PrepareTextTable,
    ::testing::Values(
        PrepareCase{"CR LF becomes CR, final CR added", "PRINT 1\r\nPRINT 2", true, false, "PRINT 1\rPRINT 2\r"},
        PrepareCase{"an empty line between CR LF pairs stays", "A\r\n\r\nB", true, false, "A\r\rB\r"},
        PrepareCase{"each lone LF is a line end", "A\n\nB", true, false, "A\r\rB\r"},
        PrepareCase{"LFs after a CR fold into it", "A\r\n\nB", true, false, "A\rB\r"},
        PrepareCase{"LF CR is two line ends", "A\n\rB", true, false, "A\r\rB\r"},
        PrepareCase{"only the spaces right before CR go", "X  \t  \r\n", true, false, "X  \t\r"},
        PrepareCase{"spaces before a deleted control before CR go", "A \x01 \r", true, false, "A\r"},
        PrepareCase{"a text ending in SUB gets no CR", "RUN\x1a", true, false, "RUN\x1a"},
        PrepareCase{"spaces and line ends give one CR each", "  \r\n  \n \r", true, false, "\r\r\r"},
        PrepareCase{"spaces only give nothing", "    ", true, false, ""},
        PrepareCase{"empty stays empty", "", true, true, ""},
        PrepareCase{"bit 7 is cleared", "\xC1\xE9", true, false, "Ai\r"},
        PrepareCase{"bit 7 may make a CR LF",
                    "A\x8D\x8A"
                    "B",
                    true, false, "A\rB\r"},
        PrepareCase{"controls go, TAB and DEL stay", "a\x1b[2J\tb\x7f\x00\x07"s, true, false, "a[2J\tb\x7f\r"},
        PrepareCase{"NUL and ESC between CR and LF", "A\r\x00\nB"s, true, false, "A\r\rB\r"},
        PrepareCase{"XMODEM drops SUB", "A\x1a", false, false, "A\r"},
        PrepareCase{"three bytes fill one block", "ABC", false, true, Padded("ABC\r")},
        PrepareCase{"127 bytes ending in CR get one NUL", std::string(126, 'x') + "\r", false, true,
                    std::string(126, 'x') + "\r" + "\0"s},
        PrepareCase{"128 bytes ending in CR stay as they are", std::string(127, 'x') + "\r", false, true,
                    std::string(127, 'x') + "\r"},
        PrepareCase{"129 bytes take two blocks", std::string(128, 'x'), false, true,
                    Padded(std::string(128, 'x') + "\r")}));

// The rules applied one after the other, literally, to check the one-pass
// version against on many mixed texts.
std::string PrepareByTheSteps(std::string t, bool keepSub, bool padBlocks) {
    // Has to come first: 0x8D 0x8A is a CR LF pair only once bit 7 is gone.
    for (char& c : t) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    // Each search starts again from the front, so a CR swallows a whole run of LFs: "\r\n\n"
    // becomes "\r\n", then "\r".
    for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.erase(p + 1, 1);
    for (char& c : t)
        if (c == '\n') c = '\r';
    // Runs after the line ends are settled. Earlier, it would delete lone LFs as controls, and the
    // NUL in CR NUL LF would no longer keep the two line ends apart.
    std::erase_if(t, [&](char c) { return c < 32 && c != '\t' && c != '\r' && !(keepSub && c == 26); });
    // Needs the controls gone already: in "A \x01 \r" both spaces then stand before the CR and go
    // one by one. A TAB stops the trimming.
    for (size_t p; (p = t.find(" \r")) != std::string::npos;) t.erase(p, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // An empty text stays empty. A SUB can be last here only with keepSub, as the step above
    // removed it otherwise.
    if (!t.empty() && t.back() != '\r' && t.back() != 26) t.push_back('\r');
    if (padBlocks)
        while (t.size() % 128 != 0) t.push_back('\0');
    return t;
}

TEST(PrepareText, AgreesWithTheRulesAppliedOneByOne) {
    const std::string alphabet = "A \r\n\t\x1a\x8d\x8a\xa0\x7f\x01"s + '\0';
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 23, so padded results here are either empty or one block; the
        // table above covers the edges at 128 bytes.
        std::string in(rng() % 24, ' ');
        for (char& c : in) c = alphabet[rng() % alphabet.size()];
        // Taking the flags from i % 2 and i % 3 brings up all four combinations within every six
        // rounds.
        const bool keepSub = i % 2 == 0;
        const bool pad = i % 3 == 0;
        ASSERT_EQ(PrepareText(in, keepSub, pad), PrepareByTheSteps(in, keepSub, pad))
            << ::testing::PrintToString(in) << " keepSub " << keepSub << " pad " << pad;
    }
}

struct LinesCase {
    std::string in;
    std::string out;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }

class JoinLinesTable : public ::testing::TestWithParam<LinesCase> {};

TEST_P(JoinLinesTable, EachLineEndsInCrLf) { EXPECT_EQ(JoinLinesCrLf(GetParam().in), GetParam().out); }

// CR LF counts as one line end, a lone CR or LF as one each, so LF CR leaves an empty line
// between. A last line without an end gains one, and a text that already has one gets no extra
// line.
INSTANTIATE_TEST_SUITE_P(TextFiles, JoinLinesTable,
                         ::testing::Values(LinesCase{"", ""}, LinesCase{"a", "a\r\n"}, LinesCase{"a\n", "a\r\n"},
                                           LinesCase{"a\r\nb", "a\r\nb\r\n"}, LinesCase{"a\rb\n\n", "a\r\nb\r\n\r\n"},
                                           LinesCase{"a\n\rb", "a\r\n\r\nb\r\n"}, LinesCase{"\r\n", "\r\n"},
                                           LinesCase{"x\x00y"s, "x\x00y\r\n"s}));

TEST(ReadTextFileLines, RefusesWhatIsNotAPlainFile) {
    // The marker text shows that a refused read leaves the caller's string alone.
    std::string out = "untouched";
    EXPECT_FALSE(ReadTextFileLines("/nonexistent/file.bas", out));
    EXPECT_FALSE(ReadTextFileLines(::testing::TempDir(), out));
    EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace vx::test
