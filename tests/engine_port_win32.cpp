// The Win32 port layer. The first tests need no device; the rest run
// against pseudo-terminals that Wine shows as COM ports (the test script's
// tests/wine/run_with_com_port.py names them in VX_TEST_COM_PORTS; the
// device echoes and answers STX-framed commands).
#include <windows.h>
// The system headers make "interface" a keyword-like macro; the port
// identity has a field of that name.
#undef interface

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "support/engine_serial_fixtures.h"
#include "serial/port_driver.h"
#include "serial/port_list.h"
#include "serial/rings.h"
#include "serial/serial_thread.h"
#include "serial/win32_port.h"

namespace vx {
namespace {

using test::ScriptedHost;
using test::WaitUntil;

TEST(Win32Port, DevicePathReachesEveryComNumber) {
    Win32SerialPort port;
    EXPECT_EQ(port.DevicePath("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(port.DevicePath("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(port.DevicePath("\\\\.\\COM7"), "\\\\.\\COM7");
}

TEST(Win32Port, MessagesAndAdviceForTheCommonErrors) {
    Win32SerialPort port;
    const std::string text = port.MessageText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(port.MessageText(0x7ffffff0).find("Unknown error"), std::string::npos);

    struct Case {
        int error;
        const char* contains;  // nullptr: no advice
    } cases[] = {
        {ERROR_ACCESS_DENIED, "COM7 is in use by another program"},
        {ERROR_SHARING_VIOLATION, "COM7 is in use by another program"},
        {ERROR_FILE_NOT_FOUND, "There is no port COM7 now"},
        {ERROR_PATH_NOT_FOUND, "There is no port COM7 now"},
        {ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        const std::string advice = port.Advice("\\\\.\\COM7", c.error);
        if (c.contains) EXPECT_NE(advice.find(c.contains), std::string::npos) << c.error << ": " << advice;
        else EXPECT_EQ(advice, "") << c.error;
    }
}

TEST(Win32Port, MissingPortFailsAtCreateFileWithTheSystemsCode) {
    SystemClock clock;
    ScriptedHost host;
    Win32SerialPort port;
    LinkStatus link;
    PortDriver driver(clock, host, port, link);
    EXPECT_FALSE(driver.OpenPort("COM199", 38400, 8, kParityNone, 1));
    EXPECT_EQ(link.LinkState.load(), kOffline);
    ASSERT_EQ(host.errors.size(), 1u);
    const std::string& e = host.errors[0];
    EXPECT_EQ(e.rfind("Serial I/O error: CreateFile failed\r(2)  \"", 0), 0u) << e;
    EXPECT_NE(e.find("There is no port COM199 now"), std::string::npos) << e;
    EXPECT_TRUE(host.prompts.empty());
    EXPECT_FALSE(port.IsOpen());
}

// ---- against the COM ports the test script mapped to ptys ----

std::vector<std::string> TestPorts(const char* variable = "VX_TEST_COM_PORTS") {
    std::vector<std::string> names;
    const char* env = std::getenv(variable);
    std::stringstream list(env ? env : "");
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

class Win32PortDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ports = TestPorts();
        if (ports.size() < 2) GTEST_SKIP() << "no COM ports mapped (run by scripts/test_windows_engine.sh)";
    }

    // Opens the first port through the driver, as the connect dialog does.
    void OpenFirst(int32_t baud = 38400, int32_t dataBits = 8, int32_t parity = kParityNone, int32_t stopBits = 1,
                   FlowControl flow = FlowControl::None) {
        ASSERT_TRUE(driver.OpenPort(ports[0], baud, dataBits, parity, stopBits, flow))
            << (host.errors.empty() ? (host.prompts.empty() ? "" : host.prompts[0]) : host.errors[0]);
        // What an earlier test left in the line is not this test's.
        while (!Receive(1 << 20, std::chrono::milliseconds(100)).empty()) {
        }
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
    }

    // Reads until count bytes came, or the wait passed.
    std::string Receive(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(2)) {
        std::string got;
        WaitUntil(
            [&] {
                int32_t queued = 0;
                if (port.QueuedCount(queued) != 0) return true;
                if (queued > 0) {
                    std::vector<uint8_t> buf(static_cast<size_t>(queued));
                    int32_t n = 0;
                    if (port.Read(buf.data(), queued, n) != 0) return true;
                    got.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
                }
                return got.size() >= count;
            },
            wait);
        return got;
    }

    // The device's view of the line: its termios, which the port layer set.
    std::string DeviceStty() {
        Send("\x02STTY\x03");
        std::string reply;
        WaitUntil(
            [&] {
                reply += Receive(1);
                return reply.find('\x03') != std::string::npos;
            },
            std::chrono::seconds(2));
        const size_t start = reply.find('\x02'), end = reply.find('\x03');
        return start < end && end != std::string::npos ? reply.substr(start + 1, end - start - 1) : reply;
    }

    // The I/O thread running over the open port, as in the program; the
    // port is closed and the thread stopped at the end.
    struct RunningLink {
        explicit RunningLink(Win32PortDevice& t) : test(t), io(t.clock, t.port, *rings, t.link, errors) {
            EXPECT_TRUE(io.Start());
        }
        ~RunningLink() {
            test.driver.ClosePort();
            EXPECT_TRUE(io.StopForTest());
        }
        bool Send(std::string_view bytes) {
            return rings->SendText(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        }
        Win32PortDevice& test;
        YieldingClock guiClock;
        std::unique_ptr<ByteRings> rings = std::make_unique<ByteRings>(guiClock);
        ErrorSlot errors;
        SerialIoThread io;
    };

    std::vector<std::string> ports;
    SystemClock clock;
    ScriptedHost host;
    Win32SerialPort port;
    LinkStatus link;
    PortDriver driver{clock, host, port, link};
};

TEST_F(Win32PortDevice, SettingsAreSetOnTheLineAndReadBack) {
    struct Case {
        int32_t baud, dataBits, parity, stopBits;
        FlowControl flow;
        const char* device;
    } cases[] = {
        {38400, 8, kParityNone, 1, FlowControl::None, "speed=38400 data=8 parity=n stop=1 rtscts=0 xonxoff=0"},
        {115200, 8, kParityNone, 2, FlowControl::RtsCts, "speed=115200 data=8 parity=n stop=2 rtscts=1 xonxoff=0"},
        {9600, 8, kParityNone, 1, FlowControl::XonXoff, "speed=9600 data=8 parity=n stop=1 rtscts=0 xonxoff=1"},
        {1200, 8, kParityNone, 1, FlowControl::None, "speed=1200 data=8 parity=n stop=1 rtscts=0 xonxoff=0"},
    };
    for (const Case& c : cases) {
        OpenFirst(c.baud, c.dataBits, c.parity, c.stopBits, c.flow);
        LineSettings got;
        ASSERT_EQ(port.ReadLineSettings(got), 0);
        EXPECT_EQ(got.baud, c.baud);
        EXPECT_EQ(got.dataBits, c.dataBits);
        EXPECT_EQ(got.parity, c.parity);
        EXPECT_EQ(got.stopBits, c.stopBits);
        EXPECT_EQ(got.flow, c.flow) << c.baud;
        EXPECT_EQ(DeviceStty(), c.device);
        EXPECT_EQ(link.Last.format, LineFormatText(c.dataBits, c.parity, c.stopBits));
        driver.ClosePort();
    }
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.prompts.empty());
}

// A pty holds 8 data bits and no parity whatever it is told: the read-back
// catches it, SetCommState's prompt comes up, and Ignore goes online with
// what the line holds.
TEST_F(Win32PortDevice, AFormatTheLineDoesNotTakeIsRefusedAtSetCommState) {
    host.answers = {PromptAnswer::Abort};
    EXPECT_FALSE(driver.OpenPort(ports[0], 9600, 7, kParityEven, 1));
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].rfind("Serial I/O error: SetCommState failed\r(87)  \"", 0), 0u) << host.prompts[0];
    EXPECT_EQ(link.LinkState.load(), kOffline);
    EXPECT_FALSE(port.IsOpen());

    host.answers = {PromptAnswer::Ignore};
    EXPECT_TRUE(driver.OpenPort(ports[0], 9600, 7, kParityEven, 1));
    EXPECT_EQ(host.prompts.size(), 2u);
    EXPECT_EQ(DeviceStty(), "speed=9600 data=8 parity=n stop=1 rtscts=0 xonxoff=0");
}

TEST_F(Win32PortDevice, WritesAndReadsEveryByteValueButTheFraming) {
    OpenFirst();
    std::string bytes;
    for (int round = 0; round < 12; ++round)
        for (int b = 0; b < 256; ++b)
            if (b != 0x02) bytes += static_cast<char>(b);
    Send(bytes);
    EXPECT_EQ(Receive(bytes.size()), bytes);
}

TEST_F(Win32PortDevice, QueuedCountIsWhatTheDeviceSent) {
    OpenFirst();
    Send("\x02SEND 700\x03");
    int32_t queued = 0;
    EXPECT_TRUE(WaitUntil([&] { return port.QueuedCount(queued) == 0 && queued == 700; }, std::chrono::seconds(2)))
        << queued;
    std::vector<uint8_t> buf(250);
    int32_t got = 0;
    ASSERT_EQ(port.Read(buf.data(), 250, got), 0);
    EXPECT_EQ(got, 250);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[10], 71);
    ASSERT_EQ(port.QueuedCount(queued), 0);
    EXPECT_EQ(queued, 450);
}

TEST_F(Win32PortDevice, BreakAndModemCallsLeaveTheLineWorking) {
    OpenFirst();
    EXPECT_TRUE(port.SetBreak(true));
    EXPECT_TRUE(port.SetBreak(false));
    // A pty has no modem lines: the calls may fail, quietly, as on Linux.
    port.SetDtr(false);
    port.SetRts(false);
    ModemLines lines;
    if (port.ReadModemLines(lines)) {
        EXPECT_FALSE(lines.dtr);
    }
    Send("after break");
    EXPECT_EQ(Receive(11), "after break");
}

TEST_F(Win32PortDevice, ListedInOrderAndPresentWhileMapped) {
    std::vector<std::string> listed;
    for (const PortEntry& p : ListPorts()) listed.push_back(p.path);
    // The script maps COM5 and COM12: numbers compare as numbers.
    const auto at = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name); };
    ASSERT_NE(at(ports[0]), listed.end());
    ASSERT_NE(at(ports[1]), listed.end());
    EXPECT_LT(at(ports[0]), at(ports[1]));
    EXPECT_TRUE(PortExists(ports[0]));
    EXPECT_TRUE(PortExists("\\\\.\\" + ports[1]));
    EXPECT_FALSE(PortExists("COM199"));
}

// A COM name that no driver announced and the device manager does not
// list (both of Wine's mappings: the registry's and a dosdevices link) is
// all Windows tells: it exists while it leads somewhere, and is known by
// that name, so whatever comes behind it again is taken up.
TEST_F(Win32PortDevice, ComNamesWithoutADeviceAreKnownByTheirName) {
    std::vector<std::string> names = ports;
    for (const std::string& linked : TestPorts("VX_TEST_LINKED_COM_PORTS")) names.push_back(linked);
    ASSERT_GT(names.size(), ports.size()) << "no dosdevices link mapped";
    for (const std::string& name : names) {
        EXPECT_TRUE(PortExists(name)) << name;
        const PortIdentity opened = IdentifyPort(name);
        EXPECT_EQ(opened.kind, PortIdentity::Kind::ChosenName) << name;
        EXPECT_EQ(MatchPort(opened, IdentifyPort(name)), PortMatch::Same) << name;
    }
    EXPECT_EQ(IdentifyPort("COM199").kind, PortIdentity::Kind::Unknown);
    ASSERT_TRUE(driver.OpenPort(names.back(), 38400, 8, kParityNone, 1, FlowControl::None))
        << (host.errors.empty() ? "" : host.errors[0]);
    // Held by this program, the name is still there.
    EXPECT_TRUE(PortExists(names.back()));
}

// The whole link: the I/O thread carries bytes both ways, and an idle link
// costs little whether the thread waits on the port or polls it.
TEST_F(Win32PortDevice, IoThreadCarriesBytesAndRestsWhenIdle) {
    OpenFirst();
    RunningLink l(*this);
    const std::string text = "10 PRINT \"HELLO\"\r";
    ASSERT_TRUE(l.Send(text));
    std::string echoed;
    EXPECT_TRUE(WaitUntil(
        [&] {
            uint8_t b;
            while (l.rings->RxGet(b)) echoed += static_cast<char>(b);
            return echoed.size() >= text.size();
        },
        std::chrono::seconds(3)));
    EXPECT_EQ(echoed, text);

    FILETIME created, exited, kernel0, user0, kernel1, user1;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel0, &user0);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel1, &user1);
    const auto ticks = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    const double cpuMs = double(ticks(kernel1) - ticks(kernel0) + ticks(user1) - ticks(user0)) / 10000.0;
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("idle_cpu_percent", std::to_string(int(100 * cpuMs / wallMs)));
    RecordProperty("waits_on_port", port.WaitUnavailable() ? "no, polls" : "yes");
    std::printf("  idle: %.1f ms CPU in %.0f ms; %s\n", cpuMs, wallMs,
                port.WaitUnavailable() ? "waiting unavailable, polling" : "waiting on the port");
    EXPECT_LT(cpuMs, wallMs * 0.2);
    EXPECT_EQ(l.errors.ErrorCode.load(), 0);
}

// The device goes away under a running link: the receive side's port call
// fails, the link drops and the failure is posted with the port's name.
// Last, and on the second port: the pty is gone afterwards.
TEST_F(Win32PortDevice, LinkFailsWhenThePortGoes) {
    ASSERT_TRUE(driver.OpenPort(ports[1], 38400, 8, kParityNone, 1));
    RunningLink l(*this);
    ASSERT_TRUE(l.Send("\x02HANGUP\x03"));
    // The thread marks the link offline, posts the failure, then closes.
    EXPECT_TRUE(
        WaitUntil([&] { return link.LinkState.load() == kOffline && !port.IsOpen(); }, std::chrono::seconds(5)));
    const int32_t code = l.errors.ErrorCode.load();
    EXPECT_TRUE(code == kFailQueueCount || code == kFailRead) << code;
    EXPECT_STREQ(l.errors.ErrorPortName, ports[1].c_str());
    EXPECT_NE(l.errors.ErrorData[0].load(), 0);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace vx
