// The reconnect state machine on the manual clock against a scripted
// device: a path that comes and goes, and opens that work or are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "common/clock.h"
#include "serial/reconnect.h"
#include "support/open_errors.h"

namespace vx {
namespace {

struct ScriptedDevice {
    ManualClock& clock;
    bool present = false;
    PortIdentity identity;  // what is at the path now
    std::deque<int>
        results;  // what the next opens return; empty: they open  // what the next opens return; empty: they open
    std::vector<Millis> openedAt;
    std::vector<std::string> openedPaths;

    int Open(const Connection& t) {
        openedAt.push_back(clock.Now());
        openedPaths.push_back(t.port);
        if (results.empty()) return 0;
        const int r = results.front();
        results.pop_front();
        return r;
    }
};

struct ReconnectFixture : ::testing::Test {
    ManualClock clock;
    ScriptedDevice device{clock, false, {}, {}, {}, {}};
    std::vector<std::string> polled;
    Reconnector r{[this](const std::string& p) {
                      polled.push_back(p);
                      return device.present;
                  },
                  [this](const Connection& t) { return device.Open(t); },
                  [this](const std::string&) { return device.identity; }};
    const Connection target{"/dev/serial/by-id/usb-Board-if00", 115200, "8-N-1", FlowControl::RtsCts};

    // Ticks every 15 ms, like the receive tick, for ms; true when the link
    // came back meanwhile.
    bool Run(Millis ms) {
        const Millis end = clock.Now() + ms;
        bool back = false;
        while (clock.Now() < end) {
            clock.Advance(15);
            back = r.Tick(clock.Now()) || back;
        }
        return back;
    }
};

TEST_F(ReconnectFixture, DeviceGoneThenBackOpensAfterTheSettleTime) {
    r.Start(target, clock.Now());
    EXPECT_FALSE(Run(5000));
    EXPECT_EQ(r.CurrentState(), Reconnector::State::WaitingForPath);
    EXPECT_TRUE(device.openedAt.empty());
    // Polled, not on every tick: about every 100 ms.
    EXPECT_GE(polled.size(), 45u);
    EXPECT_LE(polled.size(), 55u);

    device.present = true;
    const Millis appeared = clock.Now();
    ASSERT_TRUE(Run(1000));
    ASSERT_EQ(device.openedAt.size(), 1u);
    const Millis delay = device.openedAt[0] - appeared;
    EXPECT_GE(delay, Reconnector::kSettleMs);
    EXPECT_LE(delay, Reconnector::kSettleMs + Reconnector::kPollMs + 15);
    EXPECT_EQ(device.openedPaths[0], target.port);  // the name chosen, not what it points at
    EXPECT_FALSE(r.Waiting());
    EXPECT_FALSE(Run(2000));
    EXPECT_EQ(device.openedAt.size(), 1u);  // idle once back
}

TEST_F(ReconnectFixture, APathStillThereIsOpenedWithoutWaitingForItToGo) {
    device.present = true;
    r.Start(target, clock.Now());
    EXPECT_TRUE(Run(600));
    EXPECT_EQ(device.openedAt.size(), 1u);
}

TEST_F(ReconnectFixture, RefusedOpensAreRetriedASecondApartThenItWaitsForARePlug) {
    device.present = true;
    device.results.assign(Reconnector::kMaxRefusedOpens + 3, EACCES);
    r.Start(target, clock.Now());
    EXPECT_FALSE(Run(20000));
    ASSERT_EQ(device.openedAt.size(), static_cast<size_t>(Reconnector::kMaxRefusedOpens));
    for (size_t i = 1; i < device.openedAt.size(); ++i) {
        EXPECT_GE(device.openedAt[i] - device.openedAt[i - 1], Reconnector::kRetryMs);
        EXPECT_LE(device.openedAt[i] - device.openedAt[i - 1], Reconnector::kRetryMs + 15);
    }
    EXPECT_EQ(r.CurrentState(), Reconnector::State::WaitingForGone);
    EXPECT_EQ(r.LastError(), EACCES);

    // Unplugged and plugged in again: a fresh round, and this time it opens.
    device.present = false;
    device.results.clear();
    EXPECT_FALSE(Run(500));
    device.present = true;
    EXPECT_TRUE(Run(1000));
    EXPECT_EQ(device.openedAt.size(), static_cast<size_t>(Reconnector::kMaxRefusedOpens) + 1);
}

TEST_F(ReconnectFixture, BusyThenFreeOpensOnTheRetry) {
    device.present = true;
    device.results = {EBUSY, EACCES};
    r.Start(target, clock.Now());
    EXPECT_TRUE(Run(3000));
    EXPECT_EQ(device.openedAt.size(), 3u);
}

TEST_F(ReconnectFixture, ANodeThatOutlivedItsDeviceSendsItBackToWaiting) {
    device.present = true;
    device.results = test::GoneDeviceErrors();
    r.Start(target, clock.Now());
    EXPECT_FALSE(Run(400));
    EXPECT_EQ(r.CurrentState(), Reconnector::State::WaitingForPath);
    // Still there: each try comes after a poll and the settle time again.
    EXPECT_TRUE(Run(1200));
    ASSERT_EQ(device.openedAt.size(), 3u);
    EXPECT_GE(device.openedAt[1] - device.openedAt[0], Reconnector::kSettleMs);
}

TEST_F(ReconnectFixture, APathThatVanishesDuringTheSettleTimeIsNotOpened) {
    r.Start(target, clock.Now());
    device.present = true;
    Run(120);
    device.present = false;
    EXPECT_FALSE(Run(1000));
    EXPECT_TRUE(device.openedAt.empty());
    EXPECT_EQ(r.CurrentState(), Reconnector::State::WaitingForPath);
}

TEST_F(ReconnectFixture, StoppingEndsTheWaitingForGood) {
    // A disconnect on purpose, or Ctrl+Space while waiting.
    r.Start(target, clock.Now());
    Run(1000);
    r.Stop();
    device.present = true;
    EXPECT_FALSE(Run(5000));
    EXPECT_TRUE(device.openedAt.empty());
    EXPECT_FALSE(r.Waiting());
    // Stopped while an open was due.
    r.Start(target, clock.Now());
    Run(150);
    ASSERT_EQ(r.CurrentState(), Reconnector::State::Opening);
    r.Stop();
    EXPECT_FALSE(Run(2000));
    EXPECT_TRUE(device.openedAt.empty());
}

PortIdentity Usb(std::string serial, std::string interface = "00") {
    PortIdentity id;
    id.kind = PortIdentity::Kind::Usb;
    id.vendorId = "2e8a";
    id.productId = "000a";
    id.serial = std::move(serial);
    id.interface = std::move(interface);
    return id;
}

// The path comes back with another device behind it: nothing opens while
// it is there; when it goes and the right one comes, that one opens.
TEST_F(ReconnectFixture, AStrangerAtThePathIsNeverOpened) {
    const PortIdentity board = Usb("E6605838");
    r.Start(target, clock.Now(), board);
    device.present = true;
    device.identity = Usb("0BADC0DE");
    Run(3000);
    EXPECT_TRUE(device.openedAt.empty());
    EXPECT_EQ(r.CurrentState(), Reconnector::State::StrangerThere);

    device.present = false;
    Run(200);
    EXPECT_EQ(r.CurrentState(), Reconnector::State::WaitingForPath);
    device.present = true;
    device.identity = board;
    EXPECT_TRUE(Run(Reconnector::kSettleMs + Reconnector::kPollMs + 30));
    EXPECT_EQ(device.openedAt.size(), 1u);
}

// The device's identity settles after its path appears (sysfs filled in
// late): it is asked again until the open is due, and again while waiting.
TEST_F(ReconnectFixture, TheIdentityIsAskedAtTheMomentOfTheOpen) {
    const PortIdentity board = Usb("E6605838");
    r.Start(target, clock.Now(), board);
    device.present = true;
    device.identity = {};
    Run(Reconnector::kSettleMs + 2 * Reconnector::kPollMs);
    EXPECT_EQ(r.CurrentState(), Reconnector::State::StrangerThere);
    device.identity = board;
    EXPECT_TRUE(Run(Reconnector::kSettleMs + 2 * Reconnector::kPollMs));
}

// Which devices count as the one that went away.
TEST(PortIdentities, WhatCountsAsTheSameDevice) {
    using Kind = PortIdentity::Kind;
    PortIdentity fixedA = PortIdentity::OfKind(Kind::Fixed);
    fixedA.location = "devices/pnp0/00:01/tty/ttyS0";
    PortIdentity fixedB = fixedA;
    fixedB.location = "devices/pnp0/00:02/tty/ttyS1";
    PortIdentity otherModel = Usb("E6605838");
    otherModel.productId = "0005";
    const PortIdentity named = PortIdentity::OfKind(Kind::ChosenName);
    const PortIdentity pty = PortIdentity::OfKind(Kind::PseudoTerminal);
    const struct {
        const char* what;
        PortIdentity opened, now;
        PortMatch match;
    } cases[] = {
        {"same USB board", Usb("E6605838"), Usb("E6605838"), PortMatch::Same},
        {"another board of the model", Usb("E6605838"), Usb("E6605839"), PortMatch::Stranger},
        {"another model", Usb("E6605838"), otherModel, PortMatch::Stranger},
        {"another interface of the board", Usb("E6605838", "00"), Usb("E6605838", "02"), PortMatch::Stranger},
        {"a pty where the board was", Usb("E6605838"), pty, PortMatch::Stranger},
        {"a pty after a pty", pty, pty, PortMatch::Stranger},
        {"the machine's own port", fixedA, fixedA, PortMatch::Same},
        {"another of the machine's ports", fixedA, fixedB, PortMatch::Stranger},
        {"a chosen name, whatever is behind it", named, pty, PortMatch::Same},
        {"nothing known", PortIdentity{}, PortIdentity{}, PortMatch::Stranger},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchPort(c.opened, c.now), c.match) << c.what;
}

// Each platform's own error numbers: on Windows a port another program
// holds (ERROR_ACCESS_DENIED, 5, EIO's number on POSIX) is busy, not gone.
TEST(ReconnectErrors, WhatAFailedOpenMeans) {
    for (const test::OpenErrorCase& c : test::OpenErrorCases())
        EXPECT_EQ(ClassifyOpenError(c.error), c.meaning) << c.error;
    EXPECT_TRUE(IsLinkFailureCode(101));
    EXPECT_TRUE(IsLinkFailureCode(106));
    EXPECT_FALSE(IsLinkFailureCode(10));
    EXPECT_FALSE(IsLinkFailureCode(0));
}

}  // namespace
}  // namespace vx
