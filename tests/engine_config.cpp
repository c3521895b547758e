/*
 * Exercises the settings text from end to end: it is formatted and parsed, applied to a terminal
 * or session, captured back, and saved to and loaded from disk. The format is 25 fixed lines
 * followed by optional key=value lines, and single lines of one default text are swapped to see
 * which values are refused, clamped or replaced. Parsing fills a ConfigSettings in line order,
 * applying moves it into live state, and capturing builds a new one, so many checks are round
 * trips that compare whole settings objects. The disk tests share a fixture with a private folder
 * and a host that records messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <stdlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/platform_files.h"
#include "graphics/palette_file.h"
#include "serial/connect_flow.h"
#include "serial/serial_port.h"
#include "settings/config_file.h"
#include "support/terminal_fixture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

const char* const kDefaultFile =
    "v5\r\n"
    "\r\n"
    "0\r\n"
    "8-N-1\r\n"
    "Terminal\r\n"
    "9\r\n"
    "7\r\n"
    "0\r\n"
    "50\r\n"
    "0x000000\r\n0x000080\r\n0x008000\r\n0x008080\r\n0x800000\r\n0x800080\r\n0x808000\r\n0xC0C0C0\r\n"
    "0x808080\r\n0x0000FF\r\n0x00FF00\r\n0x00FFFF\r\n0xFF0000\r\n0xFF00FF\r\n0xFFFF00\r\n0xFFFFFF\r\n";

// The default file with line n (1-based) replaced.
std::string WithLine(int n, const std::string& text) {
    // Splits the default text at its CRLFs, swaps one element and joins the lines again, so the
    // other 24 lines stay byte for byte the same.
    std::vector<std::string> lines;
    const std::string all = kDefaultFile;
    for (size_t pos = 0; pos < all.size();) {
        // Relies on the text ending in CRLF. Without a final break, find would give npos, and npos
        // + 2 wraps round to 1, so the loop would start over near the beginning and never end.
        size_t end = all.find("\r\n", pos);
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    // n must be 1 to 25; nothing checks it, and 0 would index far outside the vector.
    lines[static_cast<size_t>(n - 1)] = text;
    std::string out;
    for (auto& l : lines) out += l + "\r\n";
    return out;
}

// Settings in which each fixed field differs from its default, so a field that is skipped when
// writing or reading shows up as a mismatch instead of passing by luck. The extras stay empty;
// tests that need them add their own.
ConfigSettings Unusual() {
    ConfigSettings s;
    s.Last.port = "/dev/ttyUSB0";
    s.Last.baud = 115200;
    s.Last.format = "7-E-2";
    s.FontName = "DejaVu Sans Mono";
    s.FontSize = 12;
    s.FontColourChoice = 3;
    s.BrightMode = 2;
    s.BellVolume = 0;
    // Gives each entry its own value, none equal to the default at that index: entry 0 is
    // 0x000007, entry 1 is 0x01020A, entry 15 is 0x0F1E34. Two exchanged entries would be noticed
    // as well.
    for (int i = 0; i < 16; ++i) s.PaletteValues[static_cast<size_t>(i)] = static_cast<ColourNumber>(0x010203 * i + 7);
    return s;
}

// Lists the names directly inside dir, subfolders included. They are sorted because
// directory_iterator promises no order, which lets callers compare with a fixed list. A missing
// dir throws.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folder under the temp directory, named after the process id and the
// test, so test processes running side by side do not touch each other's files. The folder is not
// created here: a test gets it from Write, from a save, or by making it itself.
class ConfigFileTest : public ::testing::Test {
protected:
    ConfigFileTest() {
        dir = fs::path(::testing::TempDir()) / ("vx_config_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind. A folder that
        // does not exist is no error for remove_all.
        fs::remove_all(dir);
    }
    ~ConfigFileTest() override { fs::remove_all(dir); }
    void Write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        // Binary mode keeps LF and CRLF as given on Windows too. The stream is a temporary, so it
        // is flushed and closed at the end of this statement and the file is complete when Write
        // returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    fs::path dir;
    // Collects the messages that a failed save shows, so a test can compare their exact text and
    // count.
    test::RecordingHost host;
};

TEST(ConfigFormat, DefaultsGiveTheDocumentedFile) {
    EXPECT_EQ(FormatConfig(ConfigSettings{}), kDefaultFile);
    // Starts from settings that differ everywhere, so the comparison below proves that parsing the
    // default text overwrote each fixed field rather than leaving a default in place.
    ConfigSettings s = Unusual();
    ASSERT_TRUE(ParseConfig(kDefaultFile, s));
    EXPECT_EQ(s, ConfigSettings{});
}

TEST(ConfigFormat, WrittenSettingsReadBackTheSame) {
    const ConfigSettings s = Unusual();
    const std::string crlf = FormatConfig(s);
    ConfigSettings back;
    ASSERT_TRUE(ParseConfig(crlf, back));
    EXPECT_EQ(back, s);

    // The same file with LF line ends, and without an end on the last line.
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    ConfigSettings fromLf;
    ASSERT_TRUE(ParseConfig(lf, fromLf));
    EXPECT_EQ(fromLf, s);
    lf.pop_back();
    ConfigSettings unterminated;
    ASSERT_TRUE(ParseConfig(lf, unterminated));
    EXPECT_EQ(unterminated, s);
}

TEST(ConfigFormat, ExtraSettingsFollowTheTwentyFiveLinesAndReadBack) {
    ConfigSettings s = Unusual();
    SetExtra(s, "history lines", 2500);
    SetExtraBool(s, "auto reconnect", false);
    // The value holds a line break on purpose. Written whole, its second half would become a line
    // of its own; it is cut at the break, and only "/home/u/basic" reads back below.
    SetExtra(s, "folder", "/home/u/basic\nprograms");
    const std::string file = FormatConfig(s);
    // An older build reads the first 25 lines only: they are unchanged.
    EXPECT_EQ(file.substr(0, FormatConfig(Unusual()).size()), FormatConfig(Unusual()));

    ConfigSettings back;
    ASSERT_TRUE(ParseConfig(file, back));
    // The arguments after the key are the fallback, the lowest and the highest accepted value.
    // 10000 differs from the stored 2500, so the result can only have come from the file.
    EXPECT_EQ(ExtraInt(back, "history lines", 10000, 0, 100000), 2500);
    EXPECT_FALSE(ExtraBool(back, "auto reconnect", true));
    EXPECT_EQ(ExtraText(back, "folder", ""), "/home/u/basic");
    EXPECT_EQ(ExtraInt(back, "missing", 7, 0, 9), 7);

    // Lines that are not ours, out-of-range numbers and overlong lines fall back.
    ConfigSettings odd;
    // A key of blanks only reads as no key: written back it would be lost.
    const std::string extra =
        "no equals sign\r\n=value\r\n  = x\r\nhistory lines=99999999\r\nauto reconnect=yes\r\nlong=" +
        std::string(kMaxExtraLineBytes, 'x') + "\r\n";
    ASSERT_TRUE(ParseConfig(FormatConfig(Unusual()) + extra, odd));
    EXPECT_EQ(ExtraInt(odd, "history lines", 10000, 0, 100000), 10000);
    EXPECT_TRUE(ExtraBool(odd, "auto reconnect", true));
    EXPECT_EQ(odd.Extras.count("long"), 0u);
    // The two left are "history lines" and "auto reconnect". Their values are unusable, yet they
    // are stored as text; range and type are judged when a value is asked for, not while parsing.
    // That is why they also survive the round trip below.
    EXPECT_EQ(odd.Extras.size(), 2u);
    ConfigSettings again;
    ASSERT_TRUE(ParseConfig(FormatConfig(odd), again));
    EXPECT_EQ(again, odd);
}

TEST(ConfigFormat, TextsThatCannotBeOneLineAreCutAtTheBreak) {
    ConfigSettings s;
    s.FontName = "Mono\nspace";
    ConfigSettings back;
    ASSERT_TRUE(ParseConfig(FormatConfig(s), back));
    EXPECT_EQ(back.FontName, "Mono");
    EXPECT_EQ(back.FontSize, 9);
}

TEST(ConfigRead, WrongVersionTagIgnoresTheWholeFile) {
    // The tag must match exactly, in case and without blanks around it, unlike the port, format
    // and font lines, which are trimmed.
    for (const char* tag : {"v4", "v5 ", " v5", "V5", ""}) {
        ConfigSettings s = Unusual();
        EXPECT_FALSE(ParseConfig(WithLine(1, tag), s)) << '"' << tag << '"';
        // A wrong tag must leave the caller's settings untouched. That differs from a bad line
        // further down, after which the values already read stay in place.
        EXPECT_EQ(s, Unusual());
    }
    ConfigSettings s = Unusual();
    EXPECT_FALSE(ParseConfig("", s));
    EXPECT_EQ(s, Unusual());
}

// One replaced line and what parsing should make of it. holds is null for the rejected cases,
// where just the return value is checked.
struct LineCase {
    int line;
    const char* text;
    bool ok;
    std::function<bool(const ConfigSettings&)> holds;
    const char* what;
};

TEST(ConfigRead, LineRulesAndFallbacks) {
    const std::vector<LineCase> cases = {
        {2, "  COM3 \t", true, [](auto& s) { return s.Last.port == "COM3"; }, "port trimmed"},
        {2, "", true, [](auto& s) { return s.Last.port.empty(); }, "no port"},
        {3, "115200", true, [](auto& s) { return s.Last.baud == 115200; }, "baud"},
        {3, "  9600 baud", true, [](auto& s) { return s.Last.baud == 9600; }, "rest of a number line skipped"},
        {3, "-9600", true, [](auto& s) { return s.Last.baud == 0; }, "a negative rate is none"},
        {3, "fast", false, nullptr, "baud not a number"},
        {3, "9600baud", false, nullptr, "number glued to text"},
        {3, "", false, nullptr, "empty number line"},
        {3, "99999999999", false, nullptr, "beyond 32 bits"},
        {4, " 8-N-1-extra ", true, [](auto& s) { return s.Last.format == "8-N-1"; }, "format cut to 5"},
        {4, "8-N \x01x", true, [](auto& s) { return s.Last.format == "8-N"; }, "no blank left by the cut"},
        {5, "  Liberation Mono ", true, [](auto& s) { return s.FontName == "Liberation Mono"; }, "font trimmed"},
        {6, "14", true, [](auto& s) { return s.FontSize == 14; }, "font size"},
        {6, "big", false, nullptr, "font size not a number"},
        {7, "0", true, [](auto& s) { return s.FontColourChoice == 7; }, "colour 0 is white"},
        {7, "9", true, [](auto& s) { return s.FontColourChoice == 7; }, "colour 9 is white"},
        {7, "1", true, [](auto& s) { return s.FontColourChoice == 1; }, "red"},
        {7, "8", true, [](auto& s) { return s.FontColourChoice == 8; }, "swap"},
        {8, "2", true, [](auto& s) { return s.BrightMode == 2; }, "bright #2"},
        {8, "3", true, [](auto& s) { return s.BrightMode == 0; }, "mode 3 is enabled"},
        {8, "-1", true, [](auto& s) { return s.BrightMode == 0; }, "mode -1 is enabled"},
        {9, "250", true, [](auto& s) { return s.BellVolume == 100; }, "volume above 100"},
        {9, "-5", true, [](auto& s) { return s.BellVolume == 0; }, "negative volume"},
        {9, "100", true, [](auto& s) { return s.BellVolume == 100; }, "full volume"},
        {19, "255", true, [](auto& s) { return s.PaletteValues[9] == 255; }, "decimal palette value"},
        {19, " 0x00FF00 ", true, [](auto& s) { return s.PaletteValues[9] == 0x00FF00; }, "hex palette value"},
        {19, "$FF0000", true, [](auto& s) { return s.PaletteValues[9] == 0xFF0000; }, "dollar hex"},
        {19, "red", false, nullptr, "word in the palette"},
        {19, "0x", false, nullptr, "prefix without digits"},
        {19, "255 red", false, nullptr, "palette line with a comment"},
        {19, "0x1FFFFFF", true, [](auto& s) { return s.PaletteValues[9] == 0x1FFFFFFu; }, "beyond 24 bits, kept"},
        {19, "-1", true, [](auto& s) { return s.PaletteValues[9] == 0xFFFFFFFFu; }, "negative, kept"},
        {19, "0x100000000", false, nullptr, "palette value beyond 32 bits"},
        {25, "", false, nullptr, "empty last palette line"},
    };
    for (const LineCase& c : cases) {
        // Fresh settings for each case, so a value from an earlier case cannot satisfy a later
        // one.
        ConfigSettings s;
        EXPECT_EQ(ParseConfig(WithLine(c.line, c.text), s), c.ok) << c.what;
        if (c.holds) {
            EXPECT_TRUE(c.holds(s)) << c.what;
        }
    }
}

// Palette values are taken as they are, whatever their size: they draw as
// their low 24 bits and are saved whole, so a round trip through the
// configuration file and the live palette (swapped, too) gives back what
// the user wrote.
TEST(ConfigApply, PaletteValuesBeyondTwentyFourBitsAreKeptWhole) {
    ManualClock clock;
    test::RecordingHost host;
    OfflinePort port;
    Session session{clock, host, port};
    ConfigSettings written;
    written.FontColourChoice = 8;  // swap B/W
    // Entries 0 and 15 are the two that the swap changes, so they are the ones where high bits
    // could get lost on the way in and back.
    written.PaletteValues[0] = 0xFFFFFFFFu;
    written.PaletteValues[15] = 0x1FFFFFFu;
    written.PaletteValues[9] = 0x12345678u;
    const std::string file = FormatConfig(written);
    EXPECT_NE(file.find("\r\n0xFFFFFFFF\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n0x1FFFFFF\r\n"), std::string::npos);

    ConfigSettings read;
    ASSERT_TRUE(ParseConfig(file, read));
    session.ApplySettings(read, true);
    const Palette& live = test::SessionProbe::Term(session).palette;
    // Both entries were written with white in their low 24 bits and both come out black. The swap
    // thus inverts each of the two; exchanging them would have left both white.
    EXPECT_EQ(live.RgbAt(0), 0x000000u);  // white, swapped
    EXPECT_EQ(live.RgbAt(15), 0x000000u);
    // Only the low 24 bits of 0x12345678 are drawn, which leaves 0x345678, and ToRgb turns that
    // into the form RgbAt returns.
    EXPECT_EQ(live.RgbAt(9), ToRgb(0x345678u));
    // Capturing undoes the swap and gives back all 32 bits, so saving after a swap does not change
    // the user's file.
    EXPECT_EQ(session.CaptureSettings("Terminal", 9).PaletteValues, written.PaletteValues);
}

TEST(ConfigRead, ValuesBeforeABadLineStayApplied) {
    ConfigSettings written = Unusual();
    std::string file = FormatConfig(written);
    // Break line 9 (bell volume): lines 2..8 count, the palette does not.
    const size_t at = file.find("\r\n0\r\n0x");
    ASSERT_NE(at, std::string::npos);
    file.replace(at + 2, 1, "loud");
    ConfigSettings s;
    EXPECT_FALSE(ParseConfig(file, s));
    EXPECT_EQ(s.Last.port, written.Last.port);
    EXPECT_EQ(s.BrightMode, written.BrightMode);
    // 50 is the default of the fresh settings: the bad line contributes nothing, and reading stops
    // there, so the palette keeps its defaults too even though its lines are good.
    EXPECT_EQ(s.BellVolume, 50);
    EXPECT_EQ(s.PaletteValues, Palette::Defaults());
}

TEST(ConfigRead, ShortFileFails) {
    std::string file = kDefaultFile;
    // Cuts from the start of the last palette value, which leaves 24 complete lines and nothing
    // after their final break.
    file.erase(file.rfind("0x"));  // 24 lines
    ConfigSettings s;
    EXPECT_FALSE(ParseConfig(file, s));
}

TEST(ConfigApply, SwapIsAppliedLiveAndUndoneInTheFile) {
    ManualClock clock;
    test::RecordingHost host;
    // Through the session, which also keeps the window's bell volume.
    OfflinePort port;
    Session session{clock, host, port};
    Terminal& term = test::SessionProbe::Term(session);
    ConfigSettings s;
    s.FontColourChoice = 8;
    s.Last.port = "/dev/ttyACM0";
    s.Last.baud = 1152000;
    s.BellVolume = 80;
    s.BrightMode = 1;
    SetExtra(s, kHistoryLinesKey, 2500);
    session.ApplySettings(s, true);
    EXPECT_EQ(term.history.Limit(), 2500);
    EXPECT_TRUE(term.SwapBW);
    // Choice 8 is no colour of its own. It turns the swap on and leaves the foreground at index 7.
    EXPECT_EQ(term.text.DefaultFg, 7);
    EXPECT_EQ(term.text.FgIndex, 7);
    EXPECT_EQ(term.text.BrightMode, 1);
    EXPECT_EQ(test::SessionProbe::Window(session).BellVolume(), 80);
    EXPECT_EQ(term.link.Last.port, "/dev/ttyACM0");
    EXPECT_EQ(term.link.Last.baud, 1152000);
    // Entry 0 is 0x000000 in the settings and shows white here, as entry 15 goes from white to
    // black. The live palette holds the inverted pair while the swap is on.
    EXPECT_EQ(term.palette.Get(0), 0xFFFFFFu);
    EXPECT_EQ(term.palette.Get(15), 0u);

    const ConfigSettings captured = session.CaptureSettings("Terminal", 9);
    // Capturing writes out the link, log and key options even when they were never set, so the
    // expected extras list them with their current values. The font name and size are passed to
    // the capture as arguments and match the defaults in s.
    s.Extras = {{"auto-reconnect", "1"},   {"enter-sends", "cr"},        {"flow-control", "none"},
                {"history-lines", "2500"}, {"lf-returns-carriage", "0"}, {"log-raw", "0"},
                {"log-timestamps", "0"},   {"xmodem-receive-crc", "0"}};
    EXPECT_EQ(captured, s);
    const std::string file = FormatConfig(captured);
    EXPECT_NE(file.find("\r\n8\r\n1\r\n80\r\n0x000000\r\n"), std::string::npos);
    EXPECT_NE(file.find("0xFFFFFF\r\nauto-reconnect=1\r\n"), std::string::npos);  // line 25, then the extras
}

// The link's settings after the 25 lines: read into the terminal, written
// back; a missing or bad value gets the default.
TEST(ConfigApply, LinkSettingsAfterTheTwentyFiveLines) {
    // The first case has no extras and the last has four bad values; both must end in the same
    // defaults. Flags accept "0" and "1", so "yes", "on" and "2" count as bad.
    const struct {
        std::map<std::string, std::string> extras;
        FlowControl flow;
        bool autoReconnect;
        bool lfReturnsCarriage;
        bool receiveCrc;
    } cases[] = {
        {{}, FlowControl::None, true, false, false},
        {{{"flow-control", "rts-cts"},
          {"auto-reconnect", "0"},
          {"lf-returns-carriage", "1"},
          {"xmodem-receive-crc", "1"}},
         FlowControl::RtsCts,
         false,
         true,
         true},
        {{{"flow-control", "xon-xoff"}}, FlowControl::XonXoff, true, false, false},
        {{{"flow-control", "hardware"},
          {"auto-reconnect", "yes"},
          {"lf-returns-carriage", "2"},
          {"xmodem-receive-crc", "on"}},
         FlowControl::None,
         true,
         false,
         false},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        test::RecordingHost host;
        Terminal term{clock, host};
        ConfigSettings s;
        s.Last.port = "/dev/ttyACM0";
        s.Last.baud = 115200;
        s.Extras = c.extras;
        ApplyConfig(s, true, term);
        // The flow control must reach both the settings of the next attempt and the last good
        // ones, since captures take the port settings from the latter.
        EXPECT_EQ(term.link.Last.flow, c.flow);
        EXPECT_EQ(term.link.Good.flow, c.flow);
        EXPECT_EQ(term.link.AutoReconnect, c.autoReconnect);
        EXPECT_EQ(term.text.LfReturnsCarriage, c.lfReturnsCarriage);
        EXPECT_EQ(term.pump.Transfers.ReceiveWithCrc, c.receiveCrc);
        const ConfigSettings back = CaptureConfig(term, "Terminal", 9);
        EXPECT_EQ(ExtraText(back, "flow-control", ""), FlowControlName(c.flow));
        // The fallback is the opposite of the expected value, so a line that was never written
        // fails the check instead of passing through its default.
        EXPECT_EQ(ExtraBool(back, "auto-reconnect", !c.autoReconnect), c.autoReconnect);
        EXPECT_EQ(ExtraBool(back, "lf-returns-carriage", !c.lfReturnsCarriage), c.lfReturnsCarriage);
        EXPECT_EQ(ExtraBool(back, "xmodem-receive-crc", !c.receiveCrc), c.receiveCrc);
    }
}

// What Enter sends, after the 25 lines: read into the session's keys and
// written back; a missing or unknown word is CR.
TEST(ConfigApply, EnterSettingAfterTheTwentyFiveLines) {
    // The words are compared exactly: "CRLF" and "cr lf" are unknown and become CR. The captured
    // file then holds the plain word "cr", not the one that was read.
    const struct {
        const char* stored;  // null: no line
        EnterSends enter;
        const char* written;
    } cases[] = {
        {nullptr, EnterSends::Cr, "cr"}, {"cr", EnterSends::Cr, "cr"},   {"crlf", EnterSends::CrLf, "crlf"},
        {"lf", EnterSends::Lf, "lf"},    {"CRLF", EnterSends::Cr, "cr"}, {"cr lf", EnterSends::Cr, "cr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        ManualClock clock;
        test::RecordingHost host;
        OfflinePort port;
        Session session{clock, host, port};
        ConfigSettings s;
        if (c.stored) SetExtra(s, kEnterSendsKey, std::string_view(c.stored));
        session.ApplySettings(s, true);
        EXPECT_EQ(session.Link().EnterKey(), c.enter);
        const ConfigSettings back = session.CaptureSettings("Terminal", 9);
        EXPECT_EQ(ExtraText(back, "enter-sends", ""), c.written);
        // The leading CRLF and the closing one make this match a whole line, so "cr" is not
        // satisfied by "crlf".
        EXPECT_NE(FormatConfig(back).find("\r\nenter-sends=" + std::string(c.written) + "\r\n"), std::string::npos);
    }
}

// A quick reconnect that fails forgets LastPort (the next one shows the
// dialog), but the file keeps the last port that opened.
TEST(ConfigApply, AFailedAttemptNeverReplacesTheGoodPort) {
    ManualClock clock;
    test::RecordingHost host;
    Terminal term{clock, host};
    ConfigSettings s;
    s.Last.port = "/dev/ttyACM0";
    s.Last.baud = 115200;
    s.Last.format = "7-E-1";
    // Applying a loaded file sets the remembered port and the last good one alike; the lines below
    // change just the remembered one, so the two can be told apart.
    ApplyConfig(s, true, term);
    // The command line names another port, and its open fails.
    term.link.Last.port = "/dev/ttyUSB9";
    term.link.Last.baud = 9600;
    ErrorSlot errors;
    term.link.CycleStamp = 5000;
    // Planning the attempt already clears the remembered port, before it is known whether the open
    // succeeds. A second plan without a success in between therefore finds no port and asks for
    // the dialog.
    ASSERT_EQ(PlanConnect(term.link, errors, 5000, false).step, ConnectStep::OpenRemembered);
    EXPECT_TRUE(term.link.Last.port.empty());
    const ConfigSettings saved = CaptureConfig(term, "Terminal", 9);
    // The saved port, rate and format come from the good settings, so neither the emptied port nor
    // the 9600 tried meanwhile reaches the file.
    EXPECT_EQ(saved.Last.port, "/dev/ttyACM0");
    EXPECT_EQ(saved.Last.baud, 115200);
    EXPECT_EQ(saved.Last.format, "7-E-1");
    // The next Ctrl+Space opens the dialog on the good port.
    const ConnectPlan next = PlanConnect(term.link, errors, 5000, false);
    EXPECT_EQ(next.step, ConnectStep::ShowDialog);
    EXPECT_EQ(next.choice.port, "/dev/ttyACM0");
    EXPECT_EQ(next.choice.baud, 115200);
    EXPECT_EQ(next.choice.format, "7-E-1");
}

TEST(ConfigApply, HistoryLinesOutOfRangeOrMissingTakeTheDefault) {
    const struct {
        const char* value;  // null: no such line
        int limit;
    } cases[] = {{nullptr, History::kDefaultLines},
                 {"0", 0},
                 {"100000", 100000},
                 {"100001", History::kDefaultLines},
                 {"-5", History::kDefaultLines},
                 {"lots", History::kDefaultLines}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        ManualClock clock;
        test::RecordingHost host;
        Terminal term{clock, host};
        // A limit that no case expects, so an apply that leaves the history alone cannot pass.
        term.history.SetLimit(77);
        ConfigSettings s;
        if (c.value) SetExtra(s, kHistoryLinesKey, std::string_view(c.value));
        ApplyConfig(s, true, term);
        EXPECT_EQ(term.history.Limit(), c.limit);
        // -1 serves as the fallback and lies inside the accepted range, so a missing line reads as
        // -1, which no case expects. A match proves that the limit in use, fallback included, was
        // written out.
        EXPECT_EQ(ExtraInt(CaptureConfig(term, "Terminal", 9), kHistoryLinesKey, -1, -1, History::kMaxLines), c.limit);
    }
}

TEST(ConfigApply, FailedLoadInstallsTheDefaultPaletteKeepingAReadSwap) {
    ManualClock clock;
    test::RecordingHost host;
    Terminal term{clock, host};
    ConfigSettings s;
    // Line 7 says swap, then the last palette line is bad.
    std::string file = WithLine(7, "8");
    file.replace(file.rfind("0xFFFFFF"), 8, "white");
    EXPECT_FALSE(ParseConfig(file, s));
    EXPECT_EQ(s.FontColourChoice, 8);
    s.PaletteValues[3] = 0x123456;  // whatever a partial read left
    // false says the load failed: the palette in s is passed over for the defaults, while the
    // other fields, here the swap, still count.
    ApplyConfig(s, false, term);
    EXPECT_TRUE(term.SwapBW);
    EXPECT_EQ(term.palette.Get(3), Palette::Defaults()[3]);
    EXPECT_EQ(term.palette.Get(0), 0xFFFFFFu);
    // Saving now writes the plain defaults, not an inverted pair.
    EXPECT_EQ(CaptureConfig(term, "Terminal", 9).PaletteValues, Palette::Defaults());
}

TEST_F(ConfigFileTest, SaveCreatesTheFolderAndLoadsBack) {
    // Two folder levels below dir are missing as well, so the save has to create the whole chain.
    const fs::path path = dir / "a" / "Vexilon64" / "Vexilon64.cfg";
    ConfigSettings s;
    EXPECT_FALSE(LoadConfig(path.string(), s));
    EXPECT_EQ(s, ConfigSettings{});

    ASSERT_TRUE(SaveConfig(path.string(), Unusual(), host));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(s, Unusual());
    // The listing shows that the temporary file used for the save is gone.
    EXPECT_EQ(FilesIn(path.parent_path()), std::vector<std::string>{"Vexilon64.cfg"});

    // Replacing keeps one file with the new content.
    ASSERT_TRUE(SaveConfig(path.string(), ConfigSettings{}, host));
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(s, ConfigSettings{});
}

// A folder name beyond any ANSI code page: the file lands under the very
// name given (UTF-8 on every system) and reads back from it.
TEST_F(ConfigFileTest, SavesAndLoadsUnderANameInUtf8) {
    const std::u8string folder = u8"ΔΩ ツ";
    const fs::path wide = dir / folder / "Vexilon64.cfg";
    // The same path as wide, but as a plain byte string in UTF-8. Copying the char8_t units one by
    // one keeps the bytes; the test then looks for the file through wide, which does not depend on
    // the program's own conversion.
    const std::string utf8 = Utf8FromPath(dir) + "/" + std::string(folder.begin(), folder.end()) + "/Vexilon64.cfg";
    ASSERT_TRUE(SaveConfig(utf8, Unusual(), host));
    EXPECT_TRUE(fs::is_regular_file(wide));
    ASSERT_TRUE(SaveConfig(utf8, Unusual(), host));  // and replaces itself there
    ConfigSettings s;
    ASSERT_TRUE(LoadConfig(utf8, s));
    EXPECT_EQ(s, Unusual());
    EXPECT_EQ(FilesIn(wide.parent_path()), std::vector<std::string>{"Vexilon64.cfg"});
}

#ifndef _WIN32  // POSIX permissions and symlinks
// What the user made of the file survives a save: its permissions, and a
// symlink stays a link with the settings written to its target. A new file
// is the owner's only.
TEST_F(ConfigFileTest, SaveKeepsTheModeAndTheLink) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    ASSERT_TRUE(SaveConfig(path.string(), ConfigSettings{}, host));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(SaveConfig(path.string(), Unusual(), host));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);

    const fs::path target = dir / "dotfiles" / "vexilon.cfg";
    fs::create_directories(target.parent_path());
    // The real file moves away first and the link then takes its old name. The link text is
    // relative to the folder that holds the link, here ../dotfiles/vexilon.cfg.
    fs::rename(path, target);
    fs::create_symlink(fs::relative(target, path.parent_path()), path);
    ASSERT_TRUE(SaveConfig(path.string(), ConfigSettings{}, host));
    // A save that renamed its temporary over this path would have replaced the link with a plain
    // file and left the target stale.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    ConfigSettings s = Unusual();
    ASSERT_TRUE(LoadConfig(target.string(), s));
    EXPECT_EQ(s, ConfigSettings{});
    // The target's folder must hold nothing else, as a temporary placed beside the target has to
    // be gone after the save.
    EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{"vexilon.cfg"});
}
#endif

// A save killed between its temporary file and the rename leaves
// "Vexilon64.cfg~vx64-save-PID-XXXXXX"; the next start removes such a file
// once its writer has ended and it is old enough, and nothing else: the
// user's own copies beside the file (any name, any age) stay, also in a
// symlinked file's target folder.
TEST_F(ConfigFileTest, StartUpRemovesOnlyOurStaleTemporaries) {
    const fs::path folder = dir / "Vexilon64";
    const fs::path path = folder / "Vexilon64.cfg";
    ASSERT_TRUE(SaveConfig(path.string(), Unusual(), host));
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    const std::string running = std::to_string(CurrentProcessId());
    const std::string ended = "2147483647";  // beyond any pid the system gives out
    // The cases below depend on this process id being unused, so the test stops here if it is
    // taken.
    ASSERT_FALSE(ProcessRunning(2147483647L));
    struct Case {
        std::string name;
        bool old, removed;
    };
    // Removal needs all conditions at once: this file's own name, a numeric process id that no
    // longer runs, exactly six characters at the end, and enough age. Each kept entry but the
    // first three breaks just one of them.
    const std::vector<Case> cases = {
        {"Vexilon64.cfg.backup", true, false},  // cp Vexilon64.cfg Vexilon64.cfg.backup
        {"Vexilon64.cfg.Ab12Cd", true, false},  // six letters or digits, as mkstemp's
        {"Vexilon64.cfg.bak", true, false},
        {"Vexilon64.cfg~vx64-save-" + ended + "-Ab12Cd", true, true},
        {"Vexilon64.cfg~vx64-save-" + ended + "-Zz98Yy", false, false},   // just written
        {"Vexilon64.cfg~vx64-save-" + running + "-Ab12Cd", true, false},  // its writer runs
        {"Vexilon64.cfg~vx64-save-" + ended + "-Ab12Cd7", true, false},
        {"Vexilon64.cfg~vx64-save-x1-Ab12Cd", true, false},
        {"other.cfg~vx64-save-" + ended + "-Ab12Cd", true, false},
    };
    auto plant = [&](const fs::path& where) {
        for (const Case& c : cases) {
            Write(where / c.name, "x");
            // Must follow the write, which sets the time to now. Entries without the old mark keep
            // that fresh time.
            if (c.old) fs::last_write_time(where / c.name, old);
        }
    };
    auto expected = [&](std::string cfg) {
        std::vector<std::string> names{std::move(cfg)};
        for (const Case& c : cases)
            if (!c.removed) names.push_back(c.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    plant(folder);
    ConfigSettings s;
    // Loading is what triggers the clean-up, so the folder is listed after it.
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(s, Unusual());
    EXPECT_EQ(FilesIn(folder), expected("Vexilon64.cfg"));
#ifndef _WIN32
    const fs::path other = dir / "dotfiles";
    fs::create_directories(other);
    fs::rename(path, other / "Vexilon64.cfg");
    fs::create_symlink(other / "Vexilon64.cfg", path);
    plant(other);
    // The load goes through the link, but the clean-up has to work in the folder of the file it
    // points to.
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(FilesIn(other), expected("Vexilon64.cfg"));
#endif
}

// A file the program cannot take is copied aside byte for byte before the
// save at exit could replace it; a second rejection never replaces the
// first copy. Each input breaks a different rule.
TEST_F(ConfigFileTest, RejectedFilesAreKeptBesideAsTheyWere) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    fs::create_directories(path.parent_path());
    std::string good = FormatConfig(Unusual());
    std::string rateTooLarge = good;
    rateTooLarge.replace(rateTooLarge.find("\r\n", 4) + 2, 6, "4294967296");
    std::string paletteTooLarge = good;
    paletteTooLarge.replace(paletteTooLarge.find("0x"), 8, "0x100000000");
    std::string fiveLines;
    for (size_t at = 0, n = 0; n < 5; ++n) {
        const size_t end = good.find("\r\n", at) + 2;
        fiveLines += good.substr(at, end - at);
        at = end;
    }
    std::string random;
    // Unsigned arithmetic wraps, so these scrambled bytes are the same on every run and a failure
    // can be repeated. The first byte is 0, so the tag cannot match.
    for (int i = 0; i < 4096; ++i) random.push_back(static_cast<char>((i * 2654435761u) >> 13));
    for (const std::string& content : {random, rateTooLarge, paletteTooLarge, fiveLines + "x=1\r\n"}) {
        // Removes the copies of the previous round; otherwise the name ".rejected" would be taken
        // and the numbering would go on from there.
        for (const std::string& p : FilesIn(path.parent_path())) fs::remove(path.parent_path() / p);
        Write(path, content);
        ConfigSettings s;
        ASSERT_EQ(LoadConfigFile(path.string(), s), ConfigLoad::Rejected) << content.substr(0, 40);
        EXPECT_EQ(KeepRejectedConfig(path.string()), path.string() + ".rejected");
        // The original is still in place after the first call, so it can be copied again, this
        // time under the next free name.
        EXPECT_EQ(KeepRejectedConfig(path.string()), path.string() + ".rejected-2");
        for (const char* kept : {".rejected", ".rejected-2"}) {
            std::ifstream in(path.string() + kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        }
    }
    ConfigSettings s;
    EXPECT_EQ(LoadConfigFile((dir / "none.cfg").string(), s), ConfigLoad::Missing);
    Write(path, good);
    EXPECT_EQ(LoadConfigFile(path.string(), s), ConfigLoad::Loaded);
#ifndef _WIN32
    // A file that cannot be opened at all (here a link to itself).
    const fs::path loop = dir / "loop.cfg";
    fs::create_symlink(loop.filename(), loop);
    std::string reason;
    EXPECT_EQ(LoadConfigFile(loop.string(), s, &reason), ConfigLoad::Unreadable);
    EXPECT_NE(reason.find("symbolic links"), std::string::npos) << reason;
    EXPECT_NE(ConfigUnreadableText(loop.string(), reason).find(reason), std::string::npos);
#endif
    EXPECT_NE(ConfigRejectedText("a.cfg", "a.cfg.rejected").find("a.cfg.rejected"), std::string::npos);
    // An empty second argument stands for no copy kept; the text then has to tell the user that
    // settings will not be saved.
    EXPECT_NE(ConfigRejectedText("a.cfg", "").find("will not be saved"), std::string::npos);
}

TEST_F(ConfigFileTest, LoadsAFileWithLfLines) {
    const fs::path path = dir / "Vexilon64.cfg";
    std::string lf;
    for (char c : FormatConfig(Unusual()))
        if (c != '\r') lf += c;
    Write(path, lf);
    ConfigSettings s;
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(s, Unusual());
}

TEST_F(ConfigFileTest, SaveFailuresShowTheirMessages) {
    // The folder cannot be made: a plain file stands where it should be.
    Write(dir / "blocker", "x");
    // A folder below a plain file cannot be created by anyone, so this fails even for a test run
    // as root, where taking away permissions would not.
    const fs::path badDir = dir / "blocker" / "Vexilon64";
    EXPECT_FALSE(SaveConfig((badDir / "Vexilon64.cfg").string(), ConfigSettings{}, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "\r      Failed to create config directory:      \r      " + badDir.string() +
                                    "      \r      " + std::make_error_code(std::errc::not_a_directory).message() +
                                    "      \r");

    // The file cannot be written: a folder has its name.
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    // Creates a folder under the file's own name. The parent is usable, so the save gets past
    // making its directory and fails later.
    fs::create_directories(path);
    EXPECT_FALSE(SaveConfig(path.string(), ConfigSettings{}, host));
    ASSERT_EQ(host.messages.size(), 2u);
    // The reason is the system's: the rename meets a folder.
    const std::string head = "\r      Failed to write to config file:      \r      " + path.string() + "      \r      ";
    EXPECT_EQ(host.messages[1].substr(0, head.size()), head);
#ifndef _WIN32
    EXPECT_EQ(host.messages[1], head + std::strerror(EISDIR) + "      \r");
#endif
    // The one entry is the folder made above. The temporary of the failed save must have been
    // removed.
    EXPECT_EQ(FilesIn(path.parent_path()), std::vector<std::string>{"Vexilon64.cfg"});
}

// A FIFO, a device behind a symlink or an endless file as the configuration
// or the palette file: refused at once (a test that hangs here has failed),
// the defaults kept; a long regular file is read only to a limit.
TEST_F(ConfigFileTest, FifosDevicesAndHugeFilesAreNeitherWaitedOnNorReadToTheEnd) {
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo", zero = dir / "zero", huge = dir / "huge";
    // Good contents followed by 3 MiB of comment on one line.
    Write(huge, FormatConfig(Unusual()) + std::string(3 << 20, 'x'));
    const auto started = std::chrono::steady_clock::now();
#ifndef _WIN32
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    for (const fs::path& p : {fifo, zero}) {
        ConfigSettings s;
        EXPECT_FALSE(LoadConfig(p.string(), s)) << p;
        EXPECT_EQ(s, ConfigSettings{}) << p;
        Palette palette;
        // A changed entry makes the check below meaningful: a failed palette load has to put the
        // defaults back, not just leave the palette as it was.
        palette.Set(3, 0x123456);
        EXPECT_FALSE(LoadPaletteFile(p.string(), palette, false)) << p;
        EXPECT_EQ(palette.All(), Palette::Defaults()) << p;
    }
#endif
    ConfigSettings s;
    EXPECT_TRUE(LoadConfig(huge.string(), s));
    EXPECT_EQ(s, Unusual());

    std::string lines;
    for (int i = 0; i < 16; ++i) lines += std::to_string(i + 1) + "\r\n";
    Write(huge, lines + std::string(3 << 20, 'x'));
    Palette palette;
    EXPECT_TRUE(LoadPaletteFile(huge.string(), palette, false));
    EXPECT_EQ(palette.Get(15), 16u);
    Write(huge, "4294967295\r\n-1\r\n" + lines.substr(lines.find("3\r\n")));
    EXPECT_TRUE(LoadPaletteFile(huge.string(), palette, false));
    EXPECT_EQ(palette.Get(0), 0xFFFFFFFFu);  // kept whole, drawn white
    EXPECT_EQ(palette.RgbAt(0), 0xFFFFFFu);
    EXPECT_EQ(palette.Get(1), 0xFFFFFFFFu);
    // One line of digits without an end: the number is far too large and fifteen lines are
    // missing.
    Write(huge, std::string(3 << 20, '7'));
    EXPECT_FALSE(LoadPaletteFile(huge.string(), palette, false));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Two programs exiting at once: every save succeeds and the file is always
// one of the two whole, never a mix; no temporary file is left behind.
TEST_F(ConfigFileTest, SavesAtTheSameTimeNeverInterleave) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    ConfigSettings other = Unusual();
    // Makes the two files differ in length, so a short one written over a long one would leave a
    // tail that matches neither. The line has to stay within the limit for extras, or it would be
    // dropped on reading and never compare equal.
    other.Extras["note"] = std::string(900, 'n');
    const ConfigSettings mine = Unusual();
    std::atomic<int> failures{0};
    auto saver = [&](const ConfigSettings& settings) {
        // Each thread records into its own host, since the one in the fixture would be shared
        // without a lock. The failure count is shared and is atomic for that reason.
        test::RecordingHost quiet;
        for (int i = 0; i < 200; ++i)
            if (!SaveConfig(path.string(), settings, quiet)) ++failures;
    };
    // std::thread copies its arguments, so std::cref passes the settings by reference. Both
    // objects outlive the joins below.
    std::thread a(saver, std::cref(mine)), b(saver, std::cref(other));
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        ConfigSettings s;
        // A load may come before the first save and find no file; that is not counted as torn. A
        // load that succeeds must equal one of the two settings in full.
        if (LoadConfig(path.string(), s) && !(s == mine) && !(s == other)) ++torn;
    }
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn, 0);
    ConfigSettings s;
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_TRUE(s == mine || s == other);
    EXPECT_EQ(FilesIn(path.parent_path()), std::vector<std::string>{"Vexilon64.cfg"});
}

#ifdef _WIN32
TEST(ConfigPathTest, FollowsLocalAppData) {
    const char* old = std::getenv("LOCALAPPDATA");
    // Copied at once, because changing the variable may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    _putenv_s("LOCALAPPDATA", "C:\\Users\\someone\\AppData\\Local");
    EXPECT_EQ(ConfigPath(), "C:\\Users\\someone\\AppData\\Local\\Vexilon64\\Vexilon64.cfg");
    _putenv_s("LOCALAPPDATA", saved.c_str());
}
#else
TEST(ConfigPathTest, FollowsXdgConfigHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // A copy rather than the pointer, which setenv may invalidate before the value is put back at
    // the end.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(ConfigPath(), "/tmp/xdg/Vexilon64/Vexilon64.cfg");
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to .config below HOME, the
    // same as when the variable is not set.
    EXPECT_EQ(ConfigPath(), "/home/someone/.config/Vexilon64/Vexilon64.cfg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigPath(), "/home/someone/.config/Vexilon64/Vexilon64.cfg");

    // Needs no else branch, since the last case has already unset this variable. HOME was
    // overwritten, so it must be removed again if it was absent at the start.
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}
#endif

}  // namespace
}  // namespace vx
