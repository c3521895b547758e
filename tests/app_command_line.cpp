#include <gtest/gtest.h>

#include "command_line.h"

namespace vx {
namespace {

struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string port;
    int32_t baud;
    std::string format;
};

TEST(CommandLine, PortRateAndFormat) {
    const Case cases[] = {
        {{}, true, "", 0, ""},
        {{"/dev/ttyACM0"}, true, "/dev/ttyACM0", 38400, "8-N-1"},
        {{"/dev/ttyUSB1:115200"}, true, "/dev/ttyUSB1", 115200, "8-N-1"},
        {{"/dev/pts/3:1152000:7-e-2"}, true, "/dev/pts/3", 1152000, "7-E-2"},
        {{"/dev/ttyS0:9600:8-O-1"}, true, "/dev/ttyS0", 9600, "8-O-1"},
        {{":9600"}, false, "", 0, ""},
        {{"/dev/x:fast"}, false, "", 0, ""},
        {{"/dev/x:0"}, false, "", 0, ""},
        {{"/dev/x:-5"}, false, "", 0, ""},
        {{"/dev/x:9600:"}, false, "", 0, ""},
        {{"/dev/x:9600:8N1"}, false, "", 0, ""},
        {{"/dev/x:9600:5-N-1"}, false, "", 0, ""},
        {{"/dev/x:9600:8-X-1"}, false, "", 0, ""},
        {{"/dev/x:9600:8-N-3"}, false, "", 0, ""},
        {{"/dev/a", "/dev/b"}, false, "", 0, ""},
        {{"--demo"}, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto cl = ParseCommandLine(c.args, error);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_EQ(cl.has_value(), c.ok) << what << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        if (c.port.empty()) {
            EXPECT_FALSE(cl->connect) << what;
            continue;
        }
        ASSERT_TRUE(cl->connect) << what;
        EXPECT_EQ(cl->connect->port, c.port);
        EXPECT_EQ(cl->connect->baud, c.baud);
        EXPECT_EQ(cl->connect->format, c.format);
    }
}

TEST(CommandLine, HelpIsNotAConnection) {
    std::string error;
    const auto cl = ParseCommandLine({"--help"}, error);
    ASSERT_TRUE(cl);
    EXPECT_TRUE(cl->help);
    EXPECT_FALSE(cl->connect);
}

}  // namespace
}  // namespace vx
