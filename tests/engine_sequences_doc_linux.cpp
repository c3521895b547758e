// docs/SEQUENCES.md lists everything the terminal acts on in the device's
// stream: every escape sequence, mode and graphics command the interpreters
// take (rather than show as text) must have its row there.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The bytes of one instance of a listed code: "ESC [ Pn A" is ESC [ 1 A,
// "DLE LINE x1 y1 x2 y2 CR" is DLE LINE 1 2 3 4 CR. A parameter name stands
// for a small number (the Ps of set and reset mode for insert mode, 4, a row
// of the Modes table); SP is an intermediate space; any other word is itself.
std::string InstanceOf(const std::string& code) {
    std::istringstream words(code);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    const bool modeRow = w.size() == 4 && w[1] == "[" && w[2] == "Ps" && (w[3] == "h" || w[3] == "l");
    if (w.size() >= 2 && w[0] == "DLE") {
        std::string bytes = "\x10" + w[1];
        for (size_t i = 2; i + 1 < w.size(); ++i) bytes += " " + std::to_string(i - 1);
        return bytes + "\r";
    }
    std::string bytes = "\x1b";
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& t = w[i];
        if (t == "Pn") {
            bytes += "1";
        } else if (t == "Ps" || t == "Ps;...") {
            bytes += modeRow ? "4" : "0";
        } else if (t == "Pr;Pc") {
            bytes += "1;1";
        } else if (t == "Pt;Pb") {
            bytes += "1;24";
        } else if (t == "SP") {
            bytes += " ";
        } else {
            bytes += t;
        }
    }
    return bytes;
}

// How an intermediate byte is written in the document's codes.
std::string IntermediateWord(char b) { return b == ' ' ? "SP" : std::string(1, b); }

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

// With intermediate bytes (0x20..0x2F) after ESC, or after the parameters
// of ESC [, before the final byte.
TEST_F(SequencesDocTest, EverySequenceWithIntermediatesTakenIsListed) {
    for (int i = 0x20; i <= 0x2F; ++i) {
        const char mid = static_cast<char>(i);
        for (int f = 0x30; f <= 0x7E; ++f) {
            const char fin = static_cast<char>(f);
            const std::string code = "ESC " + IntermediateWord(mid) + " " + fin;
            if (Taken(std::string("\x1b") + mid + fin)) {
                EXPECT_TRUE(listed.count(code)) << code;
            }
        }
        for (int f = 0x40; f <= 0x7E; ++f) {
            const char fin = static_cast<char>(f);
            bool any = false;
            for (const char* p : {"", "0", "1", "1;1"}) any = any || Taken("\x1b[" + std::string(p) + mid + fin);
            if (!any) continue;
            const std::string tail = " " + IntermediateWord(mid) + " " + fin;
            bool found = false;
            for (const std::string& code : listed)
                found = found || (code.rfind("ESC [ ", 0) == 0 && code.size() > tail.size() &&
                                  code.compare(code.size() - tail.size(), tail.size(), tail) == 0);
            EXPECT_TRUE(found) << "ESC [ ..." << tail;
        }
    }
}

// The other way round: each listed sequence and command, given small
// parameters, is taken and not shown.
TEST_F(SequencesDocTest, EveryListedRowIsTaken) {
    ASSERT_FALSE(listed.empty()) << "docs/SEQUENCES.md not found or has no table";
    for (const std::string& code : listed) {
        const std::string bytes = InstanceOf(code);
        EXPECT_TRUE(Taken(bytes)) << code << " is listed, but its bytes were shown";
    }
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
