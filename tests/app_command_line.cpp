/*
 * Checks the command line parser through tables: each row holds the arguments and the expected
 * result or error, and a loop runs the parser over them and names the failing row. Whether a port
 * name exists is answered by a function passed in, so the results do not depend on the machine's
 * devices. Further tests cover the split between Qt's options and the program's own, and the
 * layout of the usage text.
 */
#include <gtest/gtest.h>

#include "command_line.h"

namespace vx {
namespace {

// The name itself is full of colons. Its last tail, "1.0-port0", is no baud rate, so the parser
// has to leave it in the name; with ":115200" appended, only that part comes off.
constexpr const char* kByPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";

// One row of the main table. For a refused row only ok matters, and the fields after it are
// fillers that the loop does not compare.
struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string port;  // empty: no connection
    int32_t baud = 0;
    std::string format;
    FlowControl flow = FlowControl::None;
};

// Only this name "exists", so a ":N" tail that would parse as a rate stays in it.
const PathExists kOnlyThisExists = [](const std::string& p) { return p == "/tmp/odd:9600"; };

// Expected formats are in the normal form, upper case with dashes, whichever way they were typed:
// "7e1" comes back as "7-E-1". A port without a rate gets 38400 and 8-N-1, and an option outranks
// the tail, so "/dev/ttyACM0:9600" with --baud=19200 gives 19200. "/tmp/odd:9600:4800" splits at
// its second colon, because the part before that one exists.
TEST(CommandLine, PortRateFormatAndFlow) {
    const std::string byPath = kByPath;
    const Case cases[] = {
        {{}, true, "", 0, ""},
        {{"/dev/ttyACM0"}, true, "/dev/ttyACM0", 38400, "8-N-1"},
        {{"/dev/ttyUSB1:115200"}, true, "/dev/ttyUSB1", 115200, "8-N-1"},
        {{"/dev/pts/3:1152000:7-e-2"}, true, "/dev/pts/3", 1152000, "7-E-2"},
        {{"/dev/ttyS0:9600:8-O-1"}, true, "/dev/ttyS0", 9600, "8-O-1"},
        {{"/dev/ttyS0:9600:8N1"}, true, "/dev/ttyS0", 9600, "8-N-1"},
        {{"/dev/ttyS0:9600:7e1"}, true, "/dev/ttyS0", 9600, "7-E-1"},
        // Names with colons: only a tail that parses is split off.
        {{byPath}, true, byPath, 38400, "8-N-1"},
        {{byPath + ":115200"}, true, byPath, 115200, "8-N-1"},
        {{byPath + ":115200:7E2"}, true, byPath, 115200, "7-E-2"},
        {{"/dev/x:fast"}, true, "/dev/x:fast", 38400, "8-N-1"},
        {{"/dev/x:0"}, true, "/dev/x:0", 38400, "8-N-1"},
        {{"/dev/x:9600:5-N-1"}, true, "/dev/x:9600:5-N-1", 38400, "8-N-1"},
        {{"/dev/x:8N1"}, true, "/dev/x:8N1", 38400, "8-N-1"},  // a format needs a rate before it
        {{"/tmp/odd:9600"}, true, "/tmp/odd:9600", 38400, "8-N-1"},
        {{"/tmp/odd:9600:4800"}, true, "/tmp/odd:9600", 4800, "8-N-1"},
        // Long and short options.
        {{"--baud", "57600", "/dev/ttyACM0"}, true, "/dev/ttyACM0", 57600, "8-N-1"},
        {{"/dev/ttyACM0:9600", "--baud=19200"}, true, "/dev/ttyACM0", 19200, "8-N-1"},
        {{"-b", "300", "-f", "7-o-2", "/dev/ttyS1"}, true, "/dev/ttyS1", 300, "7-O-2"},
        {{"--format=8E1", "/dev/ttyS1"}, true, "/dev/ttyS1", 38400, "8-E-1"},
        {{"--flow", "rts-cts", byPath}, true, byPath, 38400, "8-N-1", FlowControl::RtsCts},
        {{"--flow=xon-xoff", "/dev/ttyS1"}, true, "/dev/ttyS1", 38400, "8-N-1", FlowControl::XonXoff},
        {{"--flow=none", "/dev/ttyS1"}, true, "/dev/ttyS1", 38400, "8-N-1", FlowControl::None},
        {{"--", "-odd-name"}, true, "-odd-name", 38400, "8-N-1"},
        // Refused.
        {{":9600"}, false, "", 0, ""},
        {{"/dev/a", "/dev/b"}, false, "", 0, ""},
        {{"--demo"}, false, "", 0, ""},
        {{"--baud"}, false, "", 0, ""},
        {{"--baud", "fast", "/dev/x"}, false, "", 0, ""},
        {{"--baud=0", "/dev/x"}, false, "", 0, ""},
        {{"--baud=4000001", "/dev/x"}, false, "", 0, ""},
        {{"--format", "8-N-3", "/dev/x"}, false, "", 0, ""},
        {{"--format", "9N1", "/dev/x"}, false, "", 0, ""},
        {{"--flow", "hardware", "/dev/x"}, false, "", 0, ""},
        {{"--baud", "9600"}, false, "", 0, ""},  // no port to apply it to
    };
    for (const Case& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine(c.args, error, kOnlyThisExists);
        std::string what;
        // All the arguments are joined for the message, since the first row has none and args[0]
        // would not exist.
        for (const auto& a : c.args) what += a + " ";
        // Asserted, not just expected, because the lines below dereference cl.
        ASSERT_EQ(cl.has_value(), c.ok) << what << ": " << error;
        if (!c.ok) {
            // Here a refusal only has to give some reason; exact wordings are compared in the
            // tests that follow.
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        if (c.port.empty()) {
            // No port is not an error: the program can start without a connection.
            EXPECT_FALSE(cl->connect) << what;
            continue;
        }
        // The fields are read through connect, so the test has to stop here when it is empty.
        ASSERT_TRUE(cl->connect) << what;
        EXPECT_EQ(cl->connect->port, c.port) << what;
        EXPECT_EQ(cl->connect->baud, c.baud) << what;
        EXPECT_EQ(cl->connect->format, c.format) << what;
        EXPECT_EQ(cl->connect->flow, c.flow) << what;
    }
}

// The part before the colon is a port that is there: what follows is a rate
// (and a format), so a tail that is neither is reported, never taken for a
// name still to come.
TEST(CommandLine, ATailAfterAPortThatIsThereIsARateOrAMistake) {
    // Two names are there, one of them with a colon of its own. "/tmp/odd:9600:fast" must
    // therefore be blamed on "fast" after the longer name, while "/dev/pts/8:fast" has no existing
    // part and is kept whole.
    const PathExists present = [](const std::string& p) { return p == "/dev/pts/7" || p == "/tmp/odd:9600"; };
    // The rate is judged before the format: "slow:8N1" is reported for its rate, and "9600:8X1",
    // whose rate is good, for its format.
    const struct {
        std::string arg;
        std::string error;  // empty: accepted
    } cases[] = {
        {"/dev/pts/7:fast", "bad baud rate \"fast\" after the port /dev/pts/7"},
        {"/dev/pts/7:0", "bad baud rate \"0\" after the port /dev/pts/7"},
        {"/dev/pts/7:", "bad baud rate \"\" after the port /dev/pts/7"},
        {"/dev/pts/7:9600:8X1", "bad line format \"8X1\" (expected e.g. 8-N-1 or 8N1)"},
        {"/dev/pts/7:slow:8N1", "bad baud rate \"slow\" after the port /dev/pts/7"},
        {"/dev/pts/7:9600:8N1", ""},
        {"/tmp/odd:9600", ""},    // the whole name is there
        {"/dev/pts/8:fast", ""},  // nothing there: a name to wait for
        {"/tmp/odd:9600:fast", "bad baud rate \"fast\" after the port /tmp/odd:9600"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine({c.arg}, error, present);
        // An empty expected error means the row must be accepted, so one field gives both the
        // verdict and the text.
        EXPECT_EQ(cl.has_value(), c.error.empty()) << c.arg;
        // Compared for accepted rows too: success must leave the error empty.
        EXPECT_EQ(error, c.error) << c.arg;
    }
}

// "--baud 9600" without a port is refused in the first test, yet beside -V it does no harm.
TEST(CommandLine, HelpAndVersionAreAnsweredWhateverElseIsThere) {
    struct {
        std::vector<std::string> args;
        bool help, version;
    } const cases[] = {
        {{"--help"}, true, false},
        {{"-h", "/dev/ttyS0"}, true, false},
        {{"--version"}, false, true},
        {{"-V", "--baud", "9600"}, false, true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine(c.args, error, kOnlyThisExists);
        ASSERT_TRUE(cl) << c.args[0] << ": " << error;
        EXPECT_EQ(cl->help, c.help) << c.args[0];
        EXPECT_EQ(cl->version, c.version) << c.args[0];
        // A port given along with -h must not be opened, so no connection may be reported.
        EXPECT_FALSE(cl->connect) << c.args[0];
    }
}

// Unlike --baud, the log and monitor options are accepted without a port, as two of the rows show.
TEST(CommandLine, LogAndMonitorChoices) {
    struct {
        std::vector<std::string> args;
        std::optional<std::string> logFile;
        bool timestamps, raw, monitor;
    } const cases[] = {
        {{"--log", "/tmp/a.log", "/dev/ttyS0"}, "/tmp/a.log", false, false, false},
        {{"--log=/tmp/b.log", "--log-timestamps"}, "/tmp/b.log", true, false, false},
        {{"--log-raw", "--monitor", "/dev/ttyS0"}, std::nullopt, false, true, true},
        {{"--monitor"}, std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine(c.args, error, kOnlyThisExists);
        ASSERT_TRUE(cl) << c.args[0] << ": " << error;
        // Both sides are optionals, so a row with nullopt also proves that no file name was made
        // up.
        EXPECT_EQ(cl->logFile, c.logFile) << c.args[0];
        EXPECT_EQ(cl->logTimestamps, c.timestamps) << c.args[0];
        EXPECT_EQ(cl->logRaw, c.raw) << c.args[0];
        EXPECT_EQ(cl->monitor, c.monitor) << c.args[0];
    }
    std::string error;
    // "--log" at the end has no value at all, while "--log=" has an empty one; each gets its own
    // message.
    EXPECT_FALSE(ParseCommandLine({"--log"}, error, kOnlyThisExists));
    EXPECT_EQ(error, "--log needs a value");
    EXPECT_FALSE(ParseCommandLine({"--log="}, error, kOnlyThisExists));
    EXPECT_EQ(error, "--log needs a file name");
    // A raw log has no time stamps: the pair is refused, not half obeyed.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--log-raw", "--log-timestamps"},
                                                 {"--log-timestamps", "--log=/tmp/c.log", "--log-raw", "/dev/ttyS0"}}) {
        // The two rows give the options in opposite orders, the second with others in between, so
        // the check cannot hang on which came first.
        EXPECT_FALSE(ParseCommandLine(args, error, kOnlyThisExists)) << args[0];
        // error still holds the text of the --log= case on the first pass, so finding the phrase
        // also shows that the parser replaced it.
        EXPECT_NE(error.find("do not go together"), std::string::npos) << error;
    }
}

// The values are case-sensitive, unlike line formats: "CRLF" is refused although "crlf" is
// accepted.
TEST(CommandLine, WhatEnterSends) {
    struct {
        std::vector<std::string> args;
        std::optional<EnterSends> enter;  // nothing: refused
        const char* error;
    } const cases[] = {
        {{"/dev/ttyS0"}, std::nullopt, ""},  // not given: the saved setting stays
        {{"--enter", "crlf", "/dev/ttyS0"}, EnterSends::CrLf, ""},
        {{"--enter=lf"}, EnterSends::Lf, ""},
        {{"--enter", "cr"}, EnterSends::Cr, ""},
        {{"--enter", "CRLF"}, std::nullopt, "bad --enter \"CRLF\" (expected cr, crlf or lf)"},
        {{"--enter="}, std::nullopt, "bad --enter \"\" (expected cr, crlf or lf)"},
        {{"--enter"}, std::nullopt, "--enter needs a value"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine(c.args, error, kOnlyThisExists);
        EXPECT_EQ(error, c.error) << c.args[0];
        // The error text tells the rows apart, not enter: nullopt stands both for a refused value
        // and for an option that was not given.
        if (*c.error != 0) {
            EXPECT_FALSE(cl) << c.args[0];
            continue;
        }
        ASSERT_TRUE(cl) << c.args[0];
        EXPECT_EQ(cl->enter, c.enter) << c.args[0];
        // --enter is the program's own option, so neither it nor the value after it may be taken
        // out as Qt's.
        EXPECT_EQ(WithoutQtOptions(c.args), c.args) << c.args[0];
    }
}

// Qt's own options, with their values, are left for Qt; everything else is
// ours to parse before Qt starts, so "--bogus" is refused without a display.
TEST(CommandLine, QtOptionsAreLeftForQt) {
    using Args = std::vector<std::string>;
    // An option of Qt's goes together with its value, whether that follows as a separate argument
    // or after "=", and with one dash or two. -reverse takes no value, so the port after it stays,
    // and "-reverse=1" is not recognised as Qt's. After "--" everything is left as it is.
    const struct {
        Args args, ours;
    } cases[] = {
        {{"/dev/ttyS0", "--baud=9600", "-f", "8N1", "--flow", "none"},
         {"/dev/ttyS0", "--baud=9600", "-f", "8N1", "--flow", "none"}},
        {{"-platform", "offscreen", "/dev/ttyS0"}, {"/dev/ttyS0"}},
        {{"--display", ":1", "-style=fusion", "-reverse", "/dev/ttyS0"}, {"/dev/ttyS0"}},
        {{"--bogus", "-platform", "xcb"}, {"--bogus"}},
        {{"-reverse=1"}, {"-reverse=1"}},
        {{"--", "-platform", "x"}, {"--", "-platform", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutQtOptions(c.args), c.ours) << c.args[0];
    std::string error;
    // Runs the two steps in sequence: with -platform and its value gone, the error names the one
    // option that nobody knows.
    EXPECT_FALSE(ParseCommandLine(WithoutQtOptions({"--bogus", "-platform", "xcb"}), error, kOnlyThisExists));
    EXPECT_EQ(error, "unknown option --bogus");
}

TEST(CommandLine, UsageHasOneLinePerOption) {
    // Each name sits in the first column (the 20 characters before the
    // descriptions) of exactly one line.
    const std::string usage = UsageText();
    for (const std::string name :
         {"PORT", "BAUD", "FORMAT", "--baud", "--format", "--flow", "--log", "--log-timestamps", "--log-raw",
          "--monitor", "--no-control", "--enter", "--help", "--version"}) {
        int lines = 0;
        // Walks the text line by line, end being the position of each newline.
        for (size_t start = 0, end; start < usage.size(); start = end + 1) {
            end = usage.find('\n', start);
            // Shorter lines are taken whole; longer ones are cut at 20 characters, so an option
            // mentioned in a description is not counted.
            const std::string column = usage.substr(start, std::min<size_t>(end - start, 20));
            // The name needs a space on both sides, so "--log" does not match the line of
            // "--log-raw"; the space added to the column lets a name at its very end match. Lines
            // not indented by two spaces are passed over.
            if (column.rfind("  ", 0) == 0 && (column + " ").find(" " + name + " ") != std::string::npos) ++lines;
        }
        // Exactly one: 0 means an option was left out of the help, 2 that it is listed twice.
        EXPECT_EQ(lines, 1) << name;
    }
}

}  // namespace
}  // namespace vx
