// The whole link against a pseudo-terminal as the device: OpenPort, the
// running I/O thread and the real port layer, with the test playing both
// the device (pty master) and the GUI thread.
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "support/engine_serial_fixtures.h"
#include "serial/deferred_errors.h"
#include "serial/port_driver.h"
#include "serial/posix_port.h"
#include "serial/rings.h"
#include "serial/serial_thread.h"

namespace vx {
namespace {

using test::PatternBytes;
using test::PtyDevice;
using test::ScriptedHost;
using test::WaitUntil;

constexpr size_t kMegabyte = 1 << 20;

// Ends a transfer loop once its byte count stopped growing: a lost byte
// would otherwise leave the test waiting for it.
class StallWatch {
public:
    bool Stalled(size_t count) {
        const auto now = std::chrono::steady_clock::now();
        if (count != last_) {
            last_ = count;
            since_ = now;
        }
        return now - since_ > std::chrono::seconds(5);
    }

private:
    size_t last_ = 0;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

struct PtyLink {
    PtyLink() {
        EXPECT_TRUE(driver.OpenPort(device.SlavePath(), 1152000, 8, 0, 1));
        EXPECT_TRUE(io.Start());
    }
    ~PtyLink() {
        driver.ClosePort();  // also frees a thread held in a write
        EXPECT_TRUE(io.StopForTest());
    }

    // The GUI thread's side: whatever RxBuffer holds now.
    void TakeRx(std::vector<uint8_t>& into) {
        uint8_t b;
        while (rings->RxGet(b)) into.push_back(b);
    }

    PtyDevice device;
    SystemClock clock;
    YieldingClock guiClock;
    ScriptedHost host;
    PosixSerialPort port;
    std::unique_ptr<ByteRings> rings = std::make_unique<ByteRings>(guiClock);
    LinkStatus link;
    ErrorSlot errors;
    PortDriver driver{clock, host, port, link};
    SerialIoThread io{clock, port, *rings, link, errors};
};

TEST(SerialLink, MegabyteBothWaysArrivesWhole) {
    PtyLink l;
    ASSERT_EQ(l.link.LinkState.load(), kOnline);
    const auto fromDevice = PatternBytes(kMegabyte, 1);
    const auto toDevice = PatternBytes(kMegabyte, 2);

    std::thread writer([&] { EXPECT_TRUE(l.device.WriteAll(fromDevice.data(), fromDevice.size())); });
    std::vector<uint8_t> atDevice;
    std::thread reader([&] {
        StallWatch watch;
        while (atDevice.size() < toDevice.size() && !watch.Stalled(atDevice.size())) {
            const auto chunk = l.device.ReadSome(50);
            atDevice.insert(atDevice.end(), chunk.begin(), chunk.end());
        }
    });

    std::vector<uint8_t> received;
    received.reserve(kMegabyte);
    size_t sent = 0;
    StallWatch watch;
    while ((received.size() < fromDevice.size() || sent < toDevice.size()) && !watch.Stalled(received.size() + sent)) {
        l.TakeRx(received);
        if (sent < toDevice.size()) {
            const size_t n = std::min<size_t>(255, toDevice.size() - sent);
            if (l.rings->SendText(std::span<const uint8_t>(toDevice.data() + sent, n))) sent += n;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    writer.join();
    reader.join();
    EXPECT_EQ(l.link.LinkState.load(), kOnline);
    EXPECT_EQ(l.errors.ErrorCode.load(), 0);
    ASSERT_EQ(received.size(), fromDevice.size());
    EXPECT_TRUE(received == fromDevice) << "received bytes differ";
    ASSERT_EQ(atDevice.size(), toDevice.size());
    EXPECT_TRUE(atDevice == toDevice) << "sent bytes differ";
}

// The display holds the receive side until RxBuffer is full: the device is
// held back by the pty's own flow control, nothing is dropped, and every
// byte arrives once the hold ends.
TEST(SerialLink, HeldReceiveSideLosesNothing) {
    PtyLink l;
    const auto fromDevice = PatternBytes(kMegabyte, 3);
    std::atomic<size_t> written{0};
    std::thread writer([&] {
        for (size_t at = 0; at < fromDevice.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, fromDevice.size() - at);
            if (!l.device.WriteAll(fromDevice.data() + at, n)) return;
            written += n;
        }
    });

    ASSERT_TRUE(WaitUntil([&] { return l.rings->RxFree() == 0; }));
    // A few more cycles with the ring full: the device stays held.
    const Millis full = l.clock.Now();
    ASSERT_TRUE(WaitUntil([&] { return l.link.CycleStamp.load() > full + 100; }));
    EXPECT_EQ(l.rings->RxLevel(), ByteRings::kRxSize - 1);
    EXPECT_LT(written.load(), fromDevice.size());

    std::vector<uint8_t> received;
    StallWatch watch;
    while (received.size() < fromDevice.size() && !watch.Stalled(received.size())) {
        l.TakeRx(received);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    ASSERT_EQ(received.size(), fromDevice.size());
    EXPECT_TRUE(received == fromDevice) << "received bytes differ";
}

// The device goes away while online: the next poll fails, the link drops,
// the port is closed and the deferred message names the port.
TEST(SerialLink, DeviceGoingAwayClosesTheLink) {
    PtyLink l;
    ASSERT_TRUE(l.rings->SendText("hello"));
    std::vector<uint8_t> atDevice;
    ASSERT_TRUE(WaitUntil([&] {
        const auto chunk = l.device.ReadSome(10);
        atDevice.insert(atDevice.end(), chunk.begin(), chunk.end());
        return atDevice.size() == 5;
    }));
    l.device.CloseMaster();

    // The link goes offline before the error is posted; the error's code is
    // what publishes its port name, and the thread closes the port after it.
    ASSERT_TRUE(WaitUntil(
        [&] { return l.link.LinkState.load() == kOffline && l.errors.ErrorCode.load() != 0 && !l.port.IsOpen(); }));
    EXPECT_EQ(l.errors.ErrorCode.load(), kFailQueueCount);
    EXPECT_EQ(l.errors.ErrorData[0].load(), EIO);
    EXPECT_EQ(std::string(l.errors.ErrorPortName), l.device.SlavePath());
    EXPECT_EQ(l.link.PortName, l.device.SlavePath());

    ScriptedHost shown;
    ASSERT_TRUE(ShowPendingError(l.errors, shown, ""));
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0],
              "\r      Communications Error      \r\r      Error reading data from serial port:      \r"
              "      " +
                  l.device.SlavePath() + "      \r\r      Connection has been Closed      \r");
    // Offline the thread waits, and a wait is no stall however long.
    ASSERT_TRUE(WaitUntil([&] { return l.link.IoWaiting.load(); }));
    EXPECT_FALSE(l.link.IoStalled(l.link.CycleStamp.load() + 1000));
}

// A device that stops reading holds the thread inside its write; the busy
// state shows, and ClosePort still gets the thread out without a failure
// being reported.
TEST(SerialLink, CloseWhileAWriteIsStuck) {
    PtyLink l;
    const auto junk = PatternBytes(255, 4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(l.link.BusyFunction.load() == kBusyWrite && l.clock.Now() - l.link.CycleStamp.load() > 300) &&
           std::chrono::steady_clock::now() < deadline) {
        l.rings->SendText(std::span<const uint8_t>(junk.data(), junk.size()));
    }
    ASSERT_EQ(l.link.BusyFunction.load(), kBusyWrite);
    EXPECT_TRUE(l.link.TxBusy.load());

    l.driver.ClosePort();
    EXPECT_EQ(l.link.IoAckCount.load(), 0);  // the thread left the write in time
    EXPECT_EQ(l.link.LinkState.load(), kOffline);
    EXPECT_FALSE(l.port.IsOpen());
    EXPECT_EQ(l.errors.ErrorCode.load(), 0);
    EXPECT_EQ(l.link.BusyFunction.load(), kBusyNone);

    // And the port can be opened again at once.
    EXPECT_TRUE(l.driver.OpenPort(l.device.SlavePath(), 38400, 8, 0, 1));
}

}  // namespace
}  // namespace vx
