// The receive log's failures on Linux: a full device, a file size limit, a
// FIFO and a missing folder, each with the system's reason.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "support/log_options_fixture.h"

namespace vx::test {
namespace {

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

}  // namespace
}  // namespace vx::test
