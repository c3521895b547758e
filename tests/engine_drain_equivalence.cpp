// The drain takes runs of text and whole escape sequences at once; whatever
// it does must leave exactly the state that routing byte by byte leaves.
#include <unistd.h>

#include <filesystem>
#include <random>

#include "serial/byte_tap.h"
#include "support/transfer_host.h"

#include "support/terminal_fixture.h"
#include "support/terminal_compare.h"

namespace vx::test {
namespace {

std::string Tricky() {
    std::string s;
    s += "plain text\r\n\x1b[1;31mred\x1b[0m \x1b[5;10Hpos \x1b[2K\x1b[?1000h\x1b[?25l";
    s += "\x1b[1\x1b[2J";  // ESC inside a sequence
    s += "\x1b\x1b\x1b[";  // ESC ESC, then an unfinished start
    s += "3;4H";
    s += "\x1b[" + std::string(260, '7') + "m";     // beyond the sequence limit
    s += "\x1b[" + std::string(247, '1') + "H";     // just under it
    s += "\x10LINE 0 0 50 50\r\n\n\x10PLOT 3\r\n";  // commands, failed command
    s += "\x1b"
         "7\x1b[20;20H\x1b"
         "8\x1b"
         "D\x1b"
         "E\x1bM\x1b(B";
    s += std::string(100, 'w') + "\t\b\a\x0e\x7f\xb3\xfe";
    s += "\x1b[5;20r\x1b[20;1H\n\n\x1b[3L\x1b[2M\x1b[4P\x1b[3@\x1b[9X\x1b[4h ins \x1b[4l";
    s += "\x1b[6n\x05\x10?\r";
    // Coloured lines scrolling off the whole screen into the history, one
    // of them by a pending wrap on the bottom row.
    s += "\x1b[r\x1b[24;1H";
    for (int i = 0; i < 30; ++i) s += "\x1b[3" + std::to_string(i % 8) + "m line " + std::to_string(i) + "\r\n";
    s += std::string(85, 'z') +
         "\x1b"
         "D\x1b"
         "E";
    return s;
}

class DrainEquivalence : public ::testing::Test {
protected:
    // Routes s byte by byte in one terminal and through the drain, in the
    // given ring slices, in another; both must agree.
    enum class LogMode { Off, Stamped, Raw };

    // Every case runs with "LF also returns the carriage" off and on, and
    // with the receive log off, stamping its lines and raw.
    void Check(const std::string& s, size_t slice) {
        for (bool lfReturnsCarriage : {false, true}) {
            SCOPED_TRACE(lfReturnsCarriage ? "LF returns the carriage" : "LF only");
            for (LogMode log : {LogMode::Off, LogMode::Stamped, LogMode::Raw}) {
                SCOPED_TRACE(log == LogMode::Off ? "no log" : log == LogMode::Stamped ? "stamped log" : "raw log");
                CheckOnce(s, slice, lfReturnsCarriage, log);
            }
        }
    }

    std::string LogPath(const char* side) const {
        return (std::filesystem::path(::testing::TempDir()) /
                ("vx_drain_" + std::string(side) + "_" + std::to_string(::getpid()) + ".log"))
            .string();
    }

    static void StartLog(Terminal& t, const std::string& path, LogMode mode) {
        if (mode == LogMode::Off) return;
        ASSERT_TRUE(t.log.Open(path, false));
        t.log.SetActive(true);
        t.log.SetTimestamps(mode == LogMode::Stamped, &t.clock);
        t.log.SetRaw(mode == LogMode::Raw);
    }

    void CheckOnce(const std::string& s, size_t slice, bool lfReturnsCarriage, LogMode log) {
        ManualClock c1, c2;
        c1.SetWall(1797861787123);
        c2.SetWall(1797861787123);
        RecordingHost h1, h2;
        Terminal byByte(c1, h1), drained(c2, h2);
        byByte.link.LinkState = kOnline;
        drained.link.LinkState = kOnline;
        byByte.text.LfReturnsCarriage = lfReturnsCarriage;
        drained.text.LfReturnsCarriage = lfReturnsCarriage;
        const std::string pathA = LogPath("a"), pathB = LogPath("b");
        StartLog(byByte, pathA, log);
        StartLog(drained, pathB, log);
        // The drained side's bytes pass the tap, as the I/O thread's do.
        ByteTap tap;
        tap.SetOn(true);
        for (char ch : s) {
            const uint8_t b = static_cast<uint8_t>(ch);
            byByte.log.WriteRaw({&b, 1});
            byByte.pump.Receive(b);
        }
        std::string tapped;
        for (size_t pos = 0; pos < s.size(); pos += slice) {
            const std::string part = s.substr(pos, slice);
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(part.data()), part.size());
            tap.Record(TapDirection::Received, c2.Now(), bytes);
            drained.rings.RxPutSpan(bytes);
            tap.Take([&](TapDirection, Millis, std::span<const uint8_t> b) {
                drained.log.WriteRaw(b);
                tapped.append(b.begin(), b.end());
            });
            drained.pump.Drain(c2.Now(), -1);
        }
        EXPECT_EQ(tapped, s);
        ExpectSameTerminal(byByte, drained);
        if (log == LogMode::Off) return;
        byByte.log.StopAndClose();
        drained.log.StopAndClose();
        const std::string fileA = ReadWholeFile(pathA);
        EXPECT_EQ(fileA, ReadWholeFile(pathB));
        if (log == LogMode::Raw) {
            EXPECT_EQ(fileA, s);
        }
        std::filesystem::remove(pathA);
        std::filesystem::remove(pathB);
    }
};

TEST_F(DrainEquivalence, TrickyStreamInEverySlicing) {
    const std::string s = Tricky();
    for (size_t slice : {1u, 2u, 3u, 7u, 64u, 255u, 256u, 257u, 4096u}) {
        SCOPED_TRACE(slice);
        Check(s, slice);
    }
}

TEST_F(DrainEquivalence, LongStreamAcrossSliceEnds) {
    // Several kilobytes in one drain: sequences and text runs are cut at the
    // drain's own slice ends, wherever they fall.
    std::string s;
    for (int i = 0; i < 300; ++i) {
        s += "\x1b[" + std::to_string(1 + i % 24) + ";" + std::to_string(1 + i % 70) + "H";
        s += "\x1b[3" + std::to_string(i % 8) + ";4" + std::to_string((i / 8) % 8) + "m";
        s += std::string(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
        if (i % 3 == 0) s += "\x1b[K";
        if (i % 17 == 0) s += "\r\n";
    }
    ASSERT_GT(s.size(), 4096u);
    for (size_t slice : {s.size(), size_t{1000}, size_t{1023}, size_t{1025}, size_t{2047}}) {
        SCOPED_TRACE(slice);
        Check(s, slice);
    }
}

TEST_F(DrainEquivalence, RandomStreams) {
    std::mt19937 rng(7);
    const std::string alphabet = "\x1b[;?0123456789HJKmrhlABCDLMPX@n\x10\r\n\x05 abcLINE\x7f\xb3";
    for (int round = 0; round < 200; ++round) {
        std::string s;
        const int len = 1 + static_cast<int>(rng() % 600);
        for (int i = 0; i < len; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
        const size_t slice = 1 + rng() % 300;
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " slice " << slice << " stream " << ::testing::PrintToString(s));
        Check(s, slice);
    }
}

}  // namespace
}  // namespace vx::test
