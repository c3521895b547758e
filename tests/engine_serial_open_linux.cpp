// Opening and closing the port: the dialogs of each failing step, the
// settings a real pty ends up with, and what a successful open remembers.
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <memory>

#include "common/clock.h"
#include "support/engine_serial_fixtures.h"
#include "support/pty_device_linux.h"
#include "serial/link_state.h"
#include "serial/port_driver.h"
#include "serial/posix_port.h"

namespace vx {
namespace {

using test::FakePort;
using test::PtyDevice;
using test::ScriptedHost;

template <typename Port>
struct OpenFixture {
    ManualClock clock;
    ScriptedHost host;
    Port port;
    LinkStatus link;
    ErrorSlot errors;
    PortDriver driver{clock, host, port, link};
};

// The message names the call this system makes, and the ports there are.
TEST(SerialOpen, MissingPortShowsTheRealCallAndThePortsHere) {
    OpenFixture<PosixSerialPort> f;
    f.driver.SetPresentPorts([] { return std::string("ports here: /dev/ttyS0, /dev/ttyUSB0"); });
    EXPECT_FALSE(f.driver.OpenPort("/dev/vexilon-no-such-port", 38400, 8, 0, 1));
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_EQ(f.host.errors[0],
              "Serial I/O error: open failed\r(2)  \"No such file or directory\"\rport: /dev/vexilon-no-such-port\r"
              "ports here: /dev/ttyS0, /dev/ttyUSB0");
    EXPECT_TRUE(f.host.prompts.empty());
    EXPECT_EQ(f.link.LinkState.load(), kOffline);
    EXPECT_EQ(f.errors.ErrorCode.load(), 0);
    EXPECT_TRUE(f.link.Last.port.empty());
}

// Held by this program (a second port object) or by another program that
// takes the usual lock: either way the open fails at its first step.
TEST(SerialOpen, PortHeldByAnotherOpenerIsRefused) {
    PtyDevice device;
    {
        PosixSerialPort first;
        ASSERT_EQ(first.Open(device.SlavePath()), 0);
        OpenFixture<PosixSerialPort> f;
        EXPECT_FALSE(f.driver.OpenPort(device.SlavePath(), 38400, 8, 0, 1));
        ASSERT_EQ(f.host.errors.size(), 1u);
        EXPECT_EQ(f.host.errors[0],
                  "Serial I/O error: open failed\r(16)  \"Device or resource busy\"\rport: " + device.SlavePath());
        EXPECT_EQ(f.link.LinkState.load(), kOffline);
    }
    {
        const int other = open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
        OpenFixture<PosixSerialPort> f;
        EXPECT_FALSE(f.driver.OpenPort(device.SlavePath(), 38400, 8, 0, 1));
        ASSERT_EQ(f.host.errors.size(), 1u);
        EXPECT_NE(f.host.errors[0].find("(16)"), std::string::npos);
        close(other);
        // Once the other side let go, the port opens.
        OpenFixture<PosixSerialPort> g;
        EXPECT_TRUE(g.driver.OpenPort(device.SlavePath(), 38400, 8, 0, 1));
    }
}

// A by-id style name longer than 80 characters opens its own device, not
// whatever a cut-off name would lead to; a name past the system's limit is
// refused with its length said, before any open.
TEST(SerialOpen, TheWholeNameIsOpenedUpToTheSystemsLimit) {
    PtyDevice mine, other;
    const std::string dir = ::testing::TempDir() + "vexilon-long-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string name = dir + "/usb-Vexilon_Test_Board_With_A_Long_Product_Name_0123456789ABCDEF";
    name += std::string(95 - std::min<size_t>(name.size(), 90) - 5, 'x') + "-if00";
    ASSERT_GT(name.size(), 90u);
    ASSERT_EQ(symlink(mine.SlavePath().c_str(), name.c_str()), 0);
    ASSERT_EQ(symlink(other.SlavePath().c_str(), name.substr(0, 80).c_str()), 0);  // what a cut name leads to
    {
        OpenFixture<PosixSerialPort> f;
        ASSERT_TRUE(f.driver.OpenPort(name, 38400, 8, 0, 1)) << (f.host.errors.empty() ? "" : f.host.errors[0]);
        EXPECT_EQ(f.link.PortName, name);
        EXPECT_EQ(std::string(f.link.OnlinePortName()), name);
        const uint8_t ping = 'p';
        ASSERT_EQ(f.port.Write(&ping, 1), 0);
        char got = 0;
        ASSERT_EQ(read(mine.Master(), &got, 1), 1);
        EXPECT_EQ(got, 'p');
    }
    unlink(name.c_str());
    unlink(name.substr(0, 80).c_str());
    rmdir(dir.c_str());

    const struct {
        size_t length;
        bool refused;
    } cases[] = {{PATH_MAX - 1, false}, {PATH_MAX, true}, {10000, true}};
    for (const auto& c : cases) {
        OpenFixture<PosixSerialPort> f;
        const std::string path = "/" + std::string(c.length - 1, 'a');
        EXPECT_FALSE(f.driver.OpenPort(path, 38400, 8, 0, 1));
        ASSERT_EQ(f.host.errors.size(), 1u);
        const std::string refusal = "Serial I/O error: open refused\rThe port name is " + std::to_string(c.length) +
                                    " bytes long; this system opens names of at most " + std::to_string(PATH_MAX - 1) +
                                    " bytes.";
        EXPECT_EQ(f.host.errors[0].rfind(refusal, 0) == 0, c.refused) << c.length;
    }
}

// The multiplexer makes a new pty with nobody on it: refused, by any name.
TEST(SerialOpen, ThePtyMultiplexerIsRefused) {
    for (const std::string path : {"/dev/ptmx", "/dev/pts/ptmx"}) {
        OpenFixture<PosixSerialPort> f;
        EXPECT_FALSE(f.driver.OpenPort(path, 38400, 8, 0, 1));
        ASSERT_EQ(f.host.errors.size(), 1u);
        EXPECT_EQ(f.host.errors[0].rfind(
                      "Serial I/O error: open refused\r" + path + " is the pseudo-terminal multiplexer", 0),
                  0u)
            << f.host.errors[0];
        EXPECT_EQ(f.link.LinkState.load(), kOffline);
        EXPECT_NE(f.driver.OpenQuietly(path, 38400, 8, 0, 1, FlowControl::None), 0);
    }
    EXPECT_FALSE(IsPtyMultiplexer("/dev/null"));
    PtyDevice pty;
    EXPECT_FALSE(IsPtyMultiplexer(pty.SlavePath()));
}

struct LineCase {
    int32_t baud, dataBits, parity, stopBits;
    const char* format;
};

// Every rate the dialog offers, a rate from an edited configuration file,
// and the other line formats: what the driver holds afterwards is what was
// asked for.
TEST(SerialOpen, PtyTakesEveryOfferedRateAndFormat) {
    const LineCase cases[] = {
        {300, 8, 0, 1, "8-N-1"},    {600, 8, 0, 1, "8-N-1"},    {1200, 8, 0, 1, "8-N-1"},   {1800, 8, 0, 1, "8-N-1"},
        {2400, 8, 0, 1, "8-N-1"},   {4800, 8, 0, 1, "8-N-1"},   {9600, 8, 0, 1, "8-N-1"},   {19200, 8, 0, 1, "8-N-1"},
        {38400, 8, 0, 1, "8-N-1"},  {57600, 8, 0, 1, "8-N-1"},  {115200, 8, 0, 1, "8-N-1"}, {230400, 8, 0, 1, "8-N-1"},
        {460800, 8, 0, 1, "8-N-1"}, {576000, 8, 0, 1, "8-N-1"}, {921600, 8, 0, 1, "8-N-1"}, {1152000, 8, 0, 1, "8-N-1"},
        {14400, 8, 0, 1, "8-N-1"},  {12345, 8, 0, 2, "8-N-2"},  {38400, 8, 3, 1, "8--1"},
    };
    PtyDevice device;
    OpenFixture<PosixSerialPort> f;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + c.format);
        f.clock.Advance(1000);
        ASSERT_TRUE(f.driver.OpenPort(device.SlavePath(), c.baud, c.dataBits, c.parity, c.stopBits));
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_TRUE(f.host.prompts.empty());
        LineSettings got;
        ASSERT_EQ(f.port.ReadLineSettings(got), 0);
        EXPECT_EQ(got.baud, c.baud);
        EXPECT_EQ(got.dataBits, c.dataBits);
        EXPECT_EQ(got.parity, kParityNone);
        EXPECT_EQ(got.stopBits, c.stopBits);
        EXPECT_EQ(f.link.LinkState.load(), kOnline);
        EXPECT_EQ(f.link.PortName, device.SlavePath());
        EXPECT_EQ(f.link.PortBaud, c.baud);
        EXPECT_EQ(f.link.Last.port, device.SlavePath());
        EXPECT_EQ(f.link.Last.baud, c.baud);
        EXPECT_EQ(f.link.Last.format, c.format);
        EXPECT_EQ(f.link.OnlinePortName(), device.SlavePath());
        EXPECT_EQ(f.link.ConnectStamp, f.clock.Now());
        EXPECT_EQ(f.link.RxStamp.load(), f.clock.Now());
        EXPECT_EQ(f.link.TxStamp.load(), f.clock.Now());
    }
}

// A pty carries only 8 data bits without parity: the driver's refusal of
// 7-E-1 shows when the settings are read back, and the prompt decides.
TEST(SerialOpen, SettingThePtyRefusesGoesToThePrompt) {
    using A = PromptAnswer;
    const struct {
        std::vector<PromptAnswer> answers;
        bool online;
    } cases[] = {{{A::Abort}, false}, {{A::Retry, A::Abort}, false}, {{A::Retry, A::Ignore}, true}};
    PtyDevice device;
    for (const auto& c : cases) {
        OpenFixture<PosixSerialPort> f;
        f.host.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(f.driver.OpenPort(device.SlavePath(), 9600, 7, 2, 1), c.online);
        ASSERT_EQ(f.host.prompts.size(), c.answers.size());
        for (const std::string& p : f.host.prompts)
            EXPECT_EQ(
                p, "Serial I/O error: ioctl TCSETS2 failed\r(22)  \"Invalid argument\"\rport: " + device.SlavePath());
        EXPECT_EQ(f.port.IsOpen(), c.online);
        EXPECT_EQ(f.link.LinkState.load(), c.online ? kOnline : kOffline);
        if (c.online) {
            EXPECT_EQ(f.link.Last.format, "7-E-1");  // what was asked for
        }
    }
}

// Each flow control reaches the driver and reads back from it; the words
// the command line and the file use go both ways.
TEST(SerialOpen, FlowControlIsAppliedToThePort) {
    PtyDevice device;
    for (FlowControl flow : {FlowControl::RtsCts, FlowControl::XonXoff, FlowControl::None}) {
        SCOPED_TRACE(std::string(FlowControlName(flow)));
        OpenFixture<PosixSerialPort> f;
        ASSERT_TRUE(f.driver.OpenPort(device.SlavePath(), 115200, 8, 0, 1, flow));
        LineSettings got;
        ASSERT_EQ(f.port.ReadLineSettings(got), 0);
        EXPECT_EQ(got.flow, flow);
        EXPECT_EQ(got.baud, 115200);
        EXPECT_EQ(f.link.Last.flow, flow);
        EXPECT_EQ(f.link.Good.flow, flow);
        EXPECT_EQ(ParseFlowControl(FlowControlName(flow)), flow);
        f.driver.ClosePort();
    }
    EXPECT_EQ(ParseFlowControl("rtscts"), std::nullopt);
}

TEST(SerialOpen, LineDefinitionText) {
    EXPECT_EQ(LineDefinition(38400, 8, 0, 1), "baud=38400 parity=n data=8 stop=1");
    EXPECT_EQ(LineDefinition(1152000, 7, 1, 2), "baud=1152000 parity=o data=7 stop=2");
    EXPECT_EQ(LineDefinition(300, 7, 2, 1), "baud=300 parity=e data=7 stop=1");
    EXPECT_EQ(LineDefinition(38400, 8, 3, 1), "baud=38400 data=8 stop=1");
    EXPECT_EQ(LineFormatText(8, -1, 1), "8--1");
    EXPECT_EQ(LineFormatText(18, 0, 1), "18-N-");  // cut to five characters
}

// Settings Linux cannot express fail where the definition is read; the
// prompt carries the system's own message.
TEST(SerialOpen, InexpressibleSettingsFailAtBuildCommDcb) {
    const LineCase cases[] = {{38400, 9, 0, 1, ""}, {38400, 8, 0, 3, ""}, {0, 8, 0, 1, ""}, {-300, 8, 0, 1, ""}};
    PtyDevice device;
    for (const LineCase& c : cases) {
        OpenFixture<PosixSerialPort> f;
        EXPECT_FALSE(f.driver.OpenPort(device.SlavePath(), c.baud, c.dataBits, c.parity, c.stopBits));
        ASSERT_EQ(f.host.prompts.size(), 1u);
        EXPECT_EQ(f.host.prompts[0],
                  "Serial I/O error: line definition failed\r(22)  \"Invalid argument\"\rport: " + device.SlavePath());
        EXPECT_FALSE(f.port.IsOpen());  // Abort closed it
        EXPECT_EQ(f.link.LinkState.load(), kOffline);
    }
}

struct StepCase {
    FakePort::Call call;
    const char* step;
    std::vector<PromptAnswer> answers;
    int failures;   // how often the step fails
    bool online;    // the link ends online
    int stepCalls;  // how often the step was called
};

TEST(SerialOpen, FailingStepsPromptAbortRetryIgnore) {
    using A = PromptAnswer;
    const StepCase cases[] = {
        {FakePort::kSetup, "SetupComm", {A::Retry}, 1, true, 2},
        {FakePort::kSetup, "SetupComm", {A::Ignore}, 1, true, 1},
        {FakePort::kSetup, "SetupComm", {A::Abort}, 1, false, 1},
        {FakePort::kBuild, "BuildCommDCB", {A::Retry, A::Retry}, 2, true, 3},
        {FakePort::kBuild, "BuildCommDCB", {A::Abort}, 1, false, 1},
        {FakePort::kApply, "SetCommState", {A::Retry, A::Abort}, 5, false, 2},
        {FakePort::kApply, "SetCommState", {A::Retry, A::Ignore}, 5, true, 2},
        {FakePort::kApply, "SetCommState", {A::Abort}, 1, false, 1},
        {FakePort::kTimeouts, "SetCommTimeouts", {A::Ignore}, 1, true, 1},
        {FakePort::kTimeouts, "SetCommTimeouts", {}, 1, false, 1},  // dialog closed
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " answers " + std::to_string(c.answers.size()));
        OpenFixture<FakePort> f;
        f.port.script[c.call] = {c.failures, 22, false};
        f.host.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(f.driver.OpenPort("COM7", 9600, 8, 0, 1), c.online);
        EXPECT_EQ(f.link.LinkState.load(), c.online ? kOnline : kOffline);
        EXPECT_EQ(f.port.Calls(c.call), c.stepCalls);
        EXPECT_EQ(f.port.open.load(), c.online);
        ASSERT_FALSE(f.host.prompts.empty());
        for (const std::string& p : f.host.prompts)
            EXPECT_EQ(p, std::string("Serial I/O error: ") + c.step + " failed\r(22)  \"message 22\"\rport: COM7");
        EXPECT_TRUE(f.host.errors.empty());
        // An abort ends the open: no later step runs, nothing is remembered.
        if (!c.online) {
            EXPECT_EQ(f.port.Calls(FakePort::kTimeouts), c.call == FakePort::kTimeouts ? 1 : 0);
            EXPECT_TRUE(f.link.Last.port.empty());
        }
    }
}

// Reopening a port that came back talks to nobody: the failing step's error
// comes back, the port is closed, nothing is remembered.
TEST(SerialOpen, QuietOpenShowsNothingAndReturnsTheError) {
    {
        OpenFixture<PosixSerialPort> f;
        EXPECT_EQ(f.driver.OpenQuietly("/dev/vexilon-no-such-port", 38400, 8, 0, 1, FlowControl::None), ENOENT);
        EXPECT_TRUE(f.host.errors.empty());
    }
    for (FakePort::Call call : {FakePort::kSetup, FakePort::kApply, FakePort::kTimeouts}) {
        OpenFixture<FakePort> f;
        f.port.script[call] = {1, EBUSY, false};
        EXPECT_EQ(f.driver.OpenQuietly("COM7", 9600, 8, 0, 1, FlowControl::RtsCts), EBUSY);
        EXPECT_TRUE(f.host.prompts.empty());
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_FALSE(f.port.open.load());
        EXPECT_EQ(f.link.LinkState.load(), kOffline);
        EXPECT_TRUE(f.link.Last.port.empty());
    }
    OpenFixture<FakePort> f;
    EXPECT_EQ(f.driver.OpenQuietly("COM7", 9600, 7, 2, 1, FlowControl::XonXoff), 0);
    EXPECT_EQ(f.link.LinkState.load(), kOnline);
    EXPECT_EQ(f.link.Good.port, "COM7");
    EXPECT_EQ(f.link.Good.format, "7-E-1");
    EXPECT_EQ(f.link.Good.flow, FlowControl::XonXoff);
}

TEST(SerialOpen, ThrowingStepShowsExceptionAndCloses) {
    OpenFixture<FakePort> f;
    f.port.script[FakePort::kApply] = {1, 0, true};
    EXPECT_FALSE(f.driver.OpenPort("COM7", 9600, 8, 0, 1));
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_EQ(f.host.errors[0], "Serial I/O error: SetCommState exception");
    EXPECT_FALSE(f.port.open.load());
    EXPECT_EQ(f.link.LinkState.load(), kOffline);
}

// Permission denied gets one more sentence: how to get access here.
TEST(SerialOpen, PermissionDeniedTellsHowToGetAccess) {
    struct AdvisingPort : FakePort {
        std::string Advice(const std::string& path, int error) const override {
            return error == EACCES ? "Join the group of " + path + "." : "";
        }
    };
    OpenFixture<AdvisingPort> g;
    g.port.script[FakePort::kOpen] = {1, EACCES, false};
    EXPECT_FALSE(g.driver.OpenPort("/dev/ttyUSB0", 9600, 8, 0, 1));
    ASSERT_EQ(g.host.errors.size(), 1u);
    EXPECT_EQ(
        g.host.errors[0],
        "Serial I/O error: CreateFile failed\r(13)  \"message 13\"\rport: /dev/ttyUSB0\rJoin the group of /dev/ttyUSB0.");

    // The real port reads the device's owner, group and mode.
    const std::string path = ::testing::TempDir() + "vexilon-advice-device";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const group* dialout = getgrnam("dialout");
    if (!dialout || chown(path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) != 0 ||
        chmod(path.c_str(), 0660) != 0) {
        unlink(path.c_str());
        GTEST_SKIP() << "cannot give a file to the dialout group here";
    }
    std::vector<gid_t> mine(static_cast<size_t>(getgroups(0, nullptr)));
    getgroups(static_cast<int>(mine.size()), mine.data());
    if (std::find(mine.begin(), mine.end(), dialout->gr_gid) != mine.end() || getegid() == dialout->gr_gid) {
        unlink(path.c_str());
        GTEST_SKIP() << "this user is in dialout already";
    }
    PosixSerialPort port;
    EXPECT_EQ(port.Advice(path, EACCES), "To get access, add your user to the group \"dialout\" that owns " + path +
                                             " (sudo usermod -aG dialout $USER), then log in again.");
    EXPECT_EQ(port.Advice(path, ENOENT), "");
    unlink(path.c_str());
}

// Which hint a refused open gets, over owner, group, mode and the user's
// groups: joining the group only helps a group that may read and write.
TEST(SerialOpen, PermissionHintFitsTheDevice) {
    const std::string group = "To get access, add your user to the group \"";
    const std::string udev = " is not accessible to your user";
    const struct {
        const char* owner;
        const char* groupName;
        uint32_t gid;
        uint32_t mode;
        std::vector<uint32_t> userGroups;
        const std::string& expect;
        const char* contains;
    } cases[] = {
        {"root", "dialout", 20, 020660, {1000}, group, "group \"dialout\" that owns /dev/ttyX"},  // the usual case
        {"root", "uucp", 14, 020660, {1000, 20}, group, "sudo usermod -aG uucp $USER"},           // another group
        {"root", "root", 0, 020600, {1000}, udev, "owner root, group root, mode 0600"},           // owner only
        {"root", "root", 0, 020660, {1000}, udev, "MODE=\"0660\", GROUP=\"dialout\""},            // never group root
        {"root", "dialout", 20, 020640, {1000}, udev, "mode 0640"},                               // group reads only
        {"root", "dialout", 20, 020660, {1000, 20}, udev, "group dialout"},  // in the group already: not that
        {"alice", "alice", 1001, 020600, {1000}, udev, "owner alice"},
    };
    for (const auto& c : cases) {
        DeviceAccess d;
        d.gid = c.gid;
        d.mode = c.mode;
        d.ownerName = c.owner;
        d.groupName = c.groupName;
        const std::string hint = PermissionAdvice("/dev/ttyX", d, c.userGroups);
        SCOPED_TRACE(hint);
        if (&c.expect == &group) {
            EXPECT_EQ(hint.rfind(group, 0), 0u);
        } else {
            EXPECT_EQ(hint.rfind("/dev/ttyX" + udev, 0), 0u);
            EXPECT_EQ(hint.find("group \"root\""), std::string::npos);
        }
        EXPECT_NE(hint.find(c.contains), std::string::npos);
    }
}

TEST(SerialOpen, ClosePortWithNothingOpen) {
    OpenFixture<PosixSerialPort> f;
    f.link.PortName = "stale";
    f.link.PortBaud = 9600;
    f.driver.ClosePort();
    EXPECT_EQ(f.link.LinkState.load(), kOffline);
    EXPECT_TRUE(f.link.PortName.empty());
    EXPECT_EQ(f.link.PortBaud, 0);
    EXPECT_EQ(f.link.BusyFunction.load(), kBusyNone);
    EXPECT_TRUE(f.host.errors.empty());
    EXPECT_TRUE(f.host.prompts.empty());
}

TEST(SerialOpen, ClosePortReleasesThePortForTheNextOpener) {
    PtyDevice device;
    OpenFixture<PosixSerialPort> f;
    ASSERT_TRUE(f.driver.OpenPort(device.SlavePath(), 38400, 8, 0, 1));
    f.driver.ClosePort();
    EXPECT_FALSE(f.port.IsOpen());
    EXPECT_EQ(f.link.Last.port, device.SlavePath());  // remembered for the next connect
    PosixSerialPort next;
    EXPECT_EQ(next.Open(device.SlavePath()), 0);
}

// A pty has no modem lines: those calls fail (the status line then shows
// its failure text); with no port open every call fails harmlessly.
TEST(SerialOpen, ModemLineCallsFailWithoutLines) {
    PtyDevice device;
    OpenFixture<PosixSerialPort> f;
    ASSERT_TRUE(f.driver.OpenPort(device.SlavePath(), 38400, 8, 0, 1));
    ModemLines lines;
    EXPECT_FALSE(f.port.ReadModemLines(lines));
    EXPECT_FALSE(f.port.SetDtr(false));
    EXPECT_FALSE(f.port.SetRts(true));
    f.driver.ClosePort();
    EXPECT_FALSE(f.port.ReadModemLines(lines));
    EXPECT_FALSE(f.port.SetBreak(true));
    EXPECT_FALSE(f.port.SetBreak(false));
    int32_t queued = 0, got = 0;
    uint8_t buf[4];
    EXPECT_NE(f.port.QueuedCount(queued), 0);
    EXPECT_NE(f.port.Read(buf, 4, got), 0);
    EXPECT_NE(f.port.Write(buf, 4), 0);
}

}  // namespace
}  // namespace vx
