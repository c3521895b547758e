// The receive log's options: a wall-clock stamp at the start of each shown
// line, and the raw mode that logs the port's bytes as they came; both kept
// in the configuration file's extra lines.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "common/platform_files.h"
#include "serial/offline_port.h"
#include "session/session.h"
#include "settings/config_file.h"
#include "support/transfer_host.h"

namespace vx::test {
namespace {

// 2026-12-21 14:03:07.123, local wall time.
constexpr Millis kWall = 1797861787123;

// The value passed in is already local time: 0 formats as midnight on 1 January 1970, with no zone
// offset added. FormatWallTime must equal the same text from index 11 on, which skips the ten
// characters of the date and the space.
TEST(WallStampText, DateTimeAndMilliseconds) {
    const std::pair<Millis, const char*> cases[] = {
        {kWall, "2026-12-21 14:03:07.123"},
        {0, "1970-01-01 00:00:00.000"},
        {951782400000 + 86399999, "2000-02-29 23:59:59.999"},  // a leap day's last millisecond
        {4102444800005, "2100-01-01 00:00:00.005"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(FormatWallStamp(ms), text);
        EXPECT_EQ(FormatWallTime(ms), std::string(text).substr(11));
    }
    EXPECT_EQ(LogLineStamp(kWall), "[2026-12-21 14:03:07.123] ");
}

class LogOptionsTest : public TransferTest {
protected:
    LogOptionsTest() { clock.SetWall(kWall); }
    void Receive(std::string_view s) {
        session.Bytes().Receive({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
        session.Bytes().DrainAll();
    }
    std::string StartLog(const std::string& name) {
        host2.saveAnswer = PathOf(name);
        session.Log().ToFile();
        return PathOf(name);
    }

    TransferHost host2;
    OfflinePort port;
    Session session{clock, host2, port};
};

// A stamp belongs to the start of a line: "next" arrives at 08.123 and " part" 59 ms later, yet
// the line keeps 08.123. The clear-screen sequence and the BEL leave nothing in the file, so the
// last CR LF is an empty line stamped 08.182.
TEST_F(LogOptionsTest, EachLineStartsWithTheTimeItsFirstCharacterWasShown) {
    session.Log().SetTimestamps(true);
    const std::string path = StartLog("stamped.log");
    Receive("10 PRINT 1\r\n");
    clock.Advance(1000);
    // A bare CR and a bare LF each end a line; CR LF ends one.
    Receive("OK\rover\nnext");
    clock.Advance(59);
    Receive(" part\r\n\x1b[2J\a\r\n");
    session.Log().Stop();
    EXPECT_EQ(ReadFile(path),
              "[2026-12-21 14:03:07.123] 10 PRINT 1\r\n"
              "[2026-12-21 14:03:08.123] OK\r"
              "[2026-12-21 14:03:08.123] over\n"
              "[2026-12-21 14:03:08.123] next part\r\n"
              "[2026-12-21 14:03:08.182] \r\n");
}

TEST_F(LogOptionsTest, StampsCanBeSwitchedWhileTheLogRuns) {
    const std::string path = StartLog("switched.log");
    Receive("plain\r\n");
    session.Log().SetTimestamps(true);
    Receive("stamped\r\n");
    // Both switches fall between lines, so "stamped" carries a stamp and its neighbours do not.
    session.Log().SetTimestamps(false);
    Receive("plain again\r\n");
    session.Log().Stop();
    EXPECT_EQ(ReadFile(path), "plain\r\n[2026-12-21 14:03:07.123] stamped\r\nplain again\r\n");
}

TEST_F(LogOptionsTest, RawModeWritesEveryReceivedByteAsItCame) {
    session.Log().SetRaw(true);
    session.Log().SetTimestamps(true);  // stamps belong to the shown text only
    const std::string path = StartLog("raw.log");
    std::string stream = std::string("\0\x05\x1b[2J\x1b[1;31mred\x10LINE 0 0 9 9\r\n", 29);
    for (int b = 0; b < 256; ++b) stream.push_back(static_cast<char>(b));
    stream += "\x1b[6n\r\n";
    Receive(stream.substr(0, 40));
    Receive(stream.substr(40));
    session.Keys().KeyPress('x');  // sent bytes are not the log's
    session.Bytes().TakeSent();
    session.Log().Stop();
    Receive("after the stop");
    EXPECT_EQ(ReadFile(path), stream);
}

// The same bold sequence is dropped in shown mode and kept in raw mode, so the file tells which
// mode handled each line. The log stays open across both switches.
TEST_F(LogOptionsTest, SwitchingToRawMidwayKeepsTheShownTextBeforeIt) {
    const std::string path = StartLog("mixed.log");
    Receive("\x1b[1mshown\x1b[0m\r\n");
    session.Log().SetRaw(true);
    Receive("\x1b[1mraw\r\n");
    session.Log().SetRaw(false);
    Receive("\x1b[1mshown\r\n");
    session.Log().Stop();
    EXPECT_EQ(ReadFile(path), "shown\r\n\x1b[1mraw\r\nshown\r\n");
}

TEST_F(LogOptionsTest, NamedFileIsAppendedToAndAFailureReported) {
    const std::string path = WriteFile("kept.log", "earlier\r\n");
    session.Log().ToPath(path);
    EXPECT_TRUE(session.Log().Active());
    Receive("later\r\n");
    session.Log().Stop();
    EXPECT_EQ(ReadFile(path), "earlier\r\nlater\r\n");

    session.Log().ToPath(PathOf("no/such/folder/x.log"));
    EXPECT_FALSE(session.Log().Active());
    session.Ticks().Error();
    ASSERT_EQ(host2.messages.size(), 1u);
    // Named as the system writes paths (on Windows with backslashes only).
    EXPECT_NE(host2.messages[0].find(NativePath(PathOf("no/such/folder/x.log"))), std::string::npos)
        << host2.messages[0];
}

#ifndef _WIN32
// A log that cannot go on says so once, with the system's reason and the
// size the file had when it stopped; a FIFO is refused at once, never
// waited on; a log that cannot be made gives its reason too.
TEST_F(LogOptionsTest, FailuresGiveTheReasonAndWhereTheLogStopped) {
    auto box = [&] {
        host2.messages.clear();
        session.Ticks().Error();
        return host2.messages.size() == 1 ? host2.messages[0]
                                          : std::string("boxes: ") + std::to_string(host2.messages.size());
    };
    // The device full from the first byte.
    session.Log().ToPath("/dev/full");
    ASSERT_TRUE(session.Log().Active());
    Receive("10 PRINT 1\r\n20 GOTO 10\r\n");
    EXPECT_FALSE(session.Log().Active());
    std::string text = box();
    EXPECT_NE(text.find("/dev/full"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    EXPECT_NE(text.find("The log stopped"), std::string::npos) << text;
    Receive("30 END\r\n");
    EXPECT_EQ(box(), "boxes: 0");  // once

    // A file that may grow to 262,144 bytes, as a disk that fills up.
    const std::string path = PathOf("cut.log");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 262144;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    session.Log().ToPath(path);
    const std::string line(78, 'x');
    for (int i = 0; i < 30000 && session.Log().Active(); ++i) Receive(line + "\r\n");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(session.Log().Active());
    text = box();
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_NE(text.find("The log stopped at " + std::to_string(std::filesystem::file_size(path)) + " bytes"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::filesystem::file_size(path), 262144u);

    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    session.Log().ToPath(fifo);  // a test that hangs here has failed
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_FALSE(session.Log().Active());
    text = box();
    EXPECT_NE(text.find(kLogFifoReason), std::string::npos) << text;

    session.Log().ToPath(PathOf("no/such/folder/x.log"));
    text = box();
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}
#endif

TEST(LogOptionsConfig, KeptAfterTheTwentyFiveLines) {
    ManualClock clock;
    TransferHost host;
    OfflinePort port;
    Session session{clock, host, port};
    ConfigSettings loaded;
    // The text is formatted completely before ParseConfig runs, so loaded can be both its source
    // and its target.
    ASSERT_TRUE(ParseConfig(FormatConfig(loaded) + "log-timestamps=1\r\nlog-raw=1\r\n", loaded));
    session.ApplySettings(loaded, true);
    EXPECT_TRUE(session.Log().Timestamps());
    EXPECT_TRUE(session.Log().Raw());
    const std::string saved = FormatConfig(session.CaptureSettings("Terminal", 9));
    // The line ends on both sides make the search match a whole line, not part of a longer key or
    // value.
    EXPECT_NE(saved.find("\r\nlog-raw=1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nlog-timestamps=1\r\n"), std::string::npos);

    // Missing keys: the shown-text log without stamps.
    session.ApplySettings(ConfigSettings{}, true);
    // Both options were on before, so applying settings without the keys must turn them off, not
    // leave them as they were.
    EXPECT_FALSE(session.Log().Timestamps());
    EXPECT_FALSE(session.Log().Raw());
    const std::string defaults = FormatConfig(session.CaptureSettings("Terminal", 9));
    EXPECT_NE(defaults.find("\r\nlog-raw=0\r\n"), std::string::npos);
    EXPECT_NE(defaults.find("\r\nlog-timestamps=0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
