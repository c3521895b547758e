// The two byte rings: SendText's admission and wait, index wrap, the full
// receive ring, and both rings used by two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "serial/rings.h"

namespace vx {
namespace {

class RingTest : public ::testing::Test {
protected:
    std::string DrainTx() {
        std::string s;
        uint8_t b;
        while (rings.TxGet(b)) s.push_back(static_cast<char>(b));
        return s;
    }
    // SendText with the time it spent waiting on the clock.
    bool TimedSend(const std::string& s, Millis& waited) {
        const Millis start = clock.Now();
        const bool ok = rings.SendText(s);
        waited = clock.Now() - start;
        return ok;
    }

    ManualClock clock;
    ByteRings rings{clock};
};

TEST_F(RingTest, EmptyRingsHaveNothing) {
    uint8_t b = 0;
    EXPECT_FALSE(rings.RxGet(b));
    EXPECT_FALSE(rings.TxGet(b));
    EXPECT_EQ(rings.RxLevel(), 0);
    EXPECT_EQ(rings.RxFree(), ByteRings::kRxSize - 1);
}

// An empty string is admitted like any other: with fewer than 16 bytes
// waiting at once, with 16 after the full wait, then refused.
TEST_F(RingTest, EmptyStringFollowsTheSameAdmission) {
    Millis waited = 0;
    ASSERT_TRUE(rings.SendText(std::string(15, 'a')));
    EXPECT_TRUE(TimedSend("", waited));
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(rings.TxLevel(), 15);

    ASSERT_TRUE(rings.SendText("b"));  // 16 waiting now
    EXPECT_FALSE(TimedSend("", waited));
    EXPECT_GT(waited, ByteRings::kSendWaitMs);
    EXPECT_EQ(rings.TxLevel(), 16);
}

TEST_F(RingTest, ThirdLongStringWaitsThenFailsWholly) {
    const std::string a(255, 'a'), b(255, 'b'), c(255, 'c');
    Millis waited = 0;
    EXPECT_TRUE(TimedSend(a, waited));
    EXPECT_EQ(waited, 0);
    EXPECT_TRUE(TimedSend(b, waited));  // 255 waiting is fewer than 271
    EXPECT_EQ(waited, 0);
    EXPECT_FALSE(TimedSend(c, waited));
    EXPECT_GT(waited, 200);
    EXPECT_LE(waited, 200 + ByteRings::kSendPollMs);
    EXPECT_EQ(DrainTx(), a + b);  // nothing of the third
}

TEST_F(RingTest, OfflineSingleBytesStopAtSeventeen) {
    int accepted = 0;
    for (int i = 0; i < 17; ++i) accepted += rings.SendText(std::string(1, static_cast<char>('A' + i))) ? 1 : 0;
    EXPECT_EQ(accepted, 17);
    for (int i = 0; i < 3; ++i) {
        Millis waited = 0;
        EXPECT_FALSE(TimedSend("x", waited));
        EXPECT_GT(waited, 200);
    }
    EXPECT_EQ(DrainTx(), "ABCDEFGHIJKLMNOPQ");
}

TEST_F(RingTest, TxIndexWrapsAtTheEnd) {
    rings.ResetIndicesForTest(0, 16380);
    ASSERT_TRUE(rings.SendText("0123456789"));
    EXPECT_EQ(rings.TxHead(), (16380 + 10) % ByteRings::kTxSize);
    EXPECT_EQ(rings.TxLevel(), 10);
    EXPECT_EQ(DrainTx(), "0123456789");
    EXPECT_EQ(rings.TxTail(), 6);
}

TEST_F(RingTest, FullRxBufferDropsUntilOneIsRead) {
    rings.ResetIndicesForTest(ByteRings::kRxSize - 5, 0);  // the fill also wraps
    for (int32_t i = 0; i < ByteRings::kRxSize - 1; ++i) rings.RxPut(static_cast<uint8_t>(i % 251));
    EXPECT_EQ(rings.RxLevel(), ByteRings::kRxSize - 1);
    EXPECT_EQ(rings.RxFree(), 0);

    rings.RxPut(0xEE);  // dropped
    EXPECT_EQ(rings.RxLevel(), ByteRings::kRxSize - 1);

    uint8_t b = 0xFF;
    ASSERT_TRUE(rings.RxGet(b));
    EXPECT_EQ(b, 0);
    rings.RxPut(0xEE);  // stored again
    EXPECT_EQ(rings.RxLevel(), ByteRings::kRxSize - 1);

    for (int32_t i = 1; i < ByteRings::kRxSize - 1; ++i) {
        ASSERT_TRUE(rings.RxGet(b));
        ASSERT_EQ(b, static_cast<uint8_t>(i % 251)) << "at " << i;
    }
    ASSERT_TRUE(rings.RxGet(b));
    EXPECT_EQ(b, 0xEE);
    EXPECT_FALSE(rings.RxGet(b));
}

// The I/O thread keeps storing a counting sequence while the GUI side reads
// and now and then discards: every byte read after a discard continues the
// sequence without a gap of its own making.
TEST(RingThreads, DiscardRxWhileStoringKeepsLaterBytesIntact) {
    SystemClock clock;
    auto rings = std::make_unique<ByteRings>(clock);
    constexpr int kBytes = 2000000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kBytes;) {
            if (rings->RxFree() == 0) {
                std::this_thread::yield();
                continue;
            }
            rings->RxPut(static_cast<uint8_t>(i % 251));
            ++i;
        }
        done = true;
    });

    int discards = 0, runsChecked = 0;
    int previous = -1;
    uint8_t b = 0;
    for (int n = 0; !done || rings->RxLevel() > 0; ++n) {
        if (n % 5000 == 4999) {
            rings->DiscardRx();
            ++discards;
            previous = -1;  // the sequence may jump across a discard
            continue;
        }
        if (!rings->RxGet(b)) continue;
        if (previous >= 0) {
            ASSERT_EQ(b, (previous + 1) % 251) << "after " << discards << " discards";
            ++runsChecked;
        }
        previous = b;
    }
    producer.join();
    EXPECT_GT(discards, 0);
    EXPECT_GT(runsChecked, 1000);
}

// SendText on one thread, TxGet on another, as the I/O thread does: every
// byte comes out once, in order.
TEST(RingThreads, TxBytesCrossInOrder) {
    ManualClock clock;  // a refusal costs no real time; the string is offered again
    auto rings = std::make_unique<ByteRings>(clock);
    constexpr int kStrings = 4000;
    std::string received;
    std::thread consumer([&] {
        uint8_t b;
        while (received.size() < static_cast<size_t>(kStrings) * 7) {
            if (rings->TxGet(b)) received.push_back(static_cast<char>(b));
            else std::this_thread::yield();
        }
    });
    std::string sent;
    for (int i = 0; i < kStrings; ++i) {
        char s[8];
        snprintf(s, sizeof s, "%06d;", i);
        while (!rings->SendText(std::string(s, 7))) {
        }
        sent.append(s, 7);
    }
    consumer.join();
    EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace vx
