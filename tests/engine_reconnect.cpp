// The reconnect state machine on the manual clock against a scripted
// device: a path that comes and goes, and opens that work or are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "common/clock.h"
#include "serial/reconnect.h"

namespace vx {
namespace {

struct ScriptedDevice {
    ManualClock& clock;
    bool present = false;
    std::deque<int> results;  // what the next opens return; empty: they open
    std::vector<Millis> openedAt;
    std::vector<std::string> openedPaths;

    int Open(const ConnectTarget& t) {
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
    ScriptedDevice device{clock, false, {}, {}, {}};
    std::vector<std::string> polled;
    Reconnector r{[this](const std::string& p) {
                      polled.push_back(p);
                      return device.present;
                  },
                  [this](const ConnectTarget& t) { return device.Open(t); }};
    const ConnectTarget target{"/dev/serial/by-id/usb-Board-if00", 115200, "8-N-1", FlowControl::RtsCts};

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
    device.results = {ENODEV, ENOENT};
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

TEST(ReconnectErrors, WhatAFailedOpenMeans) {
    struct Case {
        int error;
        OpenRefusal meaning;
    };
    for (const Case c :
         {Case{ENOENT, OpenRefusal::Gone}, Case{ENODEV, OpenRefusal::Gone}, Case{ENXIO, OpenRefusal::Gone},
          Case{EIO, OpenRefusal::Gone}, Case{EACCES, OpenRefusal::Refused}, Case{EPERM, OpenRefusal::Refused},
          Case{EBUSY, OpenRefusal::Refused}, Case{EINVAL, OpenRefusal::Refused}})
        EXPECT_EQ(ClassifyOpenError(c.error), c.meaning) << c.error;
    EXPECT_TRUE(IsLinkFailureCode(101));
    EXPECT_TRUE(IsLinkFailureCode(106));
    EXPECT_FALSE(IsLinkFailureCode(10));
    EXPECT_FALSE(IsLinkFailureCode(0));
}

}  // namespace
}  // namespace vx
