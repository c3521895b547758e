// docs/SEQUENCES.md lists everything the terminal acts on in the device's
// stream: every escape sequence, mode and graphics command the interpreters
// take (rather than show as text) must have its row there.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/terminal_fixture.h"

// The document is checked once, where the source tree is at hand: on
// Linux, not in the Windows build, whose tests run under an emulator.

namespace vx::test {
namespace {

// The code column of every table row of the document: "ESC [ Pn A", "DLE LINE x1 y1 x2 y2 CR" ...
std::set<std::string> ListedCodes() {
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/docs/SEQUENCES.md");
    std::set<std::string> codes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        const size_t end = line.find('`', 3);
        if (end != std::string::npos) codes.insert(line.substr(3, end - 3));
    }
    return codes;
}

class SequencesDocTest : public TerminalTest {
protected:
    // Whether bytes are taken as a sequence or command: nothing of them is
    // shown. The screen is cleared and the modes put back after each probe.
    bool Taken(const std::string& bytes) {
        Feed(bytes);
        bool shown = false;
        for (int row = 1; row <= kRows; ++row) shown = shown || !RowText(row).empty();
        Feed("\x1b[r\x1b[4l\x1b[2J\x1b[H");
        return !shown;
    }
    std::set<std::string> listed = ListedCodes();
};

TEST_F(SequencesDocTest, EveryEscapeSequenceTakenIsListed) {
    ASSERT_FALSE(listed.empty()) << "docs/SEQUENCES.md not found or has no table";
    int taken = 0;
    for (int b = 0x30; b <= 0x7E; ++b) {  // 0x20..0x2F would start a longer sequence
        if (b == '[') continue;
        const std::string seq = std::string("\x1b") + static_cast<char>(b);
        if (!Taken(seq)) continue;
        ++taken;
        EXPECT_TRUE(listed.count(std::string("ESC ") + static_cast<char>(b))) << "ESC " << static_cast<char>(b);
    }
    EXPECT_GT(taken, 0);
}

// A final byte counts as taken when any of a few parameter forms is.
TEST_F(SequencesDocTest, EveryControlSequenceTakenIsListed) {
    std::set<char> listedFinals;
    for (const std::string& code : listed)
        if (code.rfind("ESC [ ", 0) == 0 && code.find("? ") == std::string::npos) listedFinals.insert(code.back());
    int taken = 0;
    for (int f = 0x40; f <= 0x7E; ++f) {
        const char fin = static_cast<char>(f);
        bool any = false;
        for (const char* p : {"", "0", "1", "2", "6", "1;1", "5;10"})
            any = any || Taken("\x1b[" + std::string(p) + fin);
        if (!any) continue;
        ++taken;
        EXPECT_TRUE(listedFinals.count(fin)) << "ESC [ ... " << fin;
    }
    EXPECT_GT(taken, 10);
}

TEST_F(SequencesDocTest, EveryModeTakenIsListed) {
    int taken = 0;
    for (const char* prefix : {"", "?"}) {
        for (int n = 0; n <= 2100; ++n) {
            const std::string mode = prefix + std::to_string(n);
            if (!Taken("\x1b[" + mode + "h")) continue;
            ++taken;
            const std::string code = std::string("ESC [ ") + (*prefix ? "? " : "") + std::to_string(n) + " h";
            EXPECT_TRUE(listed.count(code)) << code;
            EXPECT_TRUE(Taken("\x1b[" + mode + "l")) << code << " has no reset";
        }
    }
    EXPECT_GT(taken, 0);
}

// Each initial with six small parameters: a known command takes as many as it
// needs, so probing with one to six finds every one.
TEST_F(SequencesDocTest, EveryGraphicsCommandTakenIsListed) {
    std::set<char> listedInitials;
    for (const std::string& code : listed) {
        if (code.rfind("DLE ", 0) != 0) continue;
        listedInitials.insert(code[4]);
    }
    int taken = 0;
    for (int c = 0x21; c <= 0x7E; ++c) {
        const char initial = static_cast<char>(c);
        std::string params;
        bool any = Taken(std::string("\x10") + initial + "\r");
        for (int n = 1; n <= 6 && !any; ++n) {
            params += " 10";
            any = Taken(std::string("\x10") + initial + params + "\r");
        }
        if (!any) continue;
        ++taken;
        EXPECT_TRUE(listedInitials.count(static_cast<char>(std::toupper(initial)))) << "DLE " << initial;
    }
    EXPECT_GE(taken, 10);
}

}  // namespace
}  // namespace vx::test
