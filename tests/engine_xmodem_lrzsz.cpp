// XMODEM against lrzsz (sx and rx) as the device, over a pseudo-terminal,
// with the real port layer and I/O thread and the engine stepped by its
// timers in real time. lrzsz is an implementation nobody here wrote, so
// this checks the protocol rather than our reading of it. Skipped when sx
// or rx is not installed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal/component_parts.h"
#include "support/engine_serial_fixtures.h"
#include "serial/port_driver.h"
#include "serial/posix_port.h"
#include "serial/serial_thread.h"
#include "support/transfer_host.h"
#include "transfer/prepare_text.h"
#include "transfer/transfer_timer.h"

extern char** environ;

namespace vx::test {
namespace {

bool Installed(const char* program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs program with its standard input and output on fd; the exit status.
int RunOn(int fd, std::vector<std::string> args, const std::string& errLog) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Program(size_t atLeast) {
    std::string text;
    for (int n = 10; text.size() < atLeast; n += 10)
        text +=
            std::to_string(n) + " PRINT \"LINE " + std::to_string(n) + "\";" + std::to_string(n * 37 % 1000) + "\r\n";
    return text;
}

class XmodemLrzszTest : public ::testing::Test {
protected:
    XmodemLrzszTest()
        : dir_(std::filesystem::path(::testing::TempDir()) /
               ("vx_lrzsz_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~XmodemLrzszTest() override {
        driver.ClosePort();
        io.StopForTest();
        std::filesystem::remove_all(dir_);
    }
    void SetUp() override {
        if (!Installed("sx") || !Installed("rx")) GTEST_SKIP() << "lrzsz (sx, rx) is not installed";
        ASSERT_TRUE(driver.OpenPort(device.SlavePath(), 115200, 8, 0, 1));
        ASSERT_TRUE(io.Start());
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the window's timers (receiveTimer every 15 ms, transferTimer at its interval)
    // until the device side is done and the transfer has ended.
    void RunTimersUntil(const std::atomic<bool>& deviceDone, int seconds = 60) {
        const Millis end = clock.Now() + seconds * 1000;
        Millis nextPump = clock.Now(), nextTimer3 = clock.Now();
        while (clock.Now() < end) {
            const Millis now = clock.Now();
            term.pump.MarkIdle(now);
            if (now >= nextPump) {
                TerminalTick(term);
                nextPump = now + ReceivePump::kTickMs;
            }
            if (now >= nextTimer3) {
                timer.TransferTick();
                nextTimer3 = now + timer.Interval();
            }
            if (deviceDone && !timer.Due()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "transfer did not end";
    }
    void WriteDevice(std::string_view s) { device.WriteAll(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    // The device's shell: reads the line until the wanted text has come.
    bool DeviceReadsUntil(std::string& seen, std::string_view wanted, int seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen.find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            for (uint8_t b : device.ReadSome(20)) seen.push_back(static_cast<char>(b));
        }
        return true;
    }

    // F12: the device announces and runs sx; the terminal saves what it gets.
    Millis ReceiveWithSx(const std::string& program, std::string& saved) {
        const std::string source = PathOf("device.bas");
        std::ofstream(source, std::ios::binary) << program;
        host.saveAnswer = PathOf("saved.bas");
        std::atomic<bool> done{false};
        int status = -1;
        term.pump.SetAnnouncementWindow(250);
        const Millis start = clock.Now();
        std::thread deviceSide([&] {
            WriteDevice("XMODEM SEND\r\n");
            status = RunOn(device.Master(), {"sx", "-q", source}, PathOf("sx.log"));
            done = true;
        });
        RunTimersUntil(done);
        deviceSide.join();
        EXPECT_EQ(status, 0) << ReadWholeFile(PathOf("sx.log"));
        saved = ReadWholeFile(PathOf("saved.bas"));
        return clock.Now() - start;
    }

    // F11: the device announces, answers the CAN, reads the command line
    // and runs rx; what rx stored is returned. A plain device runs rx right
    // after the announcement: rx asks at once and takes the CAN as noise.
    Millis SendToRx(const std::string& program, std::string& stored, std::vector<std::string> rxOptions = {},
                    bool plain = false) {
        host.openAnswer = PathOf("send.bas");
        std::ofstream(*host.openAnswer, std::ios::binary) << program;
        std::atomic<bool> done{false};
        int status = -1;
        std::string commandLine;
        term.pump.SetAnnouncementWindow(250);
        const Millis start = clock.Now();
        // rx takes only a plain name in its own folder.
        std::string command = "cd '" + PathOf("") + "' && exec rx -vv -b -y";
        for (const auto& o : rxOptions) command += " " + o;
        const auto runRx = [&] {
            status = RunOn(device.Master(), {"sh", "-c", command + " stored.bas"}, PathOf("rx.log"));
        };
        std::thread deviceSide([&] {
            WriteDevice("XMODEM RECEIVE\r\n");
            std::string seen;
            if (plain) {
                runRx();
            } else if (DeviceReadsUntil(seen, "\x18")) {
                WriteDevice("\x06");
                seen.clear();
                if (DeviceReadsUntil(seen, "\r")) {
                    commandLine = seen;
                    runRx();
                }
            }
            done = true;
        });
        RunTimersUntil(done);
        deviceSide.join();
        EXPECT_EQ(commandLine, plain ? "" : "XMODEM RECEIVE\r");
        EXPECT_EQ(status, 0) << ReadWholeFile(PathOf("rx.log"));
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        stored = ReadWholeFile(PathOf("stored.bas"));
        rxLog = ReadWholeFile(PathOf("rx.log"));
        return clock.Now() - start;
    }

    std::string rxLog;
    PtyDevice device;
    SystemClock clock;
    TransferHost host;
    Terminal term{clock, host};
    PosixSerialPort port;
    PortDriver driver{clock, host, port, term.link};
    SerialIoThread io{clock, port, term.rings, term.link, term.errors};
    TransferTimer timer{PasteParts(term), TransferTimerParts(term)};

private:
    std::filesystem::path dir_;
};

// sx fills the last block with SUB; the saved file is the program as it
// was, in both block kinds (the receive asks with 'C' for CRC).
TEST_F(XmodemLrzszTest, ReceivesFromSx) {
    for (bool crc : {false, true}) {
        for (size_t size : {300u, 40u * 1024}) {
            SCOPED_TRACE(std::to_string(size) + (crc ? " CRC" : " checksum"));
            term.pump.Transfers.ReceiveWithCrc = crc;
            const std::string program = Program(size);
            ASSERT_NE(program.size() % 128, 0u);
            std::string saved;
            const Millis took = ReceiveWithSx(program, saved);
            EXPECT_EQ(saved, program);
            EXPECT_NE(term.note.Text().find(crc ? "(CRC)" : "(checksum)"), std::string::npos) << term.note.Text();
            std::printf("  receive of %zu bytes from sx (%s): %lld ms\n", program.size(), crc ? "CRC" : "checksum",
                        static_cast<long long>(took));
        }
    }
}

// rx -c asks with 'C' and takes only CRC blocks; plain rx asks with NAK.
TEST_F(XmodemLrzszTest, SendsToRx) {
    for (bool crc : {false, true}) {
        for (size_t size : {300u, 40u * 1024}) {
            SCOPED_TRACE(std::to_string(size) + (crc ? " CRC" : " checksum"));
            const std::string program = Program(size);
            std::string stored;
            const Millis took =
                SendToRx(program, stored, crc ? std::vector<std::string>{"-c"} : std::vector<std::string>{});
            EXPECT_EQ(stored, PrepareText(program, false, true));
            EXPECT_NE(term.note.Text().find(crc ? "(CRC)" : "(checksum)"), std::string::npos) << term.note.Text();
            std::printf("  send of %zu bytes to rx (%s): %lld ms\n", program.size(), crc ? "CRC" : "checksum",
                        static_cast<long long>(took));
        }
    }
}

// rx started right behind the announcement, with no CAN answered and no
// command line read: it asks at once (NAK, or C with -c) and gets the file.
TEST_F(XmodemLrzszTest, SendsToRxBehindTheAnnouncement) {
    for (bool crc : {false, true}) {
        SCOPED_TRACE(crc ? "CRC" : "checksum");
        const std::string program = Program(3000);
        std::string stored;
        const Millis took =
            SendToRx(program, stored, crc ? std::vector<std::string>{"-c"} : std::vector<std::string>{}, true);
        EXPECT_EQ(stored, PrepareText(program, false, true));
        EXPECT_NE(term.note.Text().find(crc ? "(CRC)" : "(checksum)"), std::string::npos) << term.note.Text();
        std::printf("  send of %zu bytes to rx behind the announcement (%s): %lld ms\n", program.size(),
                    crc ? "CRC" : "checksum", static_cast<long long>(took));
    }
}

TEST_F(XmodemLrzszTest, ResendsWhatRxRejects) {
    // rx's own fault injection: a checksum error now and then, answered with NAK.
    const std::string program = Program(4000);
    std::string stored;
    SendToRx(program, stored, {"--errors", "1000"});
    EXPECT_EQ(stored, PrepareText(program, false, true));
    EXPECT_NE(rxLog.find("Retry"), std::string::npos) << "rx injected no error";
}

}  // namespace
}  // namespace vx::test
