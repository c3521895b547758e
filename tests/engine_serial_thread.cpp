// The I/O thread's cycle against a scripted port (stepped by hand on a
// manual clock), the pause handshake against a running thread, and the
// bell pacing thread.
#include <atomic>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "support/engine_serial_fixtures.h"
#include "serial/bell_thread.h"
#include "serial/deferred_errors.h"
#include "serial/link_state.h"
#include "serial/rings.h"
#include "serial/serial_thread.h"

namespace vx {
namespace {

using test::FakePort;
using test::WaitUntil;

template <typename ClockType>
struct ThreadRig {
    ThreadRig() {
        link.SetOnlinePortName("/dev/ttyACM3");
        link.PortName = "/dev/ttyACM3";
        port.open = true;
    }
    void GoOnline() { link.LinkState.store(kOnline); }
    std::string TakeRx() {
        std::string s;
        uint8_t b;
        while (rings->RxGet(b)) s.push_back(static_cast<char>(b));
        return s;
    }

    ClockType clock;
    FakePort port;
    std::unique_ptr<ByteRings> rings = std::make_unique<ByteRings>(clock);
    LinkStatus link;
    ErrorSlot errors;
    ArrivalSignal arrivals;
    SerialIoThread io{clock, port, *rings, link, errors, &arrivals};
};

using SteppedRig = ThreadRig<ManualClock>;

TEST(SerialThreadCycle, OfflineCycleTouchesNoPort) {
    SteppedRig r;
    r.rings->SendText("queued while offline");
    r.port.Receive("waiting");
    r.link.IoAckCount = 2;
    const Millis t0 = r.clock.Now();
    r.io.RunCycle();
    EXPECT_EQ(r.link.CycleStamp.load(), t0);
    EXPECT_EQ(r.clock.Now(), t0 + 20);
    EXPECT_EQ(r.link.IoAckCount.load(), 1);
    for (int c = 0; c < FakePort::kCallCount; ++c) EXPECT_EQ(r.port.Calls(FakePort::Call(c)), 0);
    EXPECT_EQ(r.rings->TxLevel(), 20);  // stays for the next open
}

TEST(SerialThreadCycle, MovesBytesBothWaysInChunks) {
    SteppedRig r;
    r.GoOnline();
    const std::string rx = std::string(600, 'r') + "end";
    r.port.Receive(rx);
    const std::string a(255, 'a'), b(255, 'b');
    ASSERT_TRUE(r.rings->SendText(a));
    ASSERT_TRUE(r.rings->SendText(b));
    r.clock.Advance(5);
    const Millis t0 = r.clock.Now();
    r.io.RunCycle();
    EXPECT_EQ(r.TakeRx(), rx);
    EXPECT_EQ(r.port.Written(), a + b);
    EXPECT_EQ(r.port.writeSizes, (std::vector<int32_t>{250, 250, 10}));
    EXPECT_EQ(r.link.RxStamp.load(), t0);
    EXPECT_EQ(r.link.TxStamp.load(), t0);
    EXPECT_EQ(r.clock.Now(), t0 + 20);  // nothing took time: the whole 20 ms sleep
    EXPECT_FALSE(r.link.RxBusy.load());
    EXPECT_FALSE(r.link.TxBusy.load());
    EXPECT_EQ(r.link.BusyFunction.load(), kBusyNone);
}

TEST(SerialThreadCycle, CountsPendingLinesDownToZero) {
    SteppedRig r;
    r.GoOnline();
    r.link.PendingLines = 2;
    r.port.Receive("one\ntwo\nthree\n\n");
    r.io.RunCycle();
    EXPECT_EQ(r.link.PendingLines.load(), 0);
    EXPECT_EQ(r.TakeRx(), "one\ntwo\nthree\n\n");
}

// RxBuffer with no room: the thread leaves the rest in the driver's queue
// instead of reading and dropping it, and takes it once there is room.
TEST(SerialThreadCycle, FullRxBufferLeavesBytesInTheDriver) {
    SteppedRig r;
    r.GoOnline();
    const std::string filler(ByteRings::kRxSize - 1 - 100, 'f');
    for (char c : filler) r.rings->RxPut(static_cast<uint8_t>(c));
    const auto pattern = test::PatternBytes(1000, 7);
    const std::string incoming(pattern.begin(), pattern.end());
    r.port.Receive(incoming);

    r.io.RunCycle();
    EXPECT_EQ(r.rings->RxFree(), 0);
    EXPECT_EQ(r.port.Queued(), 900u);
    r.io.RunCycle();  // still no room: nothing read
    EXPECT_EQ(r.port.Queued(), 900u);

    std::string got = r.TakeRx();
    r.io.RunCycle();
    got += r.TakeRx();
    EXPECT_EQ(r.port.Queued(), 0u);
    EXPECT_EQ(got, filler + incoming);
}

struct FailureCase {
    FakePort::Call call;
    bool throws;
    int32_t code;
};

TEST(SerialThreadCycle, FailingCallTakesTheLinkDown) {
    const FailureCase cases[] = {
        {FakePort::kQueued, false, 101}, {FakePort::kQueued, true, 102}, {FakePort::kRead, false, 103},
        {FakePort::kRead, true, 104},    {FakePort::kWrite, false, 105}, {FakePort::kWrite, true, 106},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.code);
        SteppedRig r;
        r.GoOnline();
        r.port.Receive("x");
        ASSERT_TRUE(r.rings->SendText("y"));
        r.port.script[c.call] = {-1, 5, c.throws};
        r.io.RunCycle();
        EXPECT_EQ(r.link.LinkState.load(), kOffline);
        EXPECT_EQ(r.errors.ErrorCode.load(), c.code);
        EXPECT_EQ(r.errors.ErrorData[0].load(), c.throws ? 0 : 5);
        EXPECT_STREQ(r.errors.ErrorPortName, "/dev/ttyACM3");
        EXPECT_FALSE(r.port.open.load());
        EXPECT_EQ(r.port.closes.load(), 1);
        EXPECT_EQ(r.link.BusyFunction.load(), kBusyNone);
        EXPECT_EQ(r.link.PortName, "/dev/ttyACM3");  // left for the user to see
        // Offline now: the next cycle makes no call at all.
        const int calls = r.port.Calls(c.call);
        r.io.RunCycle();
        EXPECT_EQ(r.port.Calls(c.call), calls);
    }
}

// A call that fails after the GUI thread took the link down is that close
// at work, not a failure of the link.
TEST(SerialThreadCycle, FailureAfterCloseIsNotReported) {
    SteppedRig r;
    r.GoOnline();
    r.port.Receive("x");
    // ClosePort runs while the thread is inside the read, which then fails.
    r.port.readHook = [&] { r.link.LinkState.store(kOffline); };
    r.port.script[FakePort::kRead] = {-1, 125, false};
    r.io.RunCycle();
    EXPECT_EQ(r.errors.ErrorCode.load(), 0);
    EXPECT_EQ(r.port.closes.load(), 0);
}

using LiveRig = ThreadRig<SystemClock>;

// The thread spends every cycle in slow reads; PauseIo still returns with
// the handshake complete, and from then on the thread leaves port and
// rings alone until ResumeIo.
// A port that can wait: the thread sleeps on it instead of its clock, watches
// the port only online and its bytes only while RxBuffer has room, cycles at
// the old pace while someone waits for acknowledgements, and is woken by
// SendText and by the wait for its acknowledgement.
TEST(SerialThreadWait, WaitsOnThePortForWhatItCanTake) {
    SteppedRig r;
    r.port.canWait = true;
    using W = FakePort::WaitCall;
    const Millis t0 = r.clock.Now();
    r.io.RunCycle();  // offline
    r.GoOnline();
    r.io.RunCycle();
    r.rings->ResetIndicesForTest(0, 0);
    const std::string fill(ByteRings::kRxSize - 1, 'f');
    r.rings->RxPutSpan(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fill.data()), fill.size()));
    r.io.RunCycle();  // RxBuffer full
    r.rings->DiscardRx();
    r.link.IoAckCount = 3;
    r.io.RunCycle();  // someone waits for the thread
    EXPECT_EQ(r.port.waits,
              (std::vector<W>{{-1, false, false}, {-1, true, true}, {20, true, false}, {20, true, true}}));
    EXPECT_EQ(r.clock.Now(), t0);  // no clock sleeps

    const int before = r.port.wakes.load();
    ASSERT_TRUE(r.rings->SendText("k"));
    EXPECT_EQ(r.port.wakes.load(), before + 1);
    r.link.WaitForAck(r.clock);
    EXPECT_EQ(r.port.wakes.load(), before + 2);
}

// The link counts as stalled only when the thread is at work and its last
// stamp is more than 300 ms old; a waiting thread stamps nothing.
TEST(SerialThreadWait, StallNeedsAThreadAtWork) {
    struct Case {
        bool waiting;
        Millis age;
        bool stalled;
    };
    for (const Case c :
         {Case{false, 300, false}, Case{false, 301, true}, Case{true, 301, false}, Case{true, 600000, false}}) {
        LinkStatus link;
        link.CycleStamp = 1000;
        link.IoWaiting = c.waiting;
        EXPECT_EQ(link.IoStalled(1000 + c.age), c.stalled) << c.waiting << " " << c.age;
    }
}

// Delivered bytes are announced once until the GUI side takes the notice.
TEST(SerialThreadWait, ArrivalsAreCoalescedUntilTaken) {
    SteppedRig r;
    int posted = 0;
    r.arrivals.SetPoster([&] { ++posted; });
    r.GoOnline();
    r.io.RunCycle();
    EXPECT_EQ(posted, 0);  // nothing arrived
    r.port.Receive("ab");
    r.io.RunCycle();
    r.port.Receive("cd");
    r.io.RunCycle();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(r.arrivals.Take());
    r.port.Receive("e");
    r.io.RunCycle();
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(r.TakeRx(), "abcde");
}

TEST(SerialThreadPause, PauseWhileBusyWaitsForIdleCycles) {
    LiveRig r;
    r.port.readHook = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        r.port.Receive(std::string(300, 'z'));
    };
    r.port.Receive(std::string(300, 'z'));
    r.GoOnline();
    ASSERT_TRUE(r.io.Start());
    ASSERT_TRUE(WaitUntil([&] { return r.port.Calls(FakePort::kRead) > 5; }));

    const auto start = std::chrono::steady_clock::now();
    r.link.PauseIo(r.clock);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.link.IoAckCount.load(), 0);
    EXPECT_GE(took, std::chrono::milliseconds(40));  // at least two idle cycles

    const int reads = r.port.Calls(FakePort::kRead);
    const int32_t level = r.rings->RxLevel();
    const Millis stamp = r.link.CycleStamp.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(r.port.Calls(FakePort::kRead), reads);
    EXPECT_EQ(r.rings->RxLevel(), level);
    EXPECT_EQ(r.link.CycleStamp.load(), stamp);  // not updated while paused
    EXPECT_FALSE(r.link.RxBusy.load());

    r.link.ResumeIo();
    EXPECT_TRUE(WaitUntil([&] { return r.port.Calls(FakePort::kRead) > reads; }));
    EXPECT_TRUE(r.io.StopForTest());
}

// A thread stuck inside a port call: PauseIo gives up after 300 ms; once the
// call returns, the thread finishes its cycle and idles.
TEST(SerialThreadPause, PauseGivesUpOnAStuckCall) {
    LiveRig r;
    std::atomic<bool> release{false};
    r.port.readHook = [&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    r.port.Receive("x");
    r.GoOnline();
    ASSERT_TRUE(r.io.Start());
    ASSERT_TRUE(WaitUntil([&] { return r.link.BusyFunction.load() == kBusyRead; }));
    EXPECT_TRUE(r.link.RxBusy.load());

    const auto start = std::chrono::steady_clock::now();
    r.link.PauseIo(r.clock);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(r.link.IoAckCount.load(), 3);
    EXPECT_EQ(r.link.BusyFunction.load(), kBusyRead);
    EXPECT_GT(r.clock.Now() - r.link.CycleStamp.load(), 300);  // what the busy test sees

    release = true;
    EXPECT_TRUE(WaitUntil([&] { return r.link.IoAckCount.load() == 0; }));
    EXPECT_FALSE(r.link.RxBusy.load());
    EXPECT_EQ(r.TakeRx(), "x");
    r.link.ResumeIo();
    EXPECT_TRUE(r.io.StopForTest());
}

// Ten BELs: cut to four at once, then one taken a second, the bell rung as
// each second begins.
TEST(SerialBells, TenBelsRingFourTimesOneASecond) {
    ManualClock clock;
    std::atomic<uint8_t> bellCount{0};
    struct Ring {
        Millis at;
        uint8_t pending;
    };
    std::vector<Ring> rings;
    std::atomic<int> rung{0};
    BellThread bells(clock, bellCount, [&] {
        rings.push_back({clock.Now(), bellCount.load()});
        ++rung;
    });
    const Millis start = clock.Now();
    ASSERT_TRUE(bells.Start());
    ASSERT_TRUE(WaitUntil([&] { return clock.Now() > start + 300; }));  // idling

    bellCount = 10;
    const Millis setAt = clock.Now();  // read after the store
    ASSERT_TRUE(WaitUntil([&] { return bellCount.load() == 0; }));
    const Millis drainedAt = clock.Now();
    ASSERT_TRUE(WaitUntil([&] { return clock.Now() > drainedAt + 5000; }));  // and quiet after
    ASSERT_TRUE(bells.StopForTest());

    ASSERT_EQ(rings.size(), 4u);
    EXPECT_LE(rings[0].at, setAt + 100);
    EXPECT_EQ(rings[0].pending, 4);
    for (size_t i = 1; i < rings.size(); ++i) {
        EXPECT_EQ(rings[i].at - rings[i - 1].at, 1000);
        EXPECT_EQ(rings[i].pending, 4 - i);
    }
}

TEST(SerialBells, BellsArrivingMeanwhileStayCapped) {
    ManualClock clock;
    std::atomic<uint8_t> bellCount{3};
    BellThread bells(clock, bellCount);
    bells.RunCycle();  // rings one, a second passes, takes it
    EXPECT_EQ(bellCount.load(), 2);
    bellCount = 16;
    bells.RunCycle();
    EXPECT_EQ(bellCount.load(), 3);
    const Millis t = clock.Now();
    bellCount = 0;
    bells.RunCycle();
    EXPECT_EQ(clock.Now() - t, 100);
}

}  // namespace
}  // namespace vx
