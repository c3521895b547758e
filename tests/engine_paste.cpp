// The paced paste on the manual clock: how it starts, how fast it goes in
// slow and fast mode, and how it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/component_parts.h"
#include "support/transfer_host.h"
#include "transfer/paste_engine.h"

namespace vx::test {
namespace {

struct Sending {
    Millis at;  // since the paste's first tick
    std::string bytes;
};

class PasteTest : public TransferTest {
protected:
    // Runs n ticks at the engine's own interval, taking what each one sent.
    std::vector<Sending> Ticks(int n) {
        std::vector<Sending> out;
        for (int i = 0; i < n; ++i) {
            if (first_ < 0) first_ = clock.Now();
            paste.PasteTick();
            if (std::string s = Sent(); !s.empty()) out.push_back({clock.Now() - first_, s});
            clock.Advance(paste.Interval());
        }
        return out;
    }
    void Start(std::string text) {
        host.clipboard = std::move(text);
        paste.PasteFromClipboard();
    }
    // Leaves slow mode: the first tick, then a second with no escape sequence.
    void IntoFastMode() {
        Ticks(1);
        clock.Advance(1001);
        term.link.RxStamp = clock.Now();
    }
    static std::string Joined(const std::vector<Sending>& v) {
        std::string s;
        for (const auto& x : v) s += x.bytes;
        return s;
    }

    PasteEngine paste{PasteParts(term)};
    Millis first_ = -1;
};

TEST_F(PasteTest, StartsOnlyWithTextLeftAfterPreparation) {
    Start("   \x01\x02 ");
    EXPECT_FALSE(term.paste.Active());
    Start("");
    EXPECT_FALSE(term.paste.Active());

    Start("\xC1 \r\n");
    EXPECT_EQ(term.paste.PasteText, "A\r");
    EXPECT_EQ(term.paste.PastePos, 1);
    EXPECT_EQ(term.paste.Remaining(), 2);

    Start("other");  // a paste already runs
    EXPECT_EQ(term.paste.PasteText, "A\r");
}

TEST_F(PasteTest, FromTextFileUsesOpenDialog1AndTheFileLines) {
    paste.PasteFromFile();  // chooser cancelled
    EXPECT_FALSE(term.paste.Active());
    ASSERT_EQ(host.openDialogs.size(), 1u);
    EXPECT_EQ(host.openDialogs[0].title, "Open Existing File");
    EXPECT_EQ(host.openDialogs[0].filter, "Basic Files (*.BAS)|*.bas|Text Files (*.TXT)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(host.openDialogs[0].defaultExt, "bas");

    host.openAnswer = PathOf("missing.bas");
    paste.PasteFromFile();
    EXPECT_FALSE(term.paste.Active());
    EXPECT_TRUE(host.messages.empty());

    host.openAnswer = WriteFile("prog.bas", "10 PRINT 1   \n20 GOTO 10");
    paste.PasteFromFile();
    EXPECT_EQ(term.paste.PasteText, "10 PRINT 1\r20 GOTO 10\r");
}

TEST_F(PasteTest, SlowModeSendsOneByteATickAndHoldsAfterCr) {
    Start("0123456789\rAB");
    const auto first = Ticks(10);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(Joined(first), "0123456789");
    EXPECT_EQ(first.back().at, 135);  // ten bytes in about 150 ms

    // The CR goes at 150 ms; the device answers at 255 ms, so the next byte
    // waits for 300 ms of silence after that as well.
    const auto cr = Ticks(1);
    ASSERT_EQ(cr.size(), 1u);
    EXPECT_EQ(cr[0].bytes, "\r");
    std::vector<Sending> rest;
    for (int i = 0; i < 60 && rest.empty(); ++i) {
        if (clock.Now() - first_ == 255) term.link.RxStamp = clock.Now();
        rest = Ticks(1);
    }
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bytes, "A");
    EXPECT_EQ(rest[0].at, 555);  // the first tick at least 300 ms after 250
}

TEST_F(PasteTest, FastModeChunksEndAtControlBytesAndWaitForTheDevicesLf) {
    struct Case {
        int32_t baud;
        std::vector<std::string> chunks;
    };
    const std::string line(100, 'x');
    for (const Case& c : {Case{115200, {line.substr(0, 80), line.substr(80) + "\r"}},
                          Case{230400, {line.substr(0, 40), line.substr(40, 40), line.substr(80) + "\r"}}}) {
        SCOPED_TRACE(c.baud);
        term.link.PortBaud = c.baud;
        Start("#" + line + "\r\tA\rB");
        IntoFastMode();  // sends "#"

        std::vector<std::string> got;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(term.link.PendingLines, 0);  // a chunk without CR raises nothing
            term.link.RxStamp = clock.Now();
            for (const auto& s : Ticks(1)) got.push_back(s.bytes);
        }
        EXPECT_EQ(got, c.chunks);
        EXPECT_EQ(term.link.PendingLines, 1);

        // Held while the device talks without sending the LF...
        for (int i = 0; i < 5; ++i) {
            term.link.RxStamp = clock.Now();
            EXPECT_TRUE(Ticks(1).empty());
        }
        // ...and let go by its LF: TAB ends a chunk without raising the count.
        term.link.PendingLines = 0;
        EXPECT_EQ(Ticks(1).at(0).bytes, "\t");
        EXPECT_EQ(Ticks(1).at(0).bytes, "A\r");
        // No LF this time: more than 180 ms of silence releases the hold.
        term.link.RxStamp = clock.Now();
        const Millis lastHeard = clock.Now() - first_;
        const auto afterSilence = Ticks(14);
        ASSERT_EQ(afterSilence.size(), 1u);
        EXPECT_EQ(afterSilence[0].bytes, "B\r");
        EXPECT_EQ(afterSilence[0].at, lastHeard + 195);

        paste.CancelPaste();
        Ticks(1);
        first_ = -1;
    }
}

TEST_F(PasteTest, RefusedChunkIsSentAgainFromTheSamePosition) {
    Start("#HELLO\r");
    IntoFastMode();
    // Enough waits in TxBuffer that SendText refuses (nothing drains it).
    term.rings.SendText(std::string(40, '-'));
    paste.PasteTick();
    EXPECT_EQ(term.paste.PastePos, 2);
    EXPECT_EQ(Sent(), std::string(40, '-'));  // nothing of the chunk was queued

    term.link.PendingLines = 0;  // the refused chunk counted its CR; the device is quiet
    term.link.RxStamp = clock.Now();
    EXPECT_EQ(Ticks(1).at(0).bytes, "HELLO\r");
}

TEST_F(PasteTest, EndsAtOnceWhenOffline) {
    term.link.LinkState = kOffline;
    Start("10 PRINT 1\r");
    EXPECT_TRUE(Ticks(1).empty());
    EXPECT_FALSE(term.paste.Active());
    EXPECT_TRUE(term.paste.PasteText.empty());

    EXPECT_TRUE(host.messages.empty());

    // The link goes away with a chunk still queued: it is dropped (it must
    // not reach the next link), and the message says how much never went.
    term.link.LinkState = kOnline;
    Start("10 PRINT 1\r20 PRINT 2\r");
    IntoFastMode();
    (void)Sent();
    paste.PasteTick();
    // The slow first tick's "1" went; "0 PRINT 1\r" is queued, the rest waits.
    ASSERT_EQ(term.rings.TxLevel(), 10);
    term.link.LinkState = kOffline;
    paste.PasteTick();
    EXPECT_FALSE(term.paste.Active());
    EXPECT_EQ(term.rings.TxLevel(), 0);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Paste stopped: the link was lost; 21 of 22 bytes were not sent."});
}

TEST_F(PasteTest, TimerIntervalAndCountFollowThePaste) {
    EXPECT_EQ(paste.Interval(), 300);
    Start("AB");                       // becomes A B CR
    EXPECT_EQ(paste.Interval(), 300);  // nothing until the tick
    Ticks(1);
    EXPECT_EQ(paste.Interval(), 15);
    EXPECT_EQ(term.paste.Remaining(), 2);
    Ticks(1);
    EXPECT_EQ(term.paste.Remaining(), 1);  // [000001]: the last byte is next
    Ticks(1);                              // last byte accepted
    EXPECT_TRUE(term.paste.Active());
    Ticks(1);  // the paste ends...
    EXPECT_FALSE(term.paste.Active());
    EXPECT_EQ(paste.Interval(), 15);
    Ticks(1);  // ...and the tick after puts the timer back
    EXPECT_EQ(paste.Interval(), 300);
    EXPECT_EQ(term.paste.PasteLastSend - term.paste.PasteStart, 30);
}

TEST_F(PasteTest, CancelStopsWithinOneTickAndKeepsWhatIsQueued) {
    Start("ABCDEF");
    paste.PasteTick();  // "A" is queued, not yet taken by the I/O thread
    paste.CancelPaste();
    EXPECT_FALSE(term.paste.Active());
    EXPECT_EQ(term.paste.PasteSize, 0);
    clock.Advance(15);
    paste.PasteTick();
    EXPECT_EQ(Sent(), "A");
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// Between ticks, the fast paste goes on when the device's LF came back, and
// only then; slow mode keeps its tick pace.
TEST_F(PasteTest, FastModeStepsOnArrivalOnceTheLineIsEchoed) {
    term.link.PortBaud = 115200;
    Start("#\rA\rB");
    IntoFastMode();  // sends "#" in slow mode
    term.link.RxStamp = clock.Now();
    EXPECT_EQ(Joined(Ticks(1)), "\r");
    EXPECT_EQ(term.link.PendingLines, 1);

    paste.StepOnArrival();  // bytes, but not the LF
    EXPECT_EQ(Sent(), "");
    term.link.PendingLines = 0;  // the I/O thread counted the LF down
    paste.StepOnArrival();
    EXPECT_EQ(Sent(), "A\r");

    // An escape sequence from the device puts the paste in slow mode, where
    // arrivals send nothing.
    term.link.PendingLines = 0;
    term.escapes.Mark(clock.Now());
    paste.StepOnArrival();
    EXPECT_EQ(Sent(), "");
}

}  // namespace
}  // namespace vx::test
