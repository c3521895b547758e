// The byte monitor: the I/O thread's tap, the monitor's bounded dump and its
// text, and a session that shows what went over its port in both directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_serial_fixtures.h"
#include "serial/byte_monitor.h"
#include "serial/byte_tap.h"
#include "serial/offline_port.h"
#include "serial/serial_thread.h"
#include "session/session.h"
#include "support/session_probe.h"
#include "support/transfer_host.h"
#include "transfer/xmodem_block.h"

namespace vx::test {
namespace {

// Follows serial bytes from the I/O thread to the dump a user reads, first stage by stage and then
// through a whole session. A fake port feeds cycles that the tests run by hand, the tap keeps
// stamped copies of the traffic, and the monitor turns stamped chunks into headings and hex lines
// within a byte limit. Time comes from a manual clock or from stamps the tests pass in, so order
// and headings can be compared exactly. Recording has to be switched on, or the session's monitor
// opened, before anything is kept.
struct TappedChunk {
    TapDirection direction;
    Millis stamp;
    std::string bytes;
    bool operator==(const TappedChunk&) const = default;
};

// Empties the tap: what one call returns is not returned by the next. The bytes are copied into
// strings so that whole lists compare by value.
std::vector<TappedChunk> TakeAll(ByteTap& tap) {
    std::vector<TappedChunk> out;
    tap.Take([&](TapDirection d, Millis stamp, std::span<const uint8_t> b) {
        out.push_back({d, stamp, std::string(b.begin(), b.end())});
    });
    return out;
}

// The span points into the caller's string and owns nothing. A temporary string is fine as an
// argument, since it lives until the full call expression ends, but the span must not be stored
// beyond that.
std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct TapRig {
    TapRig() {
        link.SetOnlinePortName("/dev/ttyACM3");
        port.open = true;
        link.LinkState.store(kOnline);
    }
    ManualClock clock;
    FakePort port;
    std::unique_ptr<ByteRings> rings = std::make_unique<ByteRings>(clock);
    LinkStatus link;
    ErrorSlot errors;
    ArrivalSignal arrivals;
    ByteTap tap;
    // Declared last because it is built from the members above; it is also destroyed first, while
    // they still exist. The tests step it with RunCycle on their own thread.
    SerialIoThread io{clock, port, *rings, link, errors, &arrivals, &tap};
};

TEST(ByteTapThread, RecordsReadsAndWritesInOrderOnlyWhileOn) {
    TapRig r;
    r.port.Receive("before");
    r.io.RunCycle();
    EXPECT_TRUE(TakeAll(r.tap).empty());  // off: nothing copied

    r.tap.SetOn(true);
    // The explicit length is needed because the literal starts with a zero byte, where a plain C
    // string would end. That makes 305 bytes in all, which one cycle reads as 250 and 55.
    const std::string rx = std::string("\0\x1b[2J", 5) + std::string(300, 'r');
    r.port.Receive(rx);
    ASSERT_TRUE(r.rings->SendText("LIST\r"));
    const Millis t0 = r.clock.Now();
    r.io.RunCycle();
    const std::vector<TappedChunk> chunks = TakeAll(r.tap);
    // Reads of at most 250 bytes, then the write, each with its stamp.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], (TappedChunk{TapDirection::Received, t0, rx.substr(0, 250)}));
    EXPECT_EQ(chunks[1], (TappedChunk{TapDirection::Received, t0, rx.substr(250)}));
    EXPECT_EQ(chunks[2], (TappedChunk{TapDirection::Sent, t0, "LIST\r"}));
    EXPECT_EQ(r.tap.Lost(), 0u);
}

TEST(ByteTapThread, WrittenBytesWakeTheGuiSideOnlyWhileTapped) {
    TapRig r;
    int notices = 0;
    // Neither cycle has anything to receive, so a notice can only come from the write.
    r.arrivals.SetPoster([&] { ++notices; });
    ASSERT_TRUE(r.rings->SendText("a"));
    r.io.RunCycle();
    EXPECT_EQ(notices, 0);
    r.tap.SetOn(true);
    ASSERT_TRUE(r.rings->SendText("b"));
    r.io.RunCycle();
    EXPECT_EQ(notices, 1);
}

// Nobody takes what the tap holds: it fills, drops and counts, and the
// terminal still gets every byte.
TEST(ByteTapThread, AFullTapLosesItsCopyNotTheTerminalsBytes) {
    TapRig r;
    r.tap.SetOn(true);
    std::string all;
    for (int round = 0; round < 60; ++round) {
        // An eighth of the receive ring a round, 60 rounds: seven and a half rings' worth in all.
        // The letter changes with the round.
        r.port.Receive(std::string(ByteRings::kRxSize / 8, static_cast<char>('a' + round % 26)));
        // The terminal drains after every cycle; the tap is never taken.
        int32_t queued = 0;
        // One cycle need not empty the port, so cycles and draining alternate until the port
        // reports nothing queued. Draining inside the loop keeps room in the receive ring.
        do {
            r.io.RunCycle();
            uint8_t b;
            while (r.rings->RxGet(b)) all.push_back(static_cast<char>(b));
            r.port.QueuedCount(queued);
        } while (queued > 0);
    }
    EXPECT_EQ(all.size(), 60u * (ByteRings::kRxSize / 8));
    EXPECT_GT(r.tap.Lost(), 0u);
    size_t kept = 0;
    for (const TappedChunk& c : TakeAll(r.tap)) kept += c.bytes.size();
    // Nothing is sent here, so each received byte is either still in the tap or in its loss count,
    // with none missing or counted twice.
    EXPECT_EQ(kept + r.tap.Lost(), all.size());
}

TEST(ByteTap, ChunksComeBackWholeAcrossTheRingsEnd) {
    ByteTap tap;
    tap.SetOn(true);
    // Sizes that put headers and payloads across the end of the ring.
    const std::vector<size_t> sizes = {1, 250, 4095, 4096, 4097, 17, 9000, 3};
    std::vector<TappedChunk> expected;
    for (int round = 0; round < 200; ++round) {
        for (size_t n : sizes) {
            std::string bytes(n, '\0');
            // As 7 and 256 share no factor, the pattern runs through all 256 values before it
            // repeats, and the round shifts it. A payload read back from the wrong place in the
            // ring would therefore not match.
            for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(round)) & 0xFF);
            const auto dir = round % 2 ? TapDirection::Sent : TapDirection::Received;
            tap.Record(dir, round, Bytes(bytes));
            // What is longer than a chunk comes back in chunk-sized pieces.
            for (size_t at = 0; at < n; at += ByteTap::kMaxChunk)
                expected.push_back({dir, round, bytes.substr(at, ByteTap::kMaxChunk)});
        }
        // Taken at rounds 4, 9 and so on up to 199, so the last batch is compared too. Between two
        // takes the tap must hold five rounds of 21,559 payload bytes, 107,795 in all, without
        // losing any.
        if (round % 5 == 4) {
            ASSERT_EQ(TakeAll(tap), expected) << "round " << round;
            expected.clear();
        }
    }
    EXPECT_EQ(tap.Lost(), 0u);
}

TEST(ByteTap, StartingAgainForgetsWhatTheLastRecordingLeft) {
    ByteTap tap;
    tap.Record(TapDirection::Received, 1, Bytes("off"));
    tap.SetOn(true);
    tap.Record(TapDirection::Received, 2, Bytes("first"));
    tap.SetOn(false);
    tap.Record(TapDirection::Received, 3, Bytes("off again"));
    // "first" was recorded while the tap was on but never taken; switching on again discards it.
    // The two "off" chunks were never recorded, which leaves only "second".
    tap.SetOn(true);
    tap.Record(TapDirection::Sent, 4, Bytes("second"));
    EXPECT_EQ(TakeAll(tap), (std::vector<TappedChunk>{{TapDirection::Sent, 4, "second"}}));
}

// ------------------------------------------------------------ the dump

TEST(ByteMonitorText, HeadingAndDumpLines) {
    // 2026-12-21 14:03:07.123 as local wall time.
    const Millis wall = 1797861787123;
    EXPECT_EQ(MonitorHeading(TapDirection::Received, wall, 5), "14:03:07.123  rx  5 bytes");
    EXPECT_EQ(MonitorHeading(TapDirection::Sent, wall, 1), "14:03:07.123  tx  1 byte");
    struct Case {
        std::string bytes;
        size_t offset;
        std::string line;
    };
    // The first case gives its length because it starts with a zero byte. Short lines are padded
    // so the text column stays in place, and bytes outside printable ASCII, 7f included, show as
    // dots while a space stays a space.
    const Case cases[] = {
        {std::string("\0\x1b[2JHi\r\n", 9), 0, "  0000  00 1b 5b 32 4a 48 69 0d  0a                       ..[2JHi.."},
        {"0123456789abcdef", 16, "  0010  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef"},
        {"\x7f\x80\xff ~", 0x1230, "  1230  7f 80 ff 20 7e                                    ... ~"},
    };
    for (const Case& c : cases) EXPECT_EQ(MonitorDumpLine(c.offset, Bytes(c.bytes)), c.line);
}

TEST(ByteMonitorText, ChunksInArrivalOrderSixteenBytesALine) {
    ByteMonitor m;
    const Millis wall = 1797861787123;
    m.Append(TapDirection::Sent, wall, Bytes("RUN\r"));
    m.Append(TapDirection::Received, wall + 40, Bytes(std::string(17, 'x')));
    EXPECT_EQ(m.Text(),
              "14:03:07.123  tx  4 bytes\n"
              "  0000  52 55 4e 0d                                       RUN.\n"
              "14:03:07.163  rx  17 bytes\n"
              "  0000  78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx\n"
              "  0010  78                                                x\n");
    // One heading and one dump line for the 4 bytes sent, then a heading and two dump lines for
    // the 17 received, since the last byte passes the sixteen a line holds.
    EXPECT_EQ(m.EndLine() - m.FirstLine(), 5u);
    EXPECT_EQ(m.LineDirection(m.FirstLine() + 1), TapDirection::Sent);
    EXPECT_EQ(m.LineDirection(m.FirstLine() + 2), TapDirection::Received);
}

// A paced board's bytes, each its own read a millisecond or two apart,
// read as one chunk under one heading; a pause, the other direction, or a
// clock that went back starts a new one.
TEST(ByteMonitorText, ChunksThatFollowWithinAFewMillisecondsShareAHeading) {
    ByteMonitor m;
    const Millis wall = 1797861787123;
    Millis t = wall;
    // The stamps run from .125 to .139, longer than the gap allowed, yet stay one group: the gap
    // is measured from the previous bytes, not from the heading.
    for (char c : std::string("READY.\r\n")) m.Append(TapDirection::Received, t += 2, Bytes(std::string(1, c)));
    m.Append(TapDirection::Sent, t += 1, Bytes("L"));
    // Exactly the gap still joins, one millisecond more does not. With the 5 ms that the headings
    // below imply, "L" is at .140, "IST" at .145 and "10 " at .151 under a new heading.
    m.Append(TapDirection::Sent, t += ByteMonitor::kGroupGapMs, Bytes("IST\r"));
    m.Append(TapDirection::Received, t += ByteMonitor::kGroupGapMs + 1, Bytes("10 "));
    m.Append(TapDirection::Received, t += ByteMonitor::kGroupGapMs + 1, Bytes("PRINT"));
    m.Append(TapDirection::Received, t - 20, Bytes("!"));
    EXPECT_EQ(m.Text(),
              "14:03:07.125  rx  8 bytes\n"
              "  0000  52 45 41 44 59 2e 0d 0a                           READY...\n"
              "14:03:07.140  tx  5 bytes\n"
              "  0000  4c 49 53 54 0d                                    LIST.\n"
              "14:03:07.151  rx  3 bytes\n"
              "  0000  31 30 20                                          10 \n"
              "14:03:07.157  rx  5 bytes\n"
              "  0000  50 52 49 4e 54                                    PRINT\n"
              "14:03:07.137  rx  1 byte\n"
              "  0000  21                                                !\n");
    EXPECT_EQ(m.ChunkCount(), 5u);
    EXPECT_EQ(m.HeldBytes(), 22u);
    // A group past 16 bytes goes on to its next dump line.
    ByteMonitor g;
    for (int i = 0; i < 20; ++i) g.Append(TapDirection::Received, wall + i, Bytes("x"));
    EXPECT_EQ(g.ChunkCount(), 1u);
    EXPECT_EQ(g.EndLine() - g.FirstLine(), 3u);
    EXPECT_EQ(g.LineText(g.FirstLine()), "14:03:07.123  rx  20 bytes");
}

TEST(ByteMonitorLimit, OldestChunksGoAndAreCounted) {
    ByteMonitor m(100);
    // Stamps 100 ms apart keep the chunks from joining into one group. A fourth chunk would make
    // 120 bytes, so from then on each append pushes out the oldest chunk whole.
    for (int i = 0; i < 10; ++i)
        m.Append(TapDirection::Received, i * 100, Bytes(std::string(30, static_cast<char>('a' + i))));
    // Three chunks of 30 fit in 100 bytes.
    EXPECT_EQ(m.HeldBytes(), 90u);
    EXPECT_EQ(m.ChunkCount(), 3u);
    EXPECT_EQ(m.DroppedBytes(), 210u);
    // The seven chunks 'a' to 'g' are gone, so the oldest line left holds 'h'. The text column
    // starts at 58: 8 characters of offset and margin, 48 of hex, 2 spaces.
    EXPECT_EQ(m.LineText(m.FirstLine() + 1).substr(58), std::string(16, 'h'));
    // Line numbers stay with their lines: 3 lines a chunk, 7 chunks gone.
    EXPECT_EQ(m.FirstLine(), 21u);
    EXPECT_EQ(m.LineText(20), "");
    // The limit is shown in whole mebibytes, so 100 bytes reads as 0.
    EXPECT_EQ(m.Notice(), "90 bytes held (0 MiB at most); 210 older bytes dropped");
    // A chunk larger than the whole limit keeps its end.
    m.Append(TapDirection::Sent, 99, Bytes(std::string(50, 'y') + std::string(100, 'z')));
    // All 90 bytes held go, and so do the 50 'y' at the front of the new chunk; the 100 'z' stay.
    EXPECT_EQ(m.HeldBytes(), 100u);
    EXPECT_EQ(m.ChunkCount(), 1u);
    EXPECT_EQ(m.DroppedBytes(), 210u + 90 + 50);
    // Bytes lost before they reached the monitor are reported apart from those dropped for the
    // limit.
    m.SetLost(7);
    EXPECT_NE(m.Notice().find("7 bytes lost: the monitor fell behind"), std::string::npos) << m.Notice();
}

TEST(ByteMonitorLimit, FourMebibytesByDefaultAndSaidSo) {
    ByteMonitor m;
    const std::string chunk(250, 'q');
    for (int i = 0; i < 20000; ++i) m.Append(TapDirection::Received, i * 100, Bytes(chunk));
    EXPECT_LE(m.HeldBytes(), size_t{4} << 20);
    // No more goes than the limit demands: 16,777 chunks of 250 make 4,194,250 bytes, and one more
    // would pass 4,194,304.
    EXPECT_GT(m.HeldBytes(), (size_t{4} << 20) - 250);
    EXPECT_EQ(m.HeldBytes() + m.DroppedBytes(), 20000u * 250);
    EXPECT_EQ(m.Notice(), GroupedCount(m.HeldBytes()) + " bytes held (4 MiB at most); " +
                              GroupedCount(m.DroppedBytes()) + " older bytes dropped");
}

TEST(ByteMonitorPause, TheShownDumpStopsWhileBytesAreStillKept) {
    ByteMonitor m;
    m.Append(TapDirection::Received, 0, Bytes("one"));
    m.SetPaused(true);
    const uint64_t end = m.EndLine();
    const std::string shown = m.Text();
    m.Append(TapDirection::Received, 1, Bytes("two"));
    EXPECT_EQ(m.EndLine(), end);
    EXPECT_EQ(m.Text(), shown);
    EXPECT_EQ(m.HeldBytes(), 6u);
    EXPECT_NE(m.Notice().find("paused"), std::string::npos);
    m.SetPaused(false);
    // "two" came 1 ms after "one" and would normally join its group. Bytes kept during a pause
    // start a chunk of their own instead, so the shown lines stay as they were and two new ones,
    // heading and dump, appear afterwards.
    EXPECT_EQ(m.EndLine(), end + 2);
    m.Clear();
    EXPECT_EQ(m.Text(), "");
    EXPECT_EQ(m.HeldBytes(), 0u);
    EXPECT_EQ(m.FirstLine(), m.EndLine());
}

TEST(GroupedCountText, ThousandsAreSeparated) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {4194304, "4,194,304"}, {123456789012, "123,456,789,012"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(GroupedCount(n), text);
}

// ------------------------------------------------------------ the session

class MonitorHost : public TransferHost {
public:
    void SetClipboardText(std::string_view text) override { clipboardSet = std::string(text); }
    std::string clipboardSet;
};

class SessionMonitorTest : public TransferTest {
protected:
    SessionMonitorTest() {
        // The same wall time as in the text tests, so session stamps can be written as plain
        // numbers.
        clock.SetWall(1797861787123);
        SessionProbe::Term(session).link.LinkState = kOnline;  // as if a port were open
        SessionProbe::Term(session).link.CycleStamp = clock.Now();
    }
    void Receive(std::string_view s) { session.Bytes().Receive(Bytes(s)); }

    MonitorHost host2;
    OfflinePort port;
    Session session{clock, host2, port};
};

TEST_F(SessionMonitorTest, ShowsBothDirectionsWithWhatTheInterpretersConsume) {
    // Must come before the first Receive, because a closed monitor keeps nothing.
    session.Monitor().Open();
    std::array<uint8_t, 128> data{};
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2);
    const xmodem::Block block = xmodem::BuildBlock(1, data);
    const std::string blockBytes(block.begin(), block.end());
    Receive(std::string("\x05\0\x1b[1;31m\x10PLOT 1 1\r", 17));
    clock.Advance(250);
    session.Keys().KeyPress('A');
    const std::string sent = session.Bytes().TakeSent();
    clock.Advance(5);
    Receive(blockBytes);
    session.Bytes().DrainAll();

    // Built by hand from the raw bytes and the expected stamps, 250 ms and then 5 ms apart. The
    // session's dump must match it even though the interpreters have consumed the received bytes
    // by then.
    ByteMonitor expected;
    expected.Append(TapDirection::Received, 1797861787123, Bytes(std::string("\x05\0\x1b[1;31m\x10PLOT 1 1\r", 17)));
    expected.Append(TapDirection::Sent, 1797861787373, Bytes(sent));
    expected.Append(TapDirection::Received, 1797861787378, Bytes(blockBytes));
    EXPECT_EQ(session.Monitor().Dump().Text(), expected.Text());
    // The ACK for the ENQ went out too, after the drain.
    const std::string ack = session.Bytes().TakeSent();
    EXPECT_EQ(ack.back(), '\x06');
    EXPECT_EQ(session.Monitor().Dump().ChunkCount(), 4u);

    session.Monitor().Copy();
    EXPECT_EQ(host2.clipboardSet, session.Monitor().Dump().Text());
    host2.saveAnswer = PathOf("dump.txt");
    session.Monitor().Save();
    EXPECT_EQ(ReadFile(PathOf("dump.txt")), session.Monitor().Dump().Text());
    host2.saveAnswer = PathOf("no/such/folder/dump.txt");
    session.Monitor().Save();
    // Exactly one message: the copy and the first save raised none, and the save into a folder
    // that does not exist reports its path.
    EXPECT_EQ(host2.messages, std::vector<std::string>{MonitorSaveError(PathOf("no/such/folder/dump.txt"))});
}

TEST_F(SessionMonitorTest, ClosedItKeepsNothing) {
    Receive("before");
    EXPECT_EQ(session.Monitor().Dump().ChunkCount(), 0u);
    session.Monitor().Open();
    Receive("during");
    session.Monitor().Close();
    Receive("after");
    // Closing also discards what was recorded while open, so "during" is gone as well as "after"
    // being ignored.
    EXPECT_EQ(session.Monitor().Dump().ChunkCount(), 0u);
    session.Monitor().Open();
    Receive("again");
    EXPECT_EQ(session.Monitor().Dump().ChunkCount(), 1u);
    EXPECT_NE(session.Monitor().Dump().Text().find("again"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
