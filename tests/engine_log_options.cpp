// The receive log's options: a wall-clock stamp at the start of each shown
// line, and the raw mode that logs the port's bytes as they came; both kept
// in the configuration file's extra lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/platform_files.h"
#include "serial/offline_port.h"
#include "session/session.h"
#include "settings/config_file.h"
#include "support/log_options_fixture.h"

namespace vx::test {
namespace {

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

TEST(LogOptionsConfig, KeptAfterTheTwentyFiveLines) {
    ManualClock clock;
    TransferHost host;
    OfflinePort port;
    Session session{clock, host, port};
    ConfigSettings loaded;
    ASSERT_TRUE(ParseConfig(FormatConfig(loaded) + "log-timestamps=1\r\nlog-raw=1\r\n", loaded));
    session.ApplySettings(loaded, true);
    EXPECT_TRUE(session.Log().Timestamps());
    EXPECT_TRUE(session.Log().Raw());
    const std::string saved = FormatConfig(session.CaptureSettings("Terminal", 9));
    EXPECT_NE(saved.find("\r\nlog-raw=1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nlog-timestamps=1\r\n"), std::string::npos);

    // Missing keys: the shown-text log without stamps.
    session.ApplySettings(ConfigSettings{}, true);
    EXPECT_FALSE(session.Log().Timestamps());
    EXPECT_FALSE(session.Log().Raw());
    const std::string defaults = FormatConfig(session.CaptureSettings("Terminal", 9));
    EXPECT_NE(defaults.find("\r\nlog-raw=0\r\n"), std::string::npos);
    EXPECT_NE(defaults.find("\r\nlog-timestamps=0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
